// Commissioning as plain code: what differs, the order and checks of the
// writes, following a module to its new line, and one run from reading to
// record.
#include <gtest/gtest.h>

#include "commission/apply.h"
#include "commission/follow.h"
#include "commission/profile.h"
#include "commission/readout.h"
#include "commission/record.h"
#include "commission/run.h"
#include "tests/support/fakemodule.h"
#include "tests/support/fakes.h"

namespace {

using namespace commission;

// ---- what differs, and where the module answers after it ----

TEST(Diff, ListsOnlyWhatTheProfileHasAndTheModuleDoesNotInWritingOrder) {
    // An entry nobody assigns stays empty, which differs from holding 0. The module side is filled
    // with zeros because it holds a value for each setting, while the profile side stays empty
    // except for the five entries below.
    Values module, profile;
    for (size_t i = 0; i < module.size(); ++i)
        module[i] = 0;
    profile[Index("station")] = 5;
    profile[Index("offset_ch2")] = 0;  // the same: not written
    profile[Index("offset_ch3")] = 7;
    profile[Index("baud_rate")] = 6;
    // Assigned last here yet expected first in the result, so the order comes from the settings
    // table and not from the order in which the profile was filled.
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
    // Only the four settings that make up a line are filled in, and LineOf manages with those.
    // They hold codes, not quantities: rate row 7 is 38400, parity 1 is the O and stop bits 2 the
    // final 2 in "38400 8O2".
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
    // Back to one stop bit, code 0, so that the rate is the only thing left that can make LineOf
    // fail in the loop.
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
    // An offset does not move the line, so nothing is reported although the module already sits at
    // a rate this tool cannot open. A new station in the next check does make a new line, and that
    // one would still run at 43000. Moving the rate from row 8 to row 5 leads out of it and
    // passes.
    EXPECT_EQ(UnreachableLine(module, {{Index("offset_ch1"), 0, 5}}), "");
    EXPECT_NE(UnreachableLine(module, {{Index("station"), 0, 5}}), "");
    EXPECT_EQ(UnreachableLine(module, {{Index("baud_rate"), 8, 5}}), "");

    // What the user must insist on: a line out of reach, or a value outside
    // the range this tool writes (a profile saved from an odd module).
    constexpr int kModelK = 2;
    // An empty text means no force is needed. Offsets count in tenths, so 127 is 12.7 and still in
    // range. The module's own station 0 raises no objection either, since only values being
    // changed are judged.
    EXPECT_EQ(ForcedOnly(module, {{Index("baud_rate"), 8, 5}, {Index("offset_ch6"), 0, 127}}, kModelK), "");
    EXPECT_NE(ForcedOnly(module, {{Index("station"), 0, 5}}, kModelK), "");
    // Read as a signed 16-bit number 0xF800 is -2048, in tenths -204.8. The change to rate row 5
    // in this and the next two lists leaves a line that can be opened, so the text must come from
    // the second change.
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
    // Listen before Start: the fake module answers within the call, so Finished has already been
    // raised when Start returns. A listener added afterwards would hear nothing.
    readout.Finished.Listen([&] { ++finished; });
    readout.Start();
    ASSERT_EQ(finished, 1);
    ASSERT_TRUE(readout.Ok());
    EXPECT_EQ(readout.State().hardwareId, 4660);
    for (size_t i = 0; i < Settings().size(); ++i)
        EXPECT_EQ(readout.State().values[i], m.Reg(Settings()[i].address)) << Settings()[i].key;
    // Reading alone must leave the module untouched. It also means the addresses checked further
    // down come from the Apply run only.
    EXPECT_TRUE(m.WrittenAddresses().empty());

    Values profile;
    profile[Index("offset_ch2")] = 5;
    profile[Index("station")] = 9;
    // Diff works on the values just read, so the run holds two rows: offset_ch2 at index 0 and
    // station at index 1. RowDone reports these row indices, not setting indices.
    Apply apply(m.Queue(), 1, Diff(readout.State().values, profile));
    std::vector<int> ended;
    apply.RowDone.Listen([&](int i) { ended.push_back(i); });
    apply.Start();
    EXPECT_EQ(ended, (std::vector<int>{0, 1}));
    EXPECT_TRUE(apply.AllTaken());
    EXPECT_TRUE(apply.LineChanged());
    // Channel 2 lies one register after channel 1. The station comes last, and its read-back still
    // succeeds through an Apply addressing station 1, because the register is stored at once but
    // takes effect after a restart.
    EXPECT_EQ(m.WrittenAddresses(), (std::vector<uint16_t>{reg::kOffset1 + 1, reg::kStationAddress}));
    EXPECT_EQ(m.Reg(reg::kStationAddress), 9);
    EXPECT_EQ(apply.Rows()[0].readBack, 5);
}

TEST(Apply, ARefusedWriteIsNotTakenAndTheRestGoOnButSilenceEndsTheRun) {
    FakeModule m;
    // The refusal covers a single register, the first to be written, so the two rows after it show
    // whether the run carries on past an exception answer.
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
        // Offsets and backlight are not part of the line, so there is no new line to follow after
        // this run, whatever became of its rows.
        EXPECT_FALSE(apply.LineChanged());
    }
    // A write with no answer may or may not have been made; nothing more goes.
    m.module.RefuseNone();
    m.silent = true;
    // Cleared so that the count below covers this run alone. It must be exactly one: the
    // unanswered write, with no read-back and no second row after it.
    m.requests.clear();
    Apply apply(m.Queue(), 1, Diff(module, profile));
    apply.Start();
    EXPECT_EQ(apply.Rows()[0].outcome, Outcome::Unknown);
    EXPECT_EQ(apply.Rows()[1].outcome, Outcome::Waiting);
    EXPECT_EQ(m.requests.size(), 1u);

    // An echo that is not the write's is an answer all the same: what the
    // module holds is read back, and the run goes on.
    m.silent = false;
    m.requests.clear();
    const commission::Submit queue = m.Queue();
    // Wraps the fake's queue and marks each successful answer to a write as a wrong echo, after
    // the module has already stored the value. Reads pass unchanged, so the read-back can show
    // what the register holds.
    const commission::Submit garbled = [queue](const engine::Request& r, engine::RequestEngine::Done done) {
        queue(r, [r, done](engine::Reply reply) {
            if (r.function != engine::kReadHolding && reply.Ok())
                reply.failure = engine::Failure::WrongEcho;
            done(reply);
        });
    };
    Apply echoed(garbled, 1, Diff(module, profile));
    echoed.Start();
    for (const auto& row : echoed.Rows()) {
        EXPECT_EQ(row.outcome, Outcome::Taken);
        EXPECT_TRUE(row.answered);
    }
    // Three writes and three read-backs: the bad echo neither skips the check of a row nor causes
    // a write to be repeated.
    EXPECT_EQ(m.requests.size(), 6u);
}

TEST(Apply, ACancelledRunEndsAfterTheRequestOnItsWay) {
    // Answers wait in a queue, so the cancel comes between two requests.
    std::vector<std::pair<engine::Request, engine::RequestEngine::Done>> queued;
    Submit queue = [&](const engine::Request& r, engine::RequestEngine::Done done) { queued.push_back({r, done}); };
    const auto answer = [&] {
        auto [r, done] = queued.front();
        // The request and its callback were copied out above and are removed before the callback
        // runs, because that callback may push the next request onto this same vector.
        queued.erase(queued.begin());
        engine::Reply reply;
        reply.failure = engine::Failure::None;
        // A read without values is answered with 3, the value both offsets are to get, so the
        // read-back agrees with the write. A write gets its own values back as the echo.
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
    // The first row is now written but not yet verified. Cancel must let its read-back finish, so
    // the row ends as Taken and not in doubt, and must keep the second write from being queued.
    apply.Cancel();
    answer();  // its read-back
    EXPECT_TRUE(finished);
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(apply.Rows()[0].outcome, Outcome::Taken);
    EXPECT_EQ(apply.Rows()[1].outcome, Outcome::Waiting);
}

// ---- following a module to its new line ----

struct FollowRig {
    // Order matters: the timer is built on vt, and follow refers to the timer, the module and the
    // strings through its callbacks, so it is declared after them and destroyed first.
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
            // The callback's answer is the reason the port could not be reopened; an empty string,
            // the default, means it is open.
            return refuseReopen;
        });
        follow->Finished.Listen([this] { finished = true; });
    }
    void Run(uint16_t id) {
        follow->Start(1, reg::kRestartCode, LineSettings{19200, 0, 0, 5}, id);
        // Each round advances virtual time by one retry interval. The limit of 100 turns a follow
        // that never ends into a failed expectation instead of a hang.
        for (int i = 0; i < 100 && !finished; ++i)
            vt.Advance(Follow::kRetryMs);
    }
};

TEST(Follow, RestartsReopensAndKnowsTheModuleByItsHardwareId) {
    FollowRig rig;
    rig.m.silent = true;  // restarting, and not yet back
    rig.follow->Start(1, reg::kRestartCode, LineSettings{19200, 0, 0, 5}, 4660);
    // The line is reopened although the restart request got no answer: a module that restarts may
    // well stay silent, so silence here is not a failure, unlike an exception answer.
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
        // A module that refuses to restart is still at its old line, so the port must not have
        // been moved away from it.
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
        // One restart request at the old line, then kAttempts tries to read the module at the new
        // one.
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
    // The three runs share one module and go from refused to cancelled to forced, so the checks
    // for no writes are made before the only run that may write.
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
    // Both differences are listed, yet the harmless backlight change is not written either: a
    // refusal covers the whole run. Nor does it leave a record.
    EXPECT_EQ(refused->Changes().size(), 2u);
    EXPECT_TRUE(refused->Record().isEmpty());
    EXPECT_TRUE(m.WrittenAddresses().empty());

    // Cancel before Start has to be remembered, and it outweighs force.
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
    // The profile still holds the out-of-range offset, but the module now has the same value. With
    // no change left to judge, the run needs no force.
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
    // Cancels from inside the run's own event, while Start is still on the stack. Finished must
    // nevertheless be raised exactly once, and without virtual time moving on.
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
    // The profile names only the station; 9600 8N1 comes from the settings read from the module.
    EXPECT_EQ(run.Record().value("line_after").toString().toStdString(),
              "interrupted while following the module to 9600 8N1, station 5");
}

}  // namespace
