// trm4820-cli watch against the simulator: the rows it prints and logs, a
// module that stops answering, a port that goes away, the signals that end
// it, and the options it refuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/cliprocess.h"
#include "tests/support/simprocess.h"

namespace {

using Row = std::vector<std::string>;

// Ten names: the time, eight channels, the module. ReadCsv splits the time off, so in a Row index
// 0 is ch1 and index 8 the module.
const std::string kHeader = "time,ch1,ch2,ch3,ch4,ch5,ch6,ch7,ch8,module";
const Row kNothing(9, "");  // a sample no answer brought

// A file that cannot be opened reads as empty text, so RowsIn gives 0 and a wait for rows goes on
// while the log does not exist yet.
std::string ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Empty cells are kept, so a line with n separators gives n + 1 cells: "a,,b" is three, and "a,"
// ends in an empty one. A missed value thus keeps its column, which the field count in ReadCsv
// needs.
Row Split(const std::string& line, char by) {
    Row cells;
    size_t from = 0;
    for (size_t at; (at = line.find(by, from)) != std::string::npos; from = at + 1)
        cells.push_back(line.substr(from, at - from));
    cells.push_back(line.substr(from));
    return cells;
}

Row Words(const std::string& line) {
    Row words;
    for (const auto& w : Split(line, ' ')) {
        if (!w.empty())
            words.push_back(w);
    }
    return words;
}

// A CSV file as its header and its rows of values, the time split off.
struct Csv {
    std::string header;
    // Runs parallel to rows: timesMs[i] is the time of rows[i], in milliseconds since the epoch.
    std::vector<int64_t> timesMs;
    std::vector<Row> rows;
    bool whole = false;  // every row ends with its line end and has all ten fields
};

// Gives -1 for text that does not parse, so a check for a time above 0 fails on it.
int64_t IsoMs(const std::string& text) {
    const QDateTime t = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    return t.isValid() ? t.toMSecsSinceEpoch() : -1;
}

Csv ReadCsv(const QString& path) {
    const std::string text = ReadAll(path);
    const auto lines = Lines(text);
    Csv csv;
    // Lines drops an unfinished last row, so only the text's last character can show that one is
    // there. An empty or missing file is not whole either.
    csv.whole = !text.empty() && text.back() == '\n';
    for (size_t i = 0; i < lines.size(); ++i) {
        Row cells = Split(lines[i], ',');
        csv.whole = csv.whole && cells.size() == 10;
        if (i == 0) {
            csv.header = lines[i];
            continue;
        }
        csv.timesMs.push_back(IsoMs(cells[0]));
        csv.rows.emplace_back(cells.begin() + 1, cells.end());
    }
    return csv;
}

size_t RowsIn(const QString& path) {
    const auto lines = Lines(ReadAll(path));
    return lines.empty() ? 0 : lines.size() - 1;
}

// Waits until the log holds that many rows, or the program ended.
bool WaitForRows(CliRunning& cli, const QString& csv, size_t rows, int timeoutMs = 10000) {
    // The wait can also end because the program did, so the rows are counted again: true means the
    // rows are there, not merely that the waiting is over.
    return cli.WaitFor([&] { return RowsIn(csv) >= rows; }, timeoutMs) && RowsIn(csv) >= rows;
}

// The highest count of missed answers standard error reported, 0 for none.
int MissedReported(const std::string& err) {
    int highest = 0;
    const std::string mark = "missed answers: ";
    for (size_t at = 0; (at = err.find(mark, at)) != std::string::npos; at += mark.size())
        highest = std::max(highest, std::atoi(err.c_str() + at + mark.size()));
    return highest;
}

// ---- what a sample holds ----

// Every channel a value of its own, one a sensor fault.
QStringList Temperatures() {
    return {"--temp", "1=-12.3", "--temp", "2=0",    "--temp", "3=101.7", "--temp", "4=19.9",         "--temp",
            "6=-0.5", "--temp",  "7=850",  "--temp", "8=36.6", "--ntc",   "31.5",   "--sensor-error", "5"};
}
// As the CSV file holds them: CH5's sensor fault "NaN", where a missed
// answer is an empty cell.
const Row kExpected = {"-12.3", "0.0", "101.7", "19.9", "NaN", "-0.5", "850.0", "36.6", "31.5"};
const std::string kSensorErrorCell = "NaN";

TEST(WatchCli, RowsCarryTheModulesTemperatures) {
    SimProcess sim(Temperatures());
    ASSERT_GT(sim.Port(), 0);
    QTemporaryDir dir;
    const QString csvPath = dir.filePath("temps.csv");
    const CliRun r = Cli(sim.PortArgs() << "watch"
                                        << "--count"
                                        << "5"
                                        << "--interval"
                                        << "0.2"
                                        << "--csv" << csvPath);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const Csv csv = ReadCsv(csvPath);
    EXPECT_TRUE(csv.whole);
    EXPECT_EQ(csv.header, kHeader);
    ASSERT_EQ(csv.rows.size(), 5u);
    for (const Row& row : csv.rows)
        EXPECT_EQ(row, kExpected);
    // Sample to sample start is the interval, and a sample's own time does
    // not add up over the run.
    for (size_t i = 1; i < csv.timesMs.size(); ++i)
        EXPECT_GE(csv.timesMs[i] - csv.timesMs[i - 1], 195) << "row " << i;
    EXPECT_LT(csv.timesMs.back() - csv.timesMs.front(), 4 * 200 + 100);

    // On screen: a header, then the same values under it, the sensor fault a
    // word and no number.
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    const Row header = Words(lines[0]);
    EXPECT_EQ(header, (Row{"time", "CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8", "module"}));
    for (size_t i = 1; i < lines.size(); ++i) {
        const Row words = Words(lines[i]);
        ASSERT_EQ(words.size(), 10u) << lines[i];
        EXPECT_EQ(IsoMs(words[0]), csv.timesMs[i - 1]) << lines[i];
        for (size_t ch = 0; ch < 9; ++ch)
            EXPECT_EQ(words[ch + 1], kExpected[ch] == kSensorErrorCell ? "error" : kExpected[ch]) << lines[i];
        EXPECT_EQ(lines[i].size(), lines[1].size()) << "columns keep their width";
    }
}

// A sensor fault is "sensor_error", a value no answer brought null.
TEST(WatchCli, JsonLinesCarryNullsForWhatDidNotCome) {
    SimProcess sim(Temperatures());
    ASSERT_GT(sim.Port(), 0);
    // A comma locale changes nothing of the numbers.
    const CliRun good = Cli(sim.PortArgs() << "--json"
                                           << "watch"
                                           << "--count"
                                           << "3"
                                           << "--interval"
                                           << "0",
                            CliEnv::Locale("de_DE.UTF-8"));
    // A watch the module answered nothing of says so as a read would: no
    // answer, or a bad one.
    const auto faulty = [&](const char* fault) {
        EXPECT_TRUE(sim.Command(std::string("fault ") + fault)) << fault;
        return Cli(sim.PortArgs() << "--json"
                                  << "--timeout"
                                  << "100"
                                  << "--retries"
                                  << "0"
                                  << "watch"
                                  << "--count"
                                  << "2"
                                  << "--interval"
                                  << "0");
    };
    const CliRun silent = faulty("silent");
    const CliRun badCrc = faulty("badcrc");
    ASSERT_TRUE(sim.Command("fault none"));
    const struct {
        const char* name;
        const CliRun& run;
        size_t lines;
        Row expected;
        int exitCode;
    } cases[] = {
        {"answered", good, 3, kExpected, 0},
        {"silent", silent, 2, kNothing, 4},
        {"bad CRC", badCrc, 2, kNothing, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.run.exitCode, c.exitCode) << c.name << ": " << c.run.err;
        if (c.exitCode != 0) {
            EXPECT_NE(c.run.err.find("the module answered none of the 4 reads of the watch"), std::string::npos)
                << c.name << ": " << c.run.err;
        }
        const auto lines = Lines(c.run.out);
        ASSERT_EQ(lines.size(), c.lines) << c.name << ": " << c.run.out;
        for (const auto& line : lines) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
            ASSERT_EQ(error.error, QJsonParseError::NoError) << c.name << ": " << line;
            const QJsonObject o = doc.object();
            EXPECT_EQ(o.keys(), (QStringList{"module_temperature", "temperatures", "time"})) << line;
            EXPECT_GT(IsoMs(o["time"].toString().toStdString()), 0) << line;
            const QJsonArray temps = o["temperatures"].toArray();
            ASSERT_EQ(temps.size(), 8) << line;
            for (int ch = 0; ch < 9; ++ch) {
                const QJsonValue v = ch < 8 ? temps[ch] : o["module_temperature"];
                const std::string& want = c.expected[static_cast<size_t>(ch)];
                if (want.empty())
                    EXPECT_TRUE(v.isNull()) << c.name << " value " << ch << ": " << line;
                else if (want == kSensorErrorCell)
                    EXPECT_EQ(v.toString(), "sensor_error") << c.name << " value " << ch << ": " << line;
                else
                    EXPECT_DOUBLE_EQ(v.toDouble(-999), std::stod(want)) << c.name << " value " << ch << ": " << line;
            }
        }
    }
}

// ---- a module that stops answering, a port that goes away ----

TEST(WatchCli, MissedAnswersAreEmptyRowsAndCounted) {
    SimProcess sim(Temperatures());
    ASSERT_GT(sim.Port(), 0);
    QTemporaryDir dir;
    const QString csvPath = dir.filePath("temps.csv");
    // The short timeout without retries makes a missed read cost about 100 ms. At least 5 of the
    // 14 samples are logged before the fault is lifted, which leaves at most 9 to show the module
    // back.
    CliRunning cli(sim.PortArgs() << "--timeout"
                                  << "100"
                                  << "--retries"
                                  << "0"
                                  << "watch"
                                  << "--count"
                                  << "14"
                                  << "--interval"
                                  << "0.1"
                                  << "--csv" << csvPath);
    ASSERT_TRUE(WaitForRows(cli, csvPath, 2));
    ASSERT_TRUE(sim.Command("fault silent"));
    // The rows are counted after the fault is set. The sample then under way may still have got
    // one or both of its answers, which is why only two wholly empty rows are asked for below.
    ASSERT_TRUE(WaitForRows(cli, csvPath, RowsIn(csvPath) + 3));
    ASSERT_TRUE(sim.Command("fault none"));
    ASSERT_TRUE(cli.Ended(20000));
    EXPECT_EQ(cli.ExitCode(), 0);

    const Csv csv = ReadCsv(csvPath);
    EXPECT_TRUE(csv.whole);
    ASSERT_EQ(csv.rows.size(), 14u);
    int missedReads = 0, emptyRows = 0;
    for (const Row& row : csv.rows) {
        // Each read brings its values or none of them.
        const Row temps(row.begin(), row.end() - 1);
        const bool tempsCame = temps == Row(kExpected.begin(), kExpected.end() - 1);
        EXPECT_TRUE(tempsCame || temps == Row(8, "")) << "a row mixes values and gaps";
        EXPECT_TRUE(row.back() == kExpected.back() || row.back().empty());
        // Each bool adds 0 or 1: a row with channels but no module value counts 1, an empty row 2.
        // This is a count of reads, not rows, so it can be compared with the program's own count
        // below.
        missedReads += !tempsCame + row.back().empty();
        emptyRows += row == kNothing;
    }
    EXPECT_GE(emptyRows, 2);
    EXPECT_EQ(csv.rows.front(), kExpected);
    EXPECT_EQ(csv.rows.back(), kExpected) << "the watch goes on once the module answers again";
    EXPECT_EQ(MissedReported(cli.Err()), missedReads) << cli.Err();
    // A silent sample takes two timeouts, longer than its interval: the next
    // one waits for the next slot ahead instead of the watch catching up in
    // a burst of back-to-back samples (56 ms each at this rate).
    for (size_t i = 1; i < csv.timesMs.size(); ++i)
        EXPECT_GE(csv.timesMs[i] - csv.timesMs[i - 1], 80) << "sample " << i;

    // On screen a missed value is a dash, never a number.
    bool dashes = false;
    for (const auto& line : Lines(cli.Out())) {
        const Row words = Words(line);
        // The word count is tested first, so begin() + 1 is never taken of an empty line. The
        // header has ten words too but is not made of dashes.
        dashes = dashes || (words.size() == 10 && Row(words.begin() + 1, words.end()) == Row(9, "-"));
    }
    EXPECT_TRUE(dashes) << cli.Out();
}

TEST(WatchCli, APortThatGoesAwayEndsTheWatch) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    QTemporaryDir dir;
    const QString csvPath = dir.filePath("temps.csv");
    CliRunning cli(sim.PortArgs() << "watch"
                                  << "--interval"
                                  << "0.1"
                                  << "--csv" << csvPath);
    ASSERT_TRUE(WaitForRows(cli, csvPath, 2));
    ASSERT_TRUE(sim.Command("unplug"));
    ASSERT_TRUE(cli.Ended(10000));
    // Unlike a silent module, which leaves empty rows and exit code 0, a lost port is an error
    // with a code of its own.
    EXPECT_EQ(cli.ExitCode(), 3);
    EXPECT_NE(cli.Err().find("the port went away"), std::string::npos);
    EXPECT_TRUE(ReadCsv(csvPath).whole);
}

// ---- the file ----

TEST(WatchCli, TheFileIsAppendedToNeverOverwritten) {
    SimProcess sim(Temperatures());
    ASSERT_GT(sim.Port(), 0);
    QTemporaryDir dir;
    const QString csvPath = dir.filePath("temps.csv");
    const QStringList watch = sim.PortArgs() << "watch"
                                             << "--count"
                                             << "3"
                                             << "--interval"
                                             << "0"
                                             << "--csv" << csvPath;
    ASSERT_EQ(Cli(watch).exitCode, 0);
    const std::string first = ReadAll(csvPath);
    {
        // A full disk or a crash cut the last row short: the next run
        // removes it and says so.
        QFile file(csvPath);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // A row with three of its ten fields and no line end. The enclosing braces destroy the
        // QFile here, which writes out its buffer before the second run opens the log.
        file.write("2026-12-15T09:30:00.250+01:00,24.5,25.");
    }
    const CliRun second = Cli(watch);
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_NE(second.err.find(csvPath.toStdString()), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("removed: 2026-12-15T09:30:00.250+01:00,24.5,25.\n"), std::string::npos) << second.err;
    const std::string both = ReadAll(csvPath);

    EXPECT_EQ(both.substr(0, first.size()), first);
    const Csv csv = ReadCsv(csvPath);
    EXPECT_TRUE(csv.whole);
    EXPECT_EQ(csv.header, kHeader);
    ASSERT_EQ(csv.rows.size(), 6u) << both;
    for (const Row& row : csv.rows)
        EXPECT_EQ(row, kExpected) << "a second header or a broken row";
    // Row 2 is the last of the first run, row 3 the first of the second, so the new rows stand
    // after the old ones.
    EXPECT_LT(csv.timesMs[2], csv.timesMs[3]);
}

// A file that is not a log of ours (another program's CSV, with or
// without zeros where a crash left them) is refused by name before the
// line is touched, and left byte for byte as it was.
TEST(WatchCli, AFileOfAnotherProgramIsRefusedUntouched) {
    SimProcess sim(Temperatures());
    ASSERT_GT(sim.Port(), 0);
    QTemporaryDir dir;
    const QString csvPath = dir.filePath("notmine.csv");
    const std::string cases[] = {
        "id,name\n1,alpha\n2,beta",
        std::string("id,name\n1,alpha\n") + std::string(512, '\0'),
        kHeader.substr(0, kHeader.rfind(',')) + "\n2026-12-15T09:30:00.250+01:00,1,2,3,4,5,6,7,8\n",
    };
    for (const std::string& before : cases) {
        {
            QFile file(csvPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(before.data(), static_cast<qint64>(before.size()));
        }
        const CliRun r = Cli(sim.PortArgs() << "--trace"
                                            << "watch"
                                            << "--count"
                                            << "1"
                                            << "--csv" << csvPath);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(csvPath.toStdString() + ": not a log of this tool (its first line is not the header " +
                             kHeader + "); choose another file"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("sent: "), std::string::npos) << r.err;
        EXPECT_EQ(ReadAll(csvPath), before);
    }
}

// A row or a header the disk does not take ends the watch with the code of
// a file not written, the file named with the system's reason; a header
// that does not go in is known before the line is touched. What the next
// run finds is a log of ours that it repairs and goes on with. A file size
// limit stands in for a full disk.
TEST(WatchCli, ARowThatCannotBeWrittenEndsTheWatch) {
    SimProcess sim(Temperatures());
    ASSERT_GT(sim.Port(), 0);
    const struct {
        const char* name;
        rlim_t limitBytes;
        size_t linesOut;  // on standard output
        bool lineTouched;
        size_t rowsAfterNextRun;
    } cases[] = {
        {"the second row", 150, 2, true, 6},  // the header and one row fit
        {"the header", 10, 0, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString csvPath = dir.filePath("temps.csv");
        const QStringList watch = sim.PortArgs() << "--trace"
                                                 << "watch"
                                                 << "--count"
                                                 << "5"
                                                 << "--interval"
                                                 << "0"
                                                 << "--csv" << csvPath;
        CliEnv full;
        const rlim_t limit = c.limitBytes;
        full.childSetup = [limit] {
            const rlimit small{limit, limit};
            setrlimit(RLIMIT_FSIZE, &small);
            signal(SIGXFSZ, SIG_IGN);
        };
        const CliRun r = Cli(watch, full);
        EXPECT_EQ(r.exitCode, 6) << r.err;
        EXPECT_NE(r.err.find("--csv: cannot write " + csvPath.toStdString() + ": " + std::strerror(EFBIG)),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("sent: ") != std::string::npos, c.lineTouched) << r.err;
        EXPECT_EQ(Lines(r.out).size(), c.linesOut) << r.out;

        const CliRun again = Cli(watch);
        EXPECT_EQ(again.exitCode, 0) << again.err;
        const Csv csv = ReadCsv(csvPath);
        EXPECT_TRUE(csv.whole);
        EXPECT_EQ(csv.header, kHeader);
        EXPECT_EQ(csv.rows.size(), c.rowsAfterNextRun);
    }
}

// ---- the signals that end it ----

TEST(WatchCli, SignalsEndItCleanly) {
    SimProcess sim(Temperatures());
    ASSERT_GT(sim.Port(), 0);
    // Each case lets rowsFirst rows reach the log, then sends the signal. With an interval of 3600
    // only the first sample can be waited for, and the 5 s limit on the end shows that the signal
    // cut the wait.
    const struct {
        const char* name;
        int signo;
        const char* interval;
        size_t rowsFirst;
    } cases[] = {
        {"SIGTERM", SIGTERM, "0.2", 3},
        {"SIGINT", SIGINT, "0.2", 3},
        {"SIGTERM back to back", SIGTERM, "0", 10},
        // The wait for the next sample ends at the signal, not an hour on.
        {"SIGTERM in a long wait", SIGTERM, "3600", 1},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString csvPath = dir.filePath("temps.csv");
        // A count of 0 sets no end, so only the signal stops the run.
        CliRunning cli(sim.PortArgs() << "watch"
                                      << "--count"
                                      << "0"
                                      << "--interval" << c.interval << "--csv" << csvPath);
        ASSERT_TRUE(WaitForRows(cli, csvPath, c.rowsFirst)) << c.name;
        cli.Signal(c.signo);
        ASSERT_TRUE(cli.Ended(5000)) << c.name;
        EXPECT_EQ(cli.ExitCode(), 0) << c.name << ": " << cli.Err();

        const Csv csv = ReadCsv(csvPath);
        EXPECT_TRUE(csv.whole) << c.name;
        // More rows may come between the count and the signal, hence no exact number.
        EXPECT_GE(csv.rows.size(), c.rowsFirst) << c.name;
        for (const Row& row : csv.rows)
            EXPECT_EQ(row, kExpected) << c.name;
        const std::string out = cli.Out();
        EXPECT_TRUE(!out.empty() && out.back() == '\n') << c.name;
        EXPECT_EQ(Lines(out).size(), csv.rows.size() + 1) << c.name << ": screen and file hold the same samples";
    }
}

// ---- options ----

TEST(WatchCli, OptionsItRefuses) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    QTemporaryDir dir;
    const struct {
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"watch", "--count", "1", "--interval", "1,5"}, 2, "--interval takes seconds"},
        {{"watch", "--count", "1", "--interval", "-1"}, 2, "--interval takes seconds"},
        {{"watch", "--count", "1", "--interval", "3600.5"}, 2, "--interval takes seconds"},
        {{"watch", "--count", "1", "--interval", "1s"}, 2, "--interval takes seconds"},
        {{"watch", "--count", "-1"}, 2, "--count takes a whole number"},
        {{"watch", "--count", "2.5"}, 2, "--count takes a whole number"},
        {{"watch", "--count", "1", "--csv", dir.filePath("no/such/folder.csv")}, 2, "cannot open"},
        {{"watch", "--count", "1", "--csv", dir.path()}, 2, "cannot open"},
        {{"watch", "now"}, 2, "watch takes --interval"},
        {{"read", "temps", "--count", "3"}, 2, "--count is an option of watch"},
        // The last sample is not followed by a wait.
        {{"watch", "--interval", "3600", "--count", "1"}, 0, ""},
        {{"watch", "--interval", "0.001", "--count", "2"}, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string name = c.args.join(' ').toStdString();
        const CliRun r = Cli(sim.PortArgs() << "--trace" << c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << name << ": " << r.err;
        // A refused watch never touches the line.
        const bool sent = r.err.find("sent: ") != std::string::npos;
        EXPECT_EQ(sent, c.exitCode == 0) << name;
    }
    EXPECT_EQ(Cli({"watch", "--help"}).exitCode, 0);
}

}  // namespace
