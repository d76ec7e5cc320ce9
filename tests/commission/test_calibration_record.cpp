// Calibration arithmetic and its job, and the record file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "commission/apply.h"
#include "commission/calibration.h"
#include "commission/readout.h"
#include "commission/record.h"
#include "tests/support/fakemodule.h"
#include "tests/support/fakes.h"

namespace {

using namespace commission;

// ---- calibration ----

TEST(Calibration, TheOffsetThatMakesTheMeanReadTheReference) {
    const uint16_t kError = static_cast<uint16_t>(reg::kSensorError);
    // Temperatures and offsets are in tenths of a degree: 250 is 25.0. The new offset is the old
    // one plus reference minus mean, rounded: -20 + (250 - 260) = -30. It has to lie within -128
    // to 127, so 120 + (0 - -10) = 130 is refused and shown as 13.0. A reading is the raw
    // register, so -10 goes in as its 16-bit pattern.
    const struct {
        int reference, offset;
        std::vector<uint16_t> readings;
        std::optional<int> wanted;
        const char* refusal;
        std::optional<double> mean;  // also where no offset follows from it
    } cases[] = {
        {250, 0, {246, 246, 246, 246, 246}, 4, "", 246},
        {250, 10, {246, 247, 246, 247, 246}, 14, "", 246.4},  // +3.6 -> 4
        {250, -20, {260, 260}, -30, "", 260},
        {250, 0, {123}, 127, "", 123},                                // the highest offset
        {250, 0, {122}, std::nullopt, "outside -12.8 to 12.7", 122},  // one past it
        {0, 0, {128}, -128, "", 128},
        {0, 0, {129}, std::nullopt, "outside", 129},
        {0, 120, {static_cast<uint16_t>(-10)}, std::nullopt, "would be 13.0", -10},
        {250, 0, {250, kError, 250}, std::nullopt, "sensor error", std::nullopt},
        {250, 0, {}, std::nullopt, "no readings", std::nullopt},
    };
    for (const auto& c : cases) {
        const ChannelPlan plan = PlanChannel(3, c.reference, c.offset, c.readings);
        EXPECT_EQ(plan.newOffset, c.wanted) << c.reference << " " << c.offset;
        EXPECT_EQ(plan.mean.has_value(), c.mean.has_value()) << c.reference << " " << c.offset;
        if (plan.mean && c.mean) {
            EXPECT_DOUBLE_EQ(*plan.mean, *c.mean);
        }
        EXPECT_NE(plan.refusal.find(c.refusal), std::string::npos) << plan.refusal;
        // A plan has either a new offset or a reason for refusal, never both and never neither.
        EXPECT_EQ(plan.refusal.empty(), c.wanted.has_value());
    }
}

TEST(Calibration, WritesTheNewOffsetsReadsAgainAndRefusesASensorError) {
    VirtualTime vt;
    FakeTimer timer(vt);
    FakeModule m;
    // The module's setters count channels from 0, while Start below counts from 1: index 4 is CH5.
    m.module.SetTemperature(0, 24.5);
    m.module.SetOffset(0, 0.5);        // CH1 reads 25.0
    m.module.SetSensorError(4, true);  // CH5
    Calibration cal(m.Queue(), timer, 1);
    bool finished = false;
    cal.Finished.Listen([&] { finished = true; });
    // Each pair is a channel and its reference in tenths; 3 is the number of readings before the
    // write and again after it.
    cal.Start({{1, 253}, {5, 250}}, 3, 500);
    // Twenty steps of 500 ms virtual time bound the loop, so a job that does not finish fails the
    // check below instead of hanging.
    for (int i = 0; i < 20 && !finished; ++i)
        vt.Advance(500);
    ASSERT_TRUE(finished);
    ASSERT_EQ(cal.Results().size(), 2u);
    const ChannelResult& ch1 = cal.Results()[0];
    // Old offset 5 plus reference 253 minus mean 250.
    EXPECT_EQ(ch1.plan.newOffset, 8);
    EXPECT_EQ(m.Reg(reg::kOffset1), 8);
    EXPECT_EQ(ch1.write.outcome, Outcome::Taken);
    ASSERT_TRUE(ch1.meanAfter);
    EXPECT_DOUBLE_EQ(*ch1.meanAfter, 253);
    EXPECT_TRUE(ch1.verified);
    const ChannelResult& ch5 = cal.Results()[1];
    EXPECT_NE(ch5.plan.refusal.find("sensor error"), std::string::npos);
    // A refused channel is not written, so its outcome stays at Waiting, and one such channel is
    // enough to make AllVerified false.
    EXPECT_EQ(ch5.write.outcome, Outcome::Waiting);
    EXPECT_FALSE(cal.AllVerified());
    // Three temperature reads before, three after, one offset read, one write
    // and its read-back.
    int temperatureReads = 0;
    for (const auto& r : m.requests)
        temperatureReads += r.function == engine::kReadHolding && r.address == reg::kTemperature1;
    EXPECT_EQ(temperatureReads, 6);
    EXPECT_EQ(m.WrittenAddresses(), std::vector<uint16_t>{reg::kOffset1});
}

// ---- the record ----

TEST(Record, OneLinePerJobReadBackByHardwareIdAndACutLineIsSkipped) {
    QTemporaryDir dir;
    // The folder sub does not exist yet; the first append has to create it.
    const std::string path = dir.filePath("sub/commissioning.jsonl").toStdString();
    FakeModule m;
    Readout readout(m.Queue(), 1);
    // Start is over when it returns, since the fake module answers within the call; the state can
    // be read straight after.
    readout.Start();
    Values profile;
    profile[Index("offset_ch1")] = 4;
    m.module.Refuse(reg::kOffset1);
    Apply apply(m.Queue(), 1, Diff(readout.State().values, profile));
    apply.Start();
    std::string why;
    ASSERT_TRUE(AppendRecord(path, ApplyRecord({"COM3", 1, 4660}, "p.json", readout.State(), apply, "", "failed"), why))
        << why;
    ASSERT_TRUE(AppendRecord(path, ApplyRecord({"COM3", 1, 7}, "p.json", readout.State(), apply, "", "ok"), why));
    {
        // A crash mid-line; the next record's append would remove it.
        std::ofstream(path, std::ios::app) << R"({"action": "apply", "hardware_id": 1)";
    }
    int skipped = 0;
    // nullopt asks for the records of every hardware id. The cut line is counted in skipped and
    // does not stop the read.
    const auto all = ReadRecords(path, std::nullopt, skipped, why);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(skipped, 1);
    const auto mine = ReadRecords(path, 4660, skipped, why);
    ASSERT_EQ(mine.size(), 1u);
    const QJsonObject r = mine[0];
    EXPECT_EQ(r.value("port").toString(), "COM3");
    EXPECT_EQ(r.value("operator").toString().toStdString(), OperatorName());
    EXPECT_EQ(r.value("before").toObject().value("offset_ch1").toDouble(), 0.0);
    EXPECT_FALSE(r.value("written").toObject().contains("offset_ch1"));  // refused: not written
    EXPECT_EQ(r.value("not_taken").toArray().at(0).toString(), "offset_ch1");
    EXPECT_TRUE(r.value("profile").toString().endsWith("/p.json"));
    EXPECT_NE(RecordText(r).find("not taken: offset_ch1"), std::string::npos) << RecordText(r);
    EXPECT_TRUE(ReadRecords(dir.filePath("none.jsonl").toStdString(), std::nullopt, skipped, why).empty());

    // The append removes the cut line before it adds its own and hands the text back through
    // removed. Left in place, the cut line would run into the new record and spoil it too.
    std::string removed;
    ASSERT_TRUE(
        AppendRecord(path, ApplyRecord({"COM3", 1, 8}, "p.json", readout.State(), apply, "", "ok"), why, &removed));
    EXPECT_EQ(removed, R"({"action": "apply", "hardware_id": 1)");
    EXPECT_EQ(ReadRecords(path, std::nullopt, skipped, why).size(), 3u);
    EXPECT_EQ(skipped, 0);

    // A record whole but for its line end (saved by an editor) is kept.
    { std::ofstream(path, std::ios::app) << R"({"action": "apply", "hardware_id": 9})"; }
    // removed still holds the cut text from the append above, so this also shows that it is
    // emptied when nothing is removed. The append must supply the missing line end: three records
    // before, the editor's and the new one make five.
    ASSERT_TRUE(
        AppendRecord(path, ApplyRecord({"COM3", 1, 10}, "p.json", readout.State(), apply, "", "ok"), why, &removed));
    EXPECT_TRUE(removed.empty()) << removed;
    EXPECT_EQ(ReadRecords(path, std::nullopt, skipped, why).size(), 5u);
    EXPECT_EQ(ReadRecords(path, 9, skipped, why).size(), 1u);
    EXPECT_EQ(skipped, 0);
}

// Only a record of ours is repaired and appended to: an empty file, or one
// whose first line is a record of an apply or a calibration. Any other
// file is another program's, its last line no cut record of ours: refused
// by name and left byte for byte as it was.
TEST(Record, OnlyARecordOfOursIsRepairedOrAppendedTo) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("commissioning.jsonl").toStdString();
    const std::string ours = R"({"action":"apply","hardware_id":4660,"result":"ok"})"
                             "\n"
                             R"({"action":"calibrate","hardware_id":7,"result":"failed"})"
                             "\n";
    const std::string nuls(4096, '\0');
    const struct {
        const char* name;
        std::string before;
        bool refused;
        std::string kept;     // what stays before the new record when not refused
        std::string removed;  // the cut last line said to be removed
    } cases[] = {
        {"a CSV log", "time,ch1,ch2,ch3,ch4,ch5,ch6,ch7,ch8,module\n2025-12-15T09:30:00.999+00:00,23.5", true, "", ""},
        {"another program's JSON lines", "{\"id\":1}\n{\"id\":2", true, "", ""},
        {"another program's actions", "{\"action\":\"delete\",\"hardware_id\":1}\n", true, "", ""},
        {"another program's, ended by zeros", "{\"id\":1}\n" + nuls, true, "", ""},
        {"zeros from the start", nuls + "\n" + ours, true, "", ""},
        {"empty", "", false, "", ""},
        {"ours, whole", ours, false, ours, ""},
        {"ours, a record cut", ours + R"({"action":"apply","hard)", false, ours, R"({"action":"apply","hard)"},
        {"ours, ended by zeros", ours + nuls, false, ours, nuls},
    };
    const QJsonObject record{{"action", "calibrate"}, {"hardware_id", 9}};
    const std::string line = QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString() + "\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::trunc | std::ios::binary) << c.before;
        std::string why, removed;
        const bool appended = AppendRecord(path, record, why, &removed);
        std::ifstream in(path, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.refused) {
            EXPECT_FALSE(appended);
            EXPECT_EQ(why.find(path + ": not a record of this tool (its first line is not a JSON object with "
                                      "\"action\": \"apply\" or \"calibrate\")"),
                      0u)
                << why;
            EXPECT_EQ(after, c.before);
            continue;
        }
        ASSERT_TRUE(appended) << why;
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(after, c.kept + line);
    }
}

// A first record the disk does not take leaves the new file empty, not one
// cut line with no line end that no later append would take; a file size
// limit stands in for a full disk.
TEST(Record, AFirstRecordTheDiskDoesNotTakeLeavesTheFileEmpty) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("commissioning.jsonl").toStdString();
    const QJsonObject record{{"action", "calibrate"}, {"hardware_id", 9}, {"result", "ok"}};
    std::string why;
    {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto savedSignal = signal(SIGXFSZ, SIG_IGN);
        const rlimit small{10, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        const bool appended = AppendRecord(path, record, why);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedSignal);
        EXPECT_FALSE(appended);
    }
    EXPECT_EQ(why, path + ": " + std::strerror(EFBIG));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "");
    ASSERT_TRUE(AppendRecord(path, record, why)) << why;
    int skipped = 0;
    EXPECT_EQ(ReadRecords(path, 9, skipped, why).size(), 1u);
}

// A setting is either written (taken, read back as asked) or not taken:
// refused, kept otherwise by the module, or with its read-back lost.
TEST(Record, ASettingIsWrittenOrNotTakenNeverBoth) {
    FakeModule m;
    Readout readout(m.Queue(), 1);
    readout.Start();
    m.module.Refuse(reg::kOffset1 + 1);
    // Set after the readout, so that pass is not affected. The function code keeps the write out
    // of it: the write gets its answer, and only the read-back is lost.
    m.unanswered = [](const engine::Request& r) {
        return r.function == engine::kReadHolding && r.address == reg::kBacklight;
    };
    Values profile;
    profile[Index("offset_ch1")] = 4;
    profile[Index("offset_ch2")] = 5;
    profile[Index("backlight")] = 0;
    Apply apply(m.Queue(), 1, Diff(readout.State().values, profile));
    apply.Start();
    ASSERT_EQ(apply.Rows().size(), 3u);
    EXPECT_EQ(apply.Rows()[1].outcome, Outcome::NotTaken);
    EXPECT_EQ(apply.Rows()[2].outcome, Outcome::Unknown);
    ASSERT_TRUE(apply.Rows()[1].failed);
    EXPECT_EQ(apply.Rows()[1].failed->exceptionCode, 4);
    EXPECT_TRUE(apply.Rows()[2].answered);  // the write was, its read-back not

    const QJsonObject r = ApplyRecord({"COM3", 1, 4660}, "p.json", readout.State(), apply, "", "failed");
    const QJsonObject written = r.value("written").toObject();
    EXPECT_EQ(written.keys(), QStringList{"offset_ch1"});
    // Profile values are in tenths, the record's in degrees: 4 becomes 0.4.
    EXPECT_EQ(written.value("offset_ch1").toDouble(), 0.4);
    // Unknown counts as not taken: the write was answered, but nothing confirms the value.
    EXPECT_EQ(r.value("not_taken").toArray(), (QJsonArray{"offset_ch2", "backlight"}));
    for (const auto& key : r.value("not_taken").toArray())
        EXPECT_FALSE(written.contains(key.toString())) << key.toString().toStdString();
    const std::string text = RecordText(r);
    EXPECT_NE(text.find("written: offset_ch1=0.4; not taken: offset_ch2, backlight"), std::string::npos) << text;
}

// A record's values are shown as text that cannot move the cursor, colour
// the terminal or start a line of its own.
TEST(Record, ControlCharactersInARecordAreShownEscaped) {
    // The backslash is doubled so that a value with a typed "\n" cannot be mistaken for an escaped
    // line end. U+0085 and U+009B are C1 controls, U+0080 to U+009F; U+00A0 comes just after them.
    // Its UTF-8 form begins with C2 as theirs does, so the escaping has to go by characters, not
    // by that byte.
    const struct {
        QString value;
        const char* shown;
    } cases[] = {
        {"plain", "plain"},
        {"a\nforged line", "a\\nforged line"},
        {"\x1b[2Jgone", "\\x1B[2Jgone"},
        {"tab\there\r", "tab\\there\\r"},
        {"del\x7f", "del\\x7F"},
        {QString("c1") + QChar(0x9B) + "31m", "c1\\x9B31m"},
        {QString("nel") + QChar(0x85), "nel\\x85"},
        {"back\\slash", "back\\\\slash"},
        {QString::fromUtf8("温度 \xC2\xA0ok"), "温度 \xC2\xA0ok"},  // not C1: passes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The value goes in as operator, profile, key and value under written, and entry of
        // not_taken, so each of these ways into the text is tried.
        const QJsonObject record{{"action", "apply"},  {"operator", c.value},
                                 {"port", "COM3"},     {"written", QJsonObject{{c.value, c.value}}},
                                 {"profile", c.value}, {"not_taken", QJsonArray{c.value}}};
        const std::string text = RecordText(record);
        EXPECT_NE(text.find(std::string("  ") + c.shown + "  "), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("written: ") + c.shown + "=" + c.shown), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("not taken: ") + c.shown), std::string::npos) << text;
        // One line for the head, one for what was written: none of the value's.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        // The cast matters where char is signed: the bytes of 温, E6 B8 A9, would be negative there
        // and count as below 0x20.
        for (const char ch : text)
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n') << text;
        EXPECT_EQ(text.find("\x7f"), std::string::npos);
        // C2 9B is U+009B in UTF-8, the one-character form of ESC [, which starts a terminal
        // control sequence.
        EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos);
    }
}

}  // namespace
