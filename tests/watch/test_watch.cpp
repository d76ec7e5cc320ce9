// Watching a module as plain code: the sample ring, the chart's thinning,
// the statistics, the CSV log and the poller.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/fakes.h"
#include "tests/watch/samples.h"
#include "watch/channelstats.h"
#include "watch/csvlog.h"
#include "watch/decimate.h"
#include "watch/poller.h"
#include "watch/ring.h"

namespace {

using namespace watch;

TEST(SampleRing, KeepsTheNewestInOrderOnceFull) {
    SampleRing ring(3);  // rounded up to one run of samples
    ASSERT_EQ(ring.Capacity(), SampleRing::kBlock);
    const int64_t pushed = SampleRing::kBlock + 2;
    for (int64_t t = 1; t <= pushed; ++t)
        ring.Push(At(t * 1000, {static_cast<int16_t>(t)}));
    ASSERT_EQ(ring.Size(), SampleRing::kBlock);
    EXPECT_EQ(ring.TimeAt(0), 3000);
    EXPECT_EQ(ring.ValueAt(ring.Size() - 1, 0), pushed);
    EXPECT_EQ(ring.ValueAt(0, kModuleChannel), kMissed);
    EXPECT_EQ(ring.LowerBound(3500), 1u);
    EXPECT_EQ(ring.LowerBound(0), 0u);
    EXPECT_EQ(ring.LowerBound(pushed * 1000 + 1), ring.Size());
    // A clock set back does not break the order searches rely on.
    ring.Push(At(1000, {9}));
    EXPECT_EQ(ring.TimeAt(ring.Size() - 1), pushed * 1000);
    EXPECT_EQ(ring.ValueAt(ring.Size() - 1, 0), 9);
}

// Every column holds exactly the lowest and highest value of the samples in
// its span, and says whether a sensor error or a missed answer fell there:
// checked against a plain scan for spans that cut samples unevenly.
TEST(Decimate, EachColumnKeepsItsMinAndMaxAndItsMarkers) {
    // Once as filled, once wrapped round so that the oldest sample sits
    // inside a run whose start was overwritten.
    for (const size_t capacity : {size_t{5000}, size_t{3000}}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        SampleRing ring(capacity);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> value(-500, 1500);
        // Channel 1 and the module temperature each get their own values
        // and their own faults; the other channels stay missed.
        for (int64_t i = 0; i < 5000; ++i) {
            Sample s = At(i * 1000, {});
            for (const int channel : {0, kModuleChannel}) {
                int16_t v = static_cast<int16_t>(value(random));
                if (i % (channel == 0 ? 397 : 203) == 0)
                    v = kSensorError;
                if (i % (channel == 0 ? 611 : 457) == 0)
                    v = kMissed;
                s.tenths[static_cast<size_t>(channel)] = v;
            }
            ring.Push(s);
        }
        for (const int columns : {1, 7, 23, 640, 4999, 6000}) {
            const int64_t from = 123456, to = 4321000;
            const Columns all = Decimate(ring, from, to, columns);
            for (const int channel : {0, 3, kModuleChannel}) {
                const auto& drawn = all[static_cast<size_t>(channel)];
                ASSERT_EQ(drawn.size(), static_cast<size_t>(columns));
                std::vector<Column> expected(static_cast<size_t>(columns));
                for (size_t i = 0; i < ring.Size(); ++i) {
                    const int64_t t = ring.TimeAt(i);
                    if (t < from || t >= to)
                        continue;
                    auto& c = expected[static_cast<size_t>((t - from) * columns / (to - from))];
                    const int16_t v = ring.ValueAt(i, channel);
                    c.sensorError |= v == kSensorError;
                    c.missed |= v == kMissed;
                    if (!IsValue(v))
                        continue;
                    c.min = c.any ? std::min(c.min, v) : v;
                    c.max = c.any ? std::max(c.max, v) : v;
                    c.any = true;
                }
                for (size_t k = 0; k < expected.size(); ++k) {
                    SCOPED_TRACE("columns " + std::to_string(columns) + ", channel " + std::to_string(channel) +
                                 ", column " + std::to_string(k));
                    EXPECT_EQ(drawn[k].any, expected[k].any);
                    EXPECT_EQ(drawn[k].sensorError, expected[k].sensorError);
                    EXPECT_EQ(drawn[k].missed, expected[k].missed);
                    if (expected[k].any) {
                        EXPECT_EQ(drawn[k].min, expected[k].min);
                        EXPECT_EQ(drawn[k].max, expected[k].max);
                    }
                }
            }
        }
    }
}

TEST(Decimate, ASpanWithoutSamplesOrWidthDrawsNothing) {
    SampleRing ring(10);
    ring.Push(At(1000, {5}));
    const Columns empty = Decimate(ring, 2000, 3000, 4);
    for (const auto& c : empty[0])
        EXPECT_FALSE(c.any || c.sensorError || c.missed);
    EXPECT_TRUE(Decimate(ring, 0, 3000, 0)[0].empty());
    EXPECT_EQ(Decimate(ring, 3000, 3000, 4)[kModuleChannel].size(), 4u);
}

TEST(Statistics, MarkersChangeTheLastReadingOnly) {
    Statistics stats;
    for (const int16_t v : {int16_t{200}, kSensorError, int16_t{-50}, kMissed, int16_t{300}, kSensorError})
        stats.Add(At(0, {v}));
    const ChannelStats& ch = stats.Of(0);
    EXPECT_EQ(ch.last, kSensorError);
    EXPECT_EQ(ch.min, -50);
    EXPECT_EQ(ch.max, 300);
    EXPECT_EQ(ch.count, 3);
    EXPECT_NEAR(*ch.MeanTenths(), 150.0, 1e-9);
    EXPECT_FALSE(stats.Of(1).MeanTenths().has_value());
}

// Each move between zones is one crossing, however long a channel stays
// out; a sensor error or a missed answer is no reading and moves nothing.
TEST(Csv, RowsUseDotsEmptyCellsAndLocalTimeWithOffset) {
    const char* oldTz = getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/deps.sh build generates de_DE.UTF-8";
    const struct {
        const char* tz;
        int64_t timeMs;
        const char* time;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1765791000250, "2025-12-15T10:30:00.250+01:00"},
        {"NST+3:30", 1765791000007, "2025-12-15T06:00:00.007-03:30"},
        {"UTC0", 1765791000999, "2025-12-15T09:30:00.999+00:00"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        EXPECT_EQ(IsoLocalTime(c.timeMs), c.time) << c.tz;
    }
    Sample s = At(1765791000999, {235, -5, kSensorError, kMissed, 0, 2500, -2047, 1});
    s.tenths[kModuleChannel] = 250;
    EXPECT_EQ(CsvRow(s), "2025-12-15T09:30:00.999+00:00,23.5,-0.5,NaN,,0.0,250.0,-204.7,0.1,25.0");
    EXPECT_EQ(CsvHeader(), "time,ch1,ch2,ch3,ch4,ch5,ch6,ch7,ch8,module");
    setlocale(LC_ALL, "C");
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

struct CsvFile : ::testing::Test {
    CsvFile() {
        char dir[] = "/tmp/trm-csv-XXXXXX";
        folder = mkdtemp(dir);
        path = folder + "/log.csv";
    }
    ~CsvFile() override {
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string folder, path;
};

TEST_F(CsvFile, AppendsToWhatIsThereAndWritesTheHeaderOnce) {
    std::string error;
    for (int run = 0; run < 2; ++run) {
        auto log = CsvLog::Open(path, error);
        ASSERT_TRUE(log) << error;
        EXPECT_TRUE(log->Append(At(run, {static_cast<int16_t>(run)})));
        // Written through: the row is in the file while the log is still open.
        EXPECT_EQ(Slurp(path).back(), '\n');
    }
    const std::string text = Slurp(path);
    EXPECT_EQ(text.find(CsvHeader()), 0u);
    EXPECT_EQ(text.rfind(CsvHeader()), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_NE(text.find(",0.0,"), std::string::npos);
    EXPECT_NE(text.find(",0.1,"), std::string::npos);
}

// A row cut short by a full disk or a crash is removed when the file is
// opened again, and said; the rows before it stay as they were. A file with
// no line end near its end is no log of ours: it is refused and left alone.
TEST_F(CsvFile, ARowCutShortBeforeIsRemovedAndSaid) {
    const std::string whole = CsvHeader() + "\n2025-12-15T09:30:00.999+00:00,23.5,,,,,,,,\n";
    const std::string longCut(5000, '9');
    const struct {
        std::string before;
        std::string cut;
    } cases[] = {
        {whole, "2025-12-15T09:30:01.999+00:00,24.5,25."},
        {whole, longCut},
        {whole, ""},  // nothing cut: nothing removed
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::trunc) << c.before << c.cut;
        std::string error;
        auto log = CsvLog::Open(path, error);
        ASSERT_TRUE(log) << error;
        EXPECT_EQ(log->RemovedCut(), c.cut);
        EXPECT_EQ(Slurp(path), c.before);
        ASSERT_TRUE(log->Append(At(0, {1})));
        const std::string text = Slurp(path);
        EXPECT_EQ(text.substr(0, c.before.size()), c.before);
        EXPECT_EQ(text.rfind(CsvHeader()), 0u);
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    }
    for (const std::string& kept : {std::string("time,ch1,c"), whole + std::string(LineFile::kLongestLine + 10, '9')}) {
        std::ofstream(path, std::ios::trunc) << kept;
        std::string error;
        EXPECT_FALSE(CsvLog::Open(path, error));
        EXPECT_NE(error.find("no line end"), std::string::npos) << error;
        EXPECT_EQ(Slurp(path), kept);
    }
    // What is said of a removed row stays on one line and within bounds.
    EXPECT_EQ(LineFile::Shown("1,2\x1b[2J\r"), "1,2\\x1B[2J\\x0D");
    EXPECT_EQ(LineFile::Shown(longCut), std::string(160, '9') + "...");
}

// Only a log of ours is repaired and appended to: one that is empty or
// begins with exactly the header. Any other file is another program's, a
// last line of it no cut row of ours: it is refused by name and left byte
// for byte as it was.
TEST_F(CsvFile, OnlyALogOfOursIsRepairedOrAppendedTo) {
    const std::string ours = CsvHeader() + "\n2025-12-15T09:30:00.999+00:00,23.5,,,,,,,,\n";
    const std::string nuls(4096, '\0');
    const std::string header = CsvHeader();
    const struct {
        const char* name;
        std::string before;
        bool refused;
        std::string kept;     // what stays before the new row when not refused
        std::string removed;  // the cut last line said to be removed
    } cases[] = {
        {"another program's", "id,name\n1,alpha\n2,beta", true, "", ""},
        {"another program's, ended by zeros", "id,name\n1,alpha\n" + nuls, true, "", ""},
        {"another program's, zeros from the start", nuls + "\n" + nuls, true, "", ""},
        {"a header one column short", header.substr(0, header.rfind(',')) + "\n1,2\n", true, "", ""},
        {"a header one column more", header + ",ch9\n", true, "", ""},
        {"the header saved with CR LF", header + "\r\n2025-12-15T09:30:00.999+00:00,23.5,,,,,,,,\r\n", true, "", ""},
        {"a first line longer than any of ours", std::string(LineFile::kLongestLine + 1, 'x') + "\n" + ours, true, "",
         ""},
        {"empty", "", false, header + "\n", ""},
        {"ours, whole", ours, false, ours, ""},
        {"ours, a row cut", ours + "2025-12-15T09:30:01.999+00:00,24", false, ours, "2025-12-15T09:30:01.999+00:00,24"},
        {"ours, ended by zeros", ours + nuls, false, ours, nuls},
        {"ours, only the header", header + "\n", false, header + "\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::trunc | std::ios::binary) << c.before;
        std::string error;
        auto log = CsvLog::Open(path, error);
        if (c.refused) {
            EXPECT_FALSE(log);
            EXPECT_EQ(error.find(path + ": not a log of this tool (its first line is not the header " + header + ")"),
                      0u)
                << error;
            EXPECT_EQ(Slurp(path), c.before);
            continue;
        }
        ASSERT_TRUE(log) << error;
        EXPECT_EQ(log->RemovedCut(), c.removed);
        ASSERT_TRUE(log->Append(At(0, {1})));
        log.reset();
        const std::string text = Slurp(path);
        EXPECT_EQ(text.substr(0, c.kept.size()), c.kept);
        EXPECT_EQ(text.substr(c.kept.size()), CsvRow(At(0, {1})) + "\n");
    }
}

// A row appended to a file written before sensor errors had their own
// cell keeps the file's columns, and every cell reads, to strtod and to Qt
// alike, as the temperature, as not-a-number for a sensor error, or as
// nothing for a missed answer: no reader takes either for a temperature.
TEST_F(CsvFile, ASensorErrorIsNotANumberAndAMissedAnswerNothing) {
    const std::string before = CsvHeader() + "\n2025-12-15T09:30:00.999+00:00,23.5,,,,,,,,\n";
    std::ofstream(path, std::ios::trunc) << before;
    const std::vector<int16_t> values = {235, kSensorError, kMissed, -2047, 0, kSensorError, kMissed, 1, -5};
    {
        std::string error;
        auto log = CsvLog::Open(path, error);
        ASSERT_TRUE(log) << error;
        Sample s = At(1765791001999, {});
        std::copy(values.begin(), values.end(), s.tenths.begin());
        ASSERT_TRUE(log->Append(s));
    }
    const std::string text = Slurp(path);
    ASSERT_EQ(text.substr(0, before.size()), before);
    const std::string row = text.substr(before.size(), text.size() - before.size() - 1);
    std::vector<std::string> cells;
    std::stringstream split(row);
    for (std::string cell; std::getline(split, cell, ',');)
        cells.push_back(cell);
    if (!row.empty() && row.back() == ',')
        cells.push_back("");
    ASSERT_EQ(cells.size(), 1 + values.size()) << row;
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& cell = cells[i + 1];
        SCOPED_TRACE("cell " + std::to_string(i) + ": '" + cell + "'");
        if (values[i] == kMissed) {
            EXPECT_TRUE(cell.empty());
            continue;
        }
        ASSERT_FALSE(cell.empty());
        char* end = nullptr;
        const double read = std::strtod(cell.c_str(), &end);
        EXPECT_EQ(*end, '\0') << "the whole cell is one number";
        bool ok = false;
        const double qtRead = QString::fromStdString(cell).toDouble(&ok);
        EXPECT_TRUE(ok);
        if (values[i] == kSensorError) {
            EXPECT_TRUE(std::isnan(read));
            EXPECT_TRUE(std::isnan(qtRead));
        } else {
            EXPECT_DOUBLE_EQ(read, values[i] / 10.0);
            EXPECT_DOUBLE_EQ(qtRead, values[i] / 10.0);
        }
    }
}

TEST_F(CsvFile, SaysWhyItCannotOpen) {
    std::string error;
    EXPECT_FALSE(CsvLog::Open(folder + "/no/such/dir/log.csv", error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(CsvLog::Open(folder, error));
    EXPECT_FALSE(error.empty());
}

// The poller with a queue the test answers by hand.
struct PollerFixture : ::testing::Test {
    PollerFixture()
        : timer(vt),
          poller(
              [this](const engine::Request& r, engine::RequestEngine::Done d) {
                  queue.push_back({r, d});
              },
              timer, [this] { return static_cast<int64_t>(1'000'000 + vt.now); }) {
        poller.Taken.Listen([this](const Sample& s) { samples.push_back(s); });
        poller.SetIntervalMs(1000);
        poller.SetStation(7);
    }
    // Answers the oldest request with the given registers, or fails it.
    void Answer(std::optional<std::vector<uint16_t>> registers) {
        ASSERT_FALSE(queue.empty());
        auto [request, done] = queue.front();
        queue.erase(queue.begin());
        engine::Reply reply;
        if (registers) {
            reply.failure = engine::Failure::None;
            reply.registers = *registers;
        }
        done(reply);
    }
    void Tick(uint64_t ms) { vt.Advance(ms); }

    VirtualTime vt;
    FakeTimer timer;
    std::vector<std::pair<engine::Request, engine::RequestEngine::Done>> queue;
    std::vector<Sample> samples;
    Poller poller;
};

TEST_F(PollerFixture, ASampleIsTheTemperaturesThenTheModuleTemperature) {
    poller.Start();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].first.station, 7);
    EXPECT_EQ(queue[0].first.address, reg::kTemperature1);
    EXPECT_EQ(queue[0].first.count, 8);
    Answer(std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, static_cast<uint16_t>(kSensorError)});
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].first.address, reg::kModuleTemperature);
    Answer(std::vector<uint16_t>{250});
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].timeMs, 1'000'000);
    EXPECT_EQ(samples[0].Channel(0), 1);
    EXPECT_EQ(samples[0].Channel(7), kSensorError);
    EXPECT_EQ(samples[0].Channel(kModuleChannel), 250);
}

// The port closed or lent to a scan: the second read must not follow the
// dropped first one onto the line.
TEST_F(PollerFixture, ADroppedPollEndsWithoutItsSecondRead) {
    poller.Start();
    auto done = queue.front().second;
    queue.clear();
    engine::Reply dropped;
    dropped.failure = engine::Failure::Cancelled;
    done(dropped);
    EXPECT_TRUE(queue.empty());
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].Channel(kModuleChannel), kMissed);
    Tick(1000);  // and the next poll goes as usual
    EXPECT_EQ(queue.size(), 1u);
}

TEST_F(PollerFixture, AFailedReadLeavesItsValuesMissedAndTheOtherStands) {
    poller.Start();
    Answer(std::nullopt);
    Answer(std::vector<uint16_t>{250});
    ASSERT_EQ(samples.size(), 1u);
    for (int c = 0; c < kChannels; ++c)
        EXPECT_EQ(samples[0].Channel(c), kMissed);
    EXPECT_EQ(samples[0].Channel(kModuleChannel), 250);
}

TEST_F(PollerFixture, APollStillOnItsWayIsNotDoubled) {
    poller.Start();
    Tick(3500);  // three ticks while the first poll waits for its answer
    EXPECT_EQ(queue.size(), 1u);
    Answer(std::vector<uint16_t>(8, 1));
    Answer(std::vector<uint16_t>{1});
    Tick(1000);
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(samples.size(), 1u);
}

TEST_F(PollerFixture, StoppedOrGoneItReportsNothingMore) {
    poller.Start();
    poller.Stop();
    Answer(std::vector<uint16_t>(8, 1));
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(samples.empty());
    Tick(5000);
    EXPECT_TRUE(queue.empty());

    auto gone = std::make_unique<Poller>(
        [this](const engine::Request& r, engine::RequestEngine::Done d) {
            queue.push_back({r, d});
        },
        timer, [] { return int64_t{0}; });
    gone->Start();
    gone.reset();
    Answer(std::vector<uint16_t>(8, 1));  // its request outlives it
    EXPECT_TRUE(queue.empty());
}

}  // namespace
