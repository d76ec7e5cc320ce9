// Commissioning as plain code: profiles and their text, what differs, the
// order and checks of the writes, following a module to its new line,
// calibration arithmetic and its job, and the record file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "commission/apply.h"
#include "commission/calibration.h"
#include "commission/follow.h"
#include "commission/profile.h"
#include "commission/readout.h"
#include "commission/record.h"
#include "commission/run.h"
#include "sim/module.h"
#include "tests/support/fakes.h"

namespace {

using namespace commission;

int Index(const std::string& key) {
    const int i = IndexOfKey(key);
    EXPECT_GE(i, 0) << key;
    return i;
}

// The simulated module behind a request queue that answers at once; its
// answers can also go missing, or the port go.
struct FakeModule {
    sim::Module module;
    bool silent = false;
    bool lost = false;
    std::vector<engine::Request> requests;

    FakeModule() {
        module.SetModel('K');
        module.PowerUp(0);
    }
    uint16_t Reg(uint16_t address) const { return module.Register(address, 0); }

    Submit Queue() {
        return [this](const engine::Request& r, engine::RequestEngine::Done done) {
            requests.push_back(r);
            engine::Reply reply;  // no answer
            if (lost) {
                reply.failure = engine::Failure::PortLost;
            } else {
                // A silent line still carries the request: the module acts on
                // it, and its answer is what goes missing.
                const auto answer = module.Handle(engine::Encode(r), 0);
                if (answer && !silent)
                    reply = engine::CheckAnswer(r, *answer);
            }
            done(reply);
        };
    }

    std::vector<uint16_t> WrittenAddresses() const {
        std::vector<uint16_t> out;
        for (const auto& r : requests) {
            if (r.function != engine::kReadHolding)
                out.push_back(r.address);
        }
        return out;
    }
};

// ---- profiles ----

TEST(Profile, TextRoundTripsEverySettingAndLeavesOutWhatIsEmpty) {
    Profile p;
    p.model = "TRM4820K";
    p.values[Index("sensor_type")] = 16;
    p.values[Index("offset_ch1")] = static_cast<uint16_t>(-15);
    p.values[Index("offset_ch8")] = 127;
    p.values[Index("enable_ch3")] = 0;
    p.values[Index("baud_rate")] = 6;  // 19200
    p.values[Index("parity")] = 2;
    p.values[Index("stop_bits")] = 2;
    p.values[Index("station")] = 247;
    p.values[Index("backlight")] = 0;
    const QByteArray text = ProfileText(p);
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(json.value("version").toInt(), kProfileVersion);
    EXPECT_EQ(json.value("baud_rate").toInt(), 19200);
    EXPECT_EQ(json.value("parity").toString(), "even");
    EXPECT_EQ(json.value("stop_bits").toDouble(), 2.0);
    EXPECT_EQ(json.value("sensor_type").toObject().value("name").toString(), "K型热电偶");
    EXPECT_EQ(json.value("offsets").toArray().at(0).toDouble(), -1.5);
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
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.filePath("big").toStdString();
    const size_t past = std::max(kProfileLimitBytes, kRecordLimitBytes) + 1;
    std::ofstream{big};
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
        why.clear();
        EXPECT_TRUE(ReadRecords(c.path, std::nullopt, skipped, why).empty());
        EXPECT_EQ(why.rfind(c.path + ": ", 0), 0u) << why;
    }
    std::string why;
    int skipped = 0;
    ReadRecords(big, std::nullopt, skipped, why);
    EXPECT_NE(why.find("larger than 64 MiB"), std::string::npos) << why;
}

// ---- what differs, and where the module answers after it ----

TEST(Diff, ListsOnlyWhatTheProfileHasAndTheModuleDoesNotInWritingOrder) {
    Values module, profile;
    for (size_t i = 0; i < module.size(); ++i)
        module[i] = 0;
    profile[Index("station")] = 5;
    profile[Index("offset_ch2")] = 0;  // the same: not written
    profile[Index("offset_ch3")] = 7;
    profile[Index("baud_rate")] = 6;
    profile[Index("sensor_type")] = 16;
    const auto changes = Diff(module, profile);
    std::vector<std::string> keys;
    for (const auto& c : changes)
        keys.push_back(Settings()[static_cast<size_t>(c.index)].key);
    // Channel settings first, the line last, the station the very last.
    EXPECT_EQ(keys, (std::vector<std::string>{"sensor_type", "offset_ch3", "baud_rate", "station"}));
    EXPECT_EQ(changes[1].from, 0);
    EXPECT_EQ(changes[1].to, 7);
}

TEST(LineOf, TheLineAModuleAnswersAtAndTheOnesThisToolCannotOpen) {
    Values v;
    v[Index("baud_rate")] = 7;  // 38400
    v[Index("parity")] = 1;
    v[Index("stop_bits")] = 2;
    v[Index("station")] = 12;
    std::string why;
    const auto line = LineOf(v, why);
    ASSERT_TRUE(line) << why;
    EXPECT_EQ(Describe(*line), "38400 8O2, station 12");
    v[Index("stop_bits")] = 1;  // 1.5
    EXPECT_FALSE(LineOf(v, why));
    EXPECT_NE(why.find("1.5 stop bits"), std::string::npos) << why;
    v[Index("stop_bits")] = 0;
    for (uint16_t row : {8, 9, 12}) {  // 43000, 56000, no rate at all
        v[Index("baud_rate")] = row;
        EXPECT_FALSE(LineOf(v, why)) << row;
    }

    // Changes are judged by where they leave the line, not one by one.
    Values module;
    for (auto& value : module)
        value = 0;
    module[Index("baud_rate")] = 8;  // a module someone set to 43000
    EXPECT_EQ(UnreachableLine(module, {{Index("offset_ch1"), 0, 5}}), "");
    EXPECT_NE(UnreachableLine(module, {{Index("station"), 0, 5}}), "");
    EXPECT_EQ(UnreachableLine(module, {{Index("baud_rate"), 8, 5}}), "");

    // What the user must insist on: a line out of reach, or a value outside
    // the range this tool writes (a profile saved from an odd module).
    constexpr int kModelK = 2;
    EXPECT_EQ(ForcedOnly(module, {{Index("baud_rate"), 8, 5}, {Index("offset_ch6"), 0, 127}}, kModelK), "");
    EXPECT_NE(ForcedOnly(module, {{Index("station"), 0, 5}}, kModelK), "");
    EXPECT_NE(ForcedOnly(module, {{Index("baud_rate"), 8, 5}, {Index("offset_ch6"), 0, 0xF800}}, kModelK)
                  .find("offset CH6 -204.8"),
              std::string::npos);
    EXPECT_NE(ForcedOnly(module, {{Index("baud_rate"), 8, 5}, {Index("station"), 1, 0}}, kModelK), "");
    EXPECT_NE(ForcedOnly(module, {{Index("baud_rate"), 8, 5}, {Index("sensor_type"), 16, 0}}, kModelK), "");
}

// ---- reading and applying ----

TEST(Apply, ReadsTheModuleThenWritesEachChangeAndReadsItBack) {
    FakeModule m;
    Readout readout(m.Queue(), 1);
    int finished = 0;
    readout.Finished.Listen([&] { ++finished; });
    readout.Start();
    ASSERT_EQ(finished, 1);
    ASSERT_TRUE(readout.Ok());
    EXPECT_EQ(readout.State().hardwareId, 4660);
    for (size_t i = 0; i < Settings().size(); ++i)
        EXPECT_EQ(readout.State().values[i], m.Reg(Settings()[i].address)) << Settings()[i].key;
    EXPECT_TRUE(m.WrittenAddresses().empty());

    Values profile;
    profile[Index("offset_ch2")] = 5;
    profile[Index("station")] = 9;
    Apply apply(m.Queue(), 1, Diff(readout.State().values, profile));
    std::vector<int> ended;
    apply.RowDone.Listen([&](int i) { ended.push_back(i); });
    apply.Start();
    EXPECT_EQ(ended, (std::vector<int>{0, 1}));
    EXPECT_TRUE(apply.AllTaken());
    EXPECT_TRUE(apply.LineChanged());
    EXPECT_EQ(m.WrittenAddresses(), (std::vector<uint16_t>{reg::kOffset1 + 1, reg::kStationAddress}));
    EXPECT_EQ(m.Reg(reg::kStationAddress), 9);
    EXPECT_EQ(apply.Rows()[0].readBack, 5);
}

TEST(Apply, ARefusedWriteIsNotTakenAndTheRestGoOnButSilenceEndsTheRun) {
    FakeModule m;
    m.module.Refuse(reg::kOffset1);
    Values module = {}, profile = {};
    for (auto& v : module)
        v = 0;
    profile[Index("offset_ch1")] = 1;
    profile[Index("offset_ch2")] = 2;
    profile[Index("backlight")] = 1;
    {
        Apply apply(m.Queue(), 1, Diff(module, profile));
        apply.Start();
        ASSERT_EQ(apply.Rows().size(), 3u);
        EXPECT_EQ(apply.Rows()[0].outcome, Outcome::NotTaken);
        EXPECT_NE(apply.Rows()[0].problem.find("exception"), std::string::npos) << apply.Rows()[0].problem;
        EXPECT_EQ(apply.Rows()[1].outcome, Outcome::Taken);
        EXPECT_EQ(apply.Rows()[2].outcome, Outcome::Taken);
        EXPECT_FALSE(apply.AllTaken());
        EXPECT_FALSE(apply.LineChanged());
    }
    // A write with no answer may or may not have been made; nothing more goes.
    m.module.RefuseNone();
    m.silent = true;
    m.requests.clear();
    Apply apply(m.Queue(), 1, Diff(module, profile));
    apply.Start();
    EXPECT_EQ(apply.Rows()[0].outcome, Outcome::Unknown);
    EXPECT_EQ(apply.Rows()[1].outcome, Outcome::Waiting);
    EXPECT_EQ(m.requests.size(), 1u);
}

TEST(Apply, ACancelledRunEndsAfterTheRequestOnItsWay) {
    // Answers wait in a queue, so the cancel comes between two requests.
    std::vector<std::pair<engine::Request, engine::RequestEngine::Done>> queued;
    Submit queue = [&](const engine::Request& r, engine::RequestEngine::Done done) { queued.push_back({r, done}); };
    const auto answer = [&] {
        auto [r, done] = queued.front();
        queued.erase(queued.begin());
        engine::Reply reply;
        reply.failure = engine::Failure::None;
        reply.registers = r.function == engine::kReadHolding
                              ? std::vector<uint16_t>{r.values.empty() ? uint16_t{3} : r.values[0]}
                              : r.values;
        done(reply);
    };
    Values module = {}, profile = {};
    for (auto& v : module)
        v = 0;
    profile[Index("offset_ch1")] = 3;
    profile[Index("offset_ch2")] = 3;
    Apply apply(queue, 1, Diff(module, profile));
    bool finished = false;
    apply.Finished.Listen([&] { finished = true; });
    apply.Start();
    answer();  // the write
    apply.Cancel();
    answer();  // its read-back
    EXPECT_TRUE(finished);
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(apply.Rows()[0].outcome, Outcome::Taken);
    EXPECT_EQ(apply.Rows()[1].outcome, Outcome::Waiting);
}

// ---- following a module to its new line ----

struct FollowRig {
    VirtualTime vt;
    FakeTimer timer{vt};
    FakeModule m;
    std::vector<std::string> reopened;
    std::string refuseReopen;
    std::unique_ptr<Follow> follow;
    bool finished = false;

    FollowRig() {
        m.module.SetRegister(reg::kStationAddress, 5);  // written, in effect once restarted
        follow = std::make_unique<Follow>(m.Queue(), timer, [this](const LineSettings& at) {
            reopened.push_back(Describe(at));
            return refuseReopen;
        });
        follow->Finished.Listen([this] { finished = true; });
    }
    void Run(uint16_t id) {
        follow->Start(1, reg::kRestartCode, LineSettings{19200, 0, 0, 5}, id);
        for (int i = 0; i < 100 && !finished; ++i)
            vt.Advance(Follow::kRetryMs);
    }
};

TEST(Follow, RestartsReopensAndKnowsTheModuleByItsHardwareId) {
    FollowRig rig;
    rig.m.silent = true;  // restarting, and not yet back
    rig.follow->Start(1, reg::kRestartCode, LineSettings{19200, 0, 0, 5}, 4660);
    EXPECT_EQ(rig.reopened, (std::vector<std::string>{"19200 8N1, station 5"}));
    rig.vt.Advance(Follow::kRetryMs);
    EXPECT_FALSE(rig.finished);
    rig.m.silent = false;
    rig.vt.Advance(Follow::kRetryMs);
    ASSERT_TRUE(rig.finished);
    EXPECT_EQ(rig.follow->Outcome(), Follow::Result::Answering);
    EXPECT_EQ(rig.follow->Text(), "the module (hardware ID 4660) answers at 19200 8N1, station 5");
    const auto& restart = rig.m.requests.front();
    EXPECT_EQ(restart.address, reg::kRestart);
    EXPECT_EQ(restart.values, std::vector<uint16_t>{reg::kRestartCode});
    EXPECT_EQ(rig.m.requests.back().station, 5);
}

TEST(Follow, SaysWhenTheModuleIsNotFoundWhereItShouldBe) {
    {
        FollowRig rig;
        rig.Run(1111);  // another module answers there
        EXPECT_EQ(rig.follow->Outcome(), Follow::Result::OtherModule);
        EXPECT_NE(rig.follow->Text().find("4660"), std::string::npos) << rig.follow->Text();
    }
    {
        FollowRig rig;
        rig.m.module.Refuse(reg::kRestart);
        rig.Run(4660);
        EXPECT_EQ(rig.follow->Outcome(), Follow::Result::RestartRefused);
        EXPECT_TRUE(rig.reopened.empty());
    }
    {
        FollowRig rig;
        rig.refuseReopen = "busy";
        rig.Run(4660);
        EXPECT_EQ(rig.follow->Outcome(), Follow::Result::CannotReopen);
        EXPECT_NE(rig.follow->Text().find("busy"), std::string::npos);
    }
    {
        FollowRig rig;
        rig.m.silent = true;
        rig.Run(4660);
        EXPECT_EQ(rig.follow->Outcome(), Follow::Result::NoAnswer);
        EXPECT_EQ(rig.m.requests.size(), 1u + Follow::kAttempts);
    }
}

// ---- one run: read, compare, write, follow, record ----

TEST(CommissioningRun, RefusesWhatTheUserDidNotInsistOnAndWritesItWhenForced) {
    VirtualTime vt;
    FakeTimer timer(vt);
    FakeModule m;
    Values profile;
    profile[Index("offset_ch6")] = 0xF800;  // -204.8, saved from a module set by other equipment
    profile[Index("backlight")] = 0;
    const auto run = [&](bool force, bool cancelFirst) {
        auto r = std::make_unique<commission::Run>(m.Queue(), timer, [](const LineSettings&) { return std::string(); });
        if (cancelFirst)
            r->Cancel();
        RunPlan plan;
        plan.profile = profile;
        plan.force = force;
        r->Start(plan);
        EXPECT_EQ(r->CurrentStage(), commission::Run::Stage::Done);
        return r;
    };

    const auto refused = run(false, false);
    EXPECT_EQ(refused->Ending(), commission::Run::End::Refused);
    EXPECT_NE(refused->Refusal().find("offset CH6 -204.8"), std::string::npos) << refused->Refusal();
    EXPECT_EQ(refused->Changes().size(), 2u);
    EXPECT_TRUE(refused->Record().isEmpty());
    EXPECT_TRUE(m.WrittenAddresses().empty());

    const auto cancelled = run(true, true);
    EXPECT_EQ(cancelled->Ending(), commission::Run::End::Cancelled);
    EXPECT_TRUE(m.WrittenAddresses().empty());

    const auto forced = run(true, false);
    EXPECT_EQ(forced->Ending(), commission::Run::End::Applied);
    EXPECT_EQ(forced->Result(), "ok");
    EXPECT_EQ(m.Reg(reg::kOffset1 + 5), 0xF800);
    EXPECT_EQ(m.Reg(reg::kBacklight), 0);
    EXPECT_EQ(forced->Record().value("result").toString(), "ok");
    EXPECT_EQ(forced->Record().value("written").toObject().value("offset_ch6").toDouble(), -204.8);
    // Applied again: nothing differs, nothing is written.
    const size_t writes = m.WrittenAddresses().size();
    EXPECT_TRUE(run(false, false)->Changes().empty());
    EXPECT_EQ(m.WrittenAddresses().size(), writes);
}

// Cancelled while the module is being followed: it may have restarted at
// its new line, and the record says so.
TEST(CommissioningRun, ACancelWhileFollowingIsRecordedAsSuch) {
    VirtualTime vt;
    FakeTimer timer(vt);
    FakeModule m;
    commission::Run run(m.Queue(), timer, [](const LineSettings&) { return std::string(); });
    run.Following.Listen([&] { run.Cancel(); });
    int finished = 0;
    run.Finished.Listen([&] { ++finished; });
    RunPlan plan;
    plan.profile[Index("station")] = 5;
    run.Start(plan);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(run.Ending(), commission::Run::End::Cancelled);
    EXPECT_TRUE(run.FollowBegan());
    EXPECT_EQ(run.Result(), "interrupted");
    EXPECT_EQ(run.Record().value("line_after").toString().toStdString(),
              "interrupted while following the module to 9600 8N1, station 5");
}

// ---- calibration ----

TEST(Calibration, TheOffsetThatMakesTheMeanReadTheReference) {
    const uint16_t kError = static_cast<uint16_t>(reg::kSensorError);
    const struct {
        int reference, offset;
        std::vector<uint16_t> readings;
        std::optional<int> wanted;
        const char* refusal;
    } cases[] = {
        {250, 0, {246, 246, 246, 246, 246}, 4, ""},
        {250, 10, {246, 247, 246, 247, 246}, 14, ""},  // mean 246.4: +3.6 -> 4
        {250, -20, {260, 260}, -30, ""},
        {250, 0, {123}, 127, ""},                                // the highest offset
        {250, 0, {122}, std::nullopt, "outside -12.8 to 12.7"},  // one past it
        {0, 0, {128}, -128, ""},
        {0, 0, {129}, std::nullopt, "outside"},
        {0, 120, {static_cast<uint16_t>(-10)}, std::nullopt, "would be 13.0"},
        {250, 0, {250, kError, 250}, std::nullopt, "sensor error"},
        {250, 0, {}, std::nullopt, "no readings"},
    };
    for (const auto& c : cases) {
        const ChannelPlan plan = PlanChannel(3, c.reference, c.offset, c.readings);
        EXPECT_EQ(plan.newOffset, c.wanted) << c.reference << " " << c.offset;
        EXPECT_NE(plan.refusal.find(c.refusal), std::string::npos) << plan.refusal;
        EXPECT_EQ(plan.refusal.empty(), c.wanted.has_value());
    }
}

TEST(Calibration, WritesTheNewOffsetsReadsAgainAndRefusesASensorError) {
    VirtualTime vt;
    FakeTimer timer(vt);
    FakeModule m;
    m.module.SetTemperature(0, 24.5);
    m.module.SetOffset(0, 0.5);        // CH1 reads 25.0
    m.module.SetSensorError(4, true);  // CH5
    Calibration cal(m.Queue(), timer, 1);
    bool finished = false;
    cal.Finished.Listen([&] { finished = true; });
    cal.Start({{1, 253}, {5, 250}}, 3, 500);
    for (int i = 0; i < 20 && !finished; ++i)
        vt.Advance(500);
    ASSERT_TRUE(finished);
    ASSERT_EQ(cal.Results().size(), 2u);
    const ChannelResult& ch1 = cal.Results()[0];
    EXPECT_EQ(ch1.plan.newOffset, 8);
    EXPECT_EQ(m.Reg(reg::kOffset1), 8);
    EXPECT_EQ(ch1.write.outcome, Outcome::Taken);
    ASSERT_TRUE(ch1.meanAfter);
    EXPECT_DOUBLE_EQ(*ch1.meanAfter, 253);
    EXPECT_TRUE(ch1.verified);
    const ChannelResult& ch5 = cal.Results()[1];
    EXPECT_NE(ch5.plan.refusal.find("sensor error"), std::string::npos);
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
    const std::string path = dir.filePath("sub/commissioning.jsonl").toStdString();
    FakeModule m;
    Readout readout(m.Queue(), 1);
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
    const auto all = ReadRecords(path, std::nullopt, skipped, why);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(skipped, 1);
    const auto mine = ReadRecords(path, 4660, skipped, why);
    ASSERT_EQ(mine.size(), 1u);
    const QJsonObject r = mine[0];
    EXPECT_EQ(r.value("port").toString(), "COM3");
    EXPECT_EQ(r.value("operator").toString().toStdString(), OperatorName());
    EXPECT_EQ(r.value("before").toObject().value("offset_ch1").toDouble(), 0.0);
    EXPECT_EQ(r.value("written").toObject().value("offset_ch1").toDouble(), 0.4);
    EXPECT_EQ(r.value("not_taken").toArray().at(0).toString(), "offset_ch1");
    EXPECT_TRUE(r.value("profile").toString().endsWith("/p.json"));
    EXPECT_NE(RecordText(r).find("not taken: offset_ch1"), std::string::npos) << RecordText(r);
    EXPECT_TRUE(ReadRecords(dir.filePath("none.jsonl").toStdString(), std::nullopt, skipped, why).empty());

    ASSERT_TRUE(AppendRecord(path, ApplyRecord({"COM3", 1, 8}, "p.json", readout.State(), apply, "", "ok"), why));
    EXPECT_EQ(ReadRecords(path, std::nullopt, skipped, why).size(), 3u);
    EXPECT_EQ(skipped, 0);
}

// A record's values are shown as text that cannot move the cursor, colour
// the terminal or start a line of its own.
TEST(Record, ControlCharactersInARecordAreShownEscaped) {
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
        const QJsonObject record{{"action", "apply"},  {"operator", c.value},
                                 {"port", "COM3"},     {"written", QJsonObject{{c.value, c.value}}},
                                 {"profile", c.value}, {"not_taken", QJsonArray{c.value}}};
        const std::string text = RecordText(record);
        EXPECT_NE(text.find(std::string("  ") + c.shown + "  "), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("written: ") + c.shown + "=" + c.shown), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("not taken: ") + c.shown), std::string::npos) << text;
        // One line for the head, one for what was written: none of the value's.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        for (const char ch : text)
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n') << text;
        EXPECT_EQ(text.find("\x7f"), std::string::npos);
        EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos);
    }
}

}  // namespace
