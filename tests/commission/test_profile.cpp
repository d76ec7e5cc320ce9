// Profiles: their text, what the module cannot hold, and their file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "commission/profile.h"
#include "commission/record.h"
#include "tests/support/fakemodule.h"

namespace {

using namespace commission;

// ---- profiles ----

TEST(Profile, TextRoundTripsEverySettingAndLeavesOutWhatIsEmpty) {
    Profile p;
    p.model = "TRM4820K";
    p.values[Index("sensor_type")] = 16;
    // Negative offsets are kept as two's complement: -15 is stored as 0xFFF1 and appears in the
    // text as -1.5.
    p.values[Index("offset_ch1")] = static_cast<uint16_t>(-15);
    p.values[Index("offset_ch8")] = 127;
    // Zero is a value like any other and has to survive the round trip; only an empty entry is
    // left out. The backlight below checks the same outside the channel arrays.
    p.values[Index("enable_ch3")] = 0;
    p.values[Index("baud_rate")] = 6;  // 19200
    p.values[Index("parity")] = 2;
    p.values[Index("stop_bits")] = 2;
    p.values[Index("station")] = 247;
    p.values[Index("backlight")] = 0;
    const QByteArray text = ProfileText(p);
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(json.value("version").toInt(), kProfileVersion);
    // The text carries quantities a person can read, not register codes: row 6 becomes 19200 and
    // parity 2 becomes "even".
    EXPECT_EQ(json.value("baud_rate").toInt(), 19200);
    EXPECT_EQ(json.value("parity").toString(), "even");
    EXPECT_EQ(json.value("stop_bits").toDouble(), 2.0);
    EXPECT_EQ(json.value("sensor_type").toObject().value("name").toString(), "K型热电偶");
    EXPECT_EQ(json.value("offsets").toArray().at(0).toDouble(), -1.5);
    // Channels are told apart by their place in the array, so an unset one between set ones is
    // written as null to keep the later ones in position.
    EXPECT_TRUE(json.value("offsets").toArray().at(1).isNull());
    std::string why;
    const auto back = ParseProfile(text, why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->values, p.values);
    EXPECT_EQ(back->model, "TRM4820K");

    // Only the station: everything else stays empty, and no channel arrays.
    Profile one;
    one.values[Index("station")] = 5;
    const QJsonObject oneJson = QJsonDocument::fromJson(ProfileText(one)).object();
    EXPECT_FALSE(oneJson.contains("offsets"));
    const auto oneBack = ParseProfile(ProfileText(one), why);
    ASSERT_TRUE(oneBack) << why;
    EXPECT_EQ(oneBack->values, one.values);
}

TEST(Profile, RefusesWhatTheModuleCannotHoldAndSaysWhere) {
    // An unfinished object with a valid format and version. Each case that adds to it brings one
    // fault of its own, so the message can be tied to that fault. An offset of 3276.8, for
    // example, is 32768 tenths, one more than a signed 16-bit register holds.
    const std::string head = R"({"format": "trm4820-profile", "version": 1, )";
    const struct {
        std::string text;
        std::string says;
    } cases[] = {
        {"{", "not JSON"},
        {R"({"version": 1})", "not a profile"},
        {R"({"format": "trm4820-profile", "version": 2})", "version 2"},
        {head + R"("model": "TRM4820X"})", "TRM4820X"},
        {head + R"("offsets": [3276.8, null, null, null, null, null, null, null]})", "offsets CH1"},
        {head + R"("offsets": [0, 0]})", "eight channels"},
        {head + R"("channel_enables": [null, "maybe", null, null, null, null, null, null]})", "channel_enables CH2"},
        {head + R"("baud_rate": 12345})", "baud_rate"},
        {head + R"("stop_bits": 3})", "stop_bits"},
        {head + R"("station": 65536})", "station"},
        {head + R"("station": 2.5})", "station"},
        {head + R"("sensor_type": {"code": 300}})", "sensor_type"},
        {head + R"("ofsets": []})", "unknown setting \"ofsets\""},
    };
    for (const auto& c : cases) {
        std::string why;
        ProfileProblem problem;
        EXPECT_FALSE(ParseProfile(QByteArray::fromStdString(c.text), why, &problem)) << c.text;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << " -> " << why;
        // The kind is checked beside the text, so a caller can tell that parsing failed without
        // searching the message.
        EXPECT_NE(problem.kind, ProfileProblem::Kind::None) << c.text;
    }
    // Accepted spellings: true/false for on/off, 1.5 stop bits, a bare code.
    std::string why;
    const auto p = ParseProfile(
        QByteArray::fromStdString(head + R"("backlight": false, "stop_bits": 1.5, "sensor_type": 17, "offsets": )"
                                         R"([-12.8, 12.7, null, null, null, null, null, null]})"),
        why);
    ASSERT_TRUE(p) << why;
    EXPECT_EQ(p->values[Index("backlight")], 0);
    EXPECT_EQ(p->values[Index("stop_bits")], 1);
    EXPECT_EQ(p->values[Index("sensor_type")], 17);
    // -12.8 is -128 tenths, kept as 0xFF80, and 12.7 is 127. The 1.5 stop bits above likewise
    // become code 1.
    EXPECT_EQ(p->values[Index("offset_ch1")], static_cast<uint16_t>(-128));
    EXPECT_EQ(p->values[Index("offset_ch2")], 127);
}

TEST(Profile, SavesAndLoadsAFileAndSaysWhyNot) {
    QTemporaryDir dir;
    Profile p;
    p.values[Index("offset_ch4")] = 3;
    std::string why;
    const std::string path = dir.filePath("p.json").toStdString();
    ASSERT_TRUE(SaveProfile(path, p, why)) << why;
    const auto back = LoadProfile(path, why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->values, p.values);
    // Loading a file that does not exist must fail with a reason, and saving into a directory that
    // does not exist must fail too, not create the directory.
    EXPECT_FALSE(LoadProfile(dir.filePath("missing.json").toStdString(), why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(SaveProfile(dir.filePath("no/such/dir/p.json").toStdString(), p, why));
}

// A profile or a record that is a device, a named pipe with no writer or a
// file past its limit is refused at once, saying why; the reading neither
// waits nor fills the memory.
TEST(Profile, OnlyARegularFileOfBoundedSizeIsRead) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("pipe").toStdString();
    // With no writer, an ordinary blocking open for reading would wait here for good, so a reader
    // that does not guard against pipes hangs the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.filePath("big").toStdString();
    // One byte past the larger of the two limits, so the same file is too big both as a profile
    // and as a record.
    const size_t past = std::max(kProfileLimitBytes, kRecordLimitBytes) + 1;
    std::ofstream{big};
    // The file is created empty and then stretched to its length, which avoids writing tens of
    // megabytes of data.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(past)), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"/dev/zero", "a device, not a regular file"},
        {fifo, "a named pipe, not a regular file"},
        {big, "larger than 1 MiB"},
        {dir.path().toStdString(), std::strerror(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_FALSE(LoadProfile(c.path, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        int skipped = 0;
        // Emptied so that the text LoadProfile left behind cannot pass for the one from
        // ReadRecords.
        why.clear();
        EXPECT_TRUE(ReadRecords(c.path, std::nullopt, skipped, why).empty());
        // rfind with position 0 matches only at the start, so the message must begin with the
        // path.
        EXPECT_EQ(why.rfind(c.path + ": ", 0), 0u) << why;
    }
    std::string why;
    int skipped = 0;
    // The same file as in the loop, where a profile was stopped at 1 MiB: records have their own,
    // higher limit and must name that one.
    ReadRecords(big, std::nullopt, skipped, why);
    EXPECT_NE(why.find("larger than 64 MiB"), std::string::npos) << why;
}

}  // namespace
