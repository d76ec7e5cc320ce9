// The choices behind a bus's line, on virtual time: which job goes next,
// how offline stations are probed, what a reply says of its station, which
// readings are published and which forwarded reads are answered from the
// last poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <vector>

#include "gateway/arbiter.h"
#include "gateway/availability.h"
#include "gateway/forwardcache.h"
#include "gateway/publishpolicy.h"
#include "gateway/schedule.h"
#include "module/registers.h"

namespace gateway {
namespace {

using Kind = Arbiter::Kind;

// Runs the arbiter against a line on which every job of a kind takes the
// same time, keeping writes always queued for floodStation (a flood), or
// with a client that sends its next write or forwarded request only a
// millisecond after the answer to its last (so that none of its requests
// waits when the arbiter chooses), and counting what went out.
struct Line {
    // A write costs as much line time as fifteen polls (600 against 40 ms), so sharing by number
    // of jobs and sharing by time held give clearly different results.
    std::map<Kind, int> costMs = {{Kind::Poll, 40}, {Kind::Write, 600}, {Kind::Forward, 40}};
    // Virtual time each kind has held the line. A kind gets its entry when its first job runs, so
    // at() on a kind that never went out throws.
    std::map<Kind, int64_t> spentMs;
    std::vector<int> polls;  // per station
    int64_t nowMs = 0;
    // The kind of request the patient client sends; without a value there is no such client and
    // its branches in Run are skipped.
    std::optional<Kind> oneAtATime;

    // Moves the virtual clock a whole job at a time: offer requests, ask Next, charge the job's
    // cost, call Finished. The poll counts start again from zero here, but nowMs and spentMs carry
    // on, so each measurement needs a fresh Line. A job begun just before untilMs may end after
    // it.
    void Run(Arbiter& arbiter, int stations, int64_t untilMs, int floodStation = -1) {
        polls.assign(static_cast<size_t>(stations), 0);
        uint64_t ticket = 1;
        int64_t clientSendsMs = 0;  // the client's next request, once its last is answered
        bool clientWaits = false;
        while (nowMs < untilMs) {
            // Tops the station's queue up before each choice, stopping at the first verdict other
            // than Queued. The loop ends only because the arbiter limits how many writes a station
            // may hold.
            if (floodStation >= 0)
                while (arbiter.AddWrite(floodStation, ticket++, nowMs) == Arbiter::Verdict::Queued) {
                }
            // The client has at most one request outstanding: clientWaits is set when it is sent
            // and cleared when a job of its kind finishes. Its requests all go to station 0, whose
            // earlier write is finished by then, so a new one must be Queued.
            if (oneAtATime && !clientWaits && nowMs >= clientSendsMs) {
                if (*oneAtATime == Kind::Write)
                    EXPECT_EQ(arbiter.AddWrite(0, ticket++, nowMs), Arbiter::Verdict::Queued);
                else
                    arbiter.AddForward(0, ticket++);
                clientWaits = true;
            }
            int64_t waitMs = 0;
            const auto job = arbiter.Next(nowMs, waitMs);
            // Nothing may go now, so the clock jumps by the wait the arbiter gave, and by at least
            // 1 ms so that the loop cannot stand still.
            if (!job) {
                int64_t stepMs = waitMs > 0 ? waitMs : 1;
                // The jump is cut short at the moment the client sends. If the arbiter says 500 ms
                // but the client sends in 1 ms, the step is 1 ms; otherwise the request would
                // reach the arbiter late.
                if (oneAtATime && !clientWaits)
                    stepMs = std::max<int64_t>(1, std::min(stepMs, clientSendsMs - nowMs));
                nowMs += stepMs;
                continue;
            }
            if (job->kind == Kind::Poll)
                ++polls[static_cast<size_t>(job->station)];
            // The clock moves on before Finished is called, so the span the arbiter sees between
            // Next and Finished is the job's cost.
            nowMs += costMs[job->kind];
            spentMs[job->kind] += costMs[job->kind];
            arbiter.Finished(nowMs);
            // The next request comes 1 ms after this answer, while the loop asks Next again at
            // once with the clock still at nowMs. That choice is therefore made with nothing of
            // the client's waiting.
            if (oneAtATime && job->kind == *oneAtATime) {
                clientWaits = false;
                clientSendsMs = nowMs + 1;
            }
        }
    }
};

TEST(Arbiter, AFloodOfSlowWritesGetsNoMoreThanAboutHalfTheLine) {
    // An interval of 0 makes the stations due again at once, so polling wants the whole line and
    // any share given to writes is taken from it.
    Arbiter arbiter(8, 0);
    Line line;
    line.Run(arbiter, 8, 60000, 3);
    const double polls = static_cast<double>(line.spentMs[Kind::Poll]);
    const double writes = static_cast<double>(line.spentMs[Kind::Write]);
    // In 60 s an even split would be about 50 writes of 600 ms and 750 polls of 40 ms. The two
    // floors, 0.45 and 0.40, leave room for the coarse step of one write.
    EXPECT_GE(polls / (polls + writes), 0.45);
    EXPECT_GE(writes / (polls + writes), 0.40) << "the writes go on too";
    // The run may stop in the middle of a round, so stations may differ by one poll. Station 3,
    // the one being flooded, must neither gain nor lose turns by it.
    for (int n : line.polls)
        EXPECT_NEAR(n, line.polls[0], 1) << "every station keeps its turn";
}

// A client that waits for each answer before it asks again finds nothing
// of its own waiting whenever the arbiter chooses; the time its slow
// requests held the line while polls were due must still be paid back.
TEST(Arbiter, ASlowClientAskingOneAtATimeSlowsThePollingAtMostTwofold) {
    // Builds a new arbiter and Line for each client, so no time owed or spent leaks from one run
    // into the next. Calling it with nullopt gives the polling rate the others are measured
    // against.
    const auto run = [](std::optional<Kind> client) {
        Arbiter arbiter(8, 1000);
        Line line;
        // Eight polls of 40 ms need 320 ms of each 1000 ms interval, so the polling fits easily
        // when alone. A single client request takes as long as a whole interval.
        line.costMs = {{Kind::Poll, 40}, {Kind::Write, 1000}, {Kind::Forward, 1000}};
        line.oneAtATime = client;
        line.Run(arbiter, 8, 120000);
        return line;
    };
    const Line alone = run(std::nullopt);
    for (const Kind client : {Kind::Forward, Kind::Write}) {
        SCOPED_TRACE(client == Kind::Forward ? "forwards" : "writes");
        const Line line = run(client);
        int polls = 0;
        for (size_t s = 0; s < line.polls.size(); ++s) {
            polls += line.polls[s];
            EXPECT_NEAR(line.polls[s], line.polls[0], 1) << "every station keeps its turn";
        }
        // Doubling the slowed count avoids the rounding of an integer division. Alone, 120 rounds
        // of 8 stations make about 960 polls, so about 480 must remain.
        EXPECT_GE(2 * polls, std::accumulate(alone.polls.begin(), alone.polls.end(), 0))
            << "the polling is slowed at most twofold";
        EXPECT_GE(line.spentMs.at(client), 50000) << "the client is served too";
    }
}

TEST(Arbiter, WritesAndForwardsTakeTurnsAndGoAtOnceWhenNoPollIsDue) {
    Arbiter arbiter(2, 10000);
    int64_t waitMs = 0;
    // Two stations are due at time 0. Their polls are taken first so that the later choices are
    // between writes and forwards alone.
    ASSERT_EQ(arbiter.Next(0, waitMs)->kind, Kind::Poll);
    arbiter.Finished(40);
    ASSERT_EQ(arbiter.Next(40, waitMs)->kind, Kind::Poll);
    arbiter.Finished(80);
    EXPECT_FALSE(arbiter.Next(80, waitMs));
    // The interval runs from a poll's start, not its end: station 0 was polled at 0 and is due at
    // 10000, which is 9920 ms from 80. Counted from its end at 40, the wait would be 9960.
    EXPECT_EQ(waitMs, 9920);
    ASSERT_EQ(arbiter.AddWrite(0, 1, 80), Arbiter::Verdict::Queued);
    ASSERT_EQ(arbiter.AddWrite(1, 2, 80), Arbiter::Verdict::Queued);
    arbiter.AddForward(1, 3);
    arbiter.AddForward(0, 4);
    std::vector<uint64_t> order;
    for (int64_t now = 80; now < 200; now += 20) {
        const auto job = arbiter.Next(now, waitMs);
        if (!job)
            break;
        // Until Finished is called the line is taken, so a second Next gives nothing although
        // other requests wait.
        EXPECT_FALSE(arbiter.Next(now, waitMs)) << "one job at a time";
        order.push_back(job->ticket);
        arbiter.Finished(now + 20);
    }
    // The kinds alternate, beginning with a write, and within a kind the earlier request goes
    // first: write 1, forward 3, write 2, forward 4. The fifth Next finds nothing and ends the
    // loop.
    EXPECT_EQ(order, (std::vector<uint64_t>{1, 3, 2, 4}));
}

TEST(Arbiter, AStationHoldsAFewSetsAndRefusesMoreAsBusy) {
    Arbiter arbiter(2, 10000);
    for (uint64_t t = 1; t <= Arbiter::kPendingSets; ++t)
        EXPECT_EQ(arbiter.AddWrite(0, t, 0), Arbiter::Verdict::Queued);
    EXPECT_EQ(arbiter.AddWrite(0, 99, 0), Arbiter::Verdict::Busy);
    EXPECT_EQ(arbiter.AddWrite(1, 100, 0), Arbiter::Verdict::Queued) << "another station is not held up";
    int64_t waitMs = 0;
    while (true) {  // the polls due first, then the writes
        // The time stays at 0 and the interval is 10000, so each station's poll is due once and
        // the loop soon reaches a write.
        const auto job = arbiter.Next(0, waitMs);
        ASSERT_TRUE(job);
        arbiter.Finished(0);
        if (job->kind == Kind::Write)
            break;
    }
    EXPECT_EQ(arbiter.AddWrite(0, 101, 0), Arbiter::Verdict::Queued) << "a finished set makes room";
    EXPECT_EQ(arbiter.AddWrite(0, 102, 0), Arbiter::Verdict::Busy);
    // Station 0 is full again after ticket 101, and station 1 still holds ticket 100, hence
    // kPendingSets + 1 dropped.
    const auto dropped = arbiter.DropWaiting();
    EXPECT_EQ(dropped.size(), static_cast<size_t>(Arbiter::kPendingSets) + 1);
    EXPECT_EQ(arbiter.AddWrite(0, 103, 0), Arbiter::Verdict::Queued) << "dropped sets free their places";
}

TEST(Arbiter, AnOfflineStationTakesOneSetAsItsProbeAndRefusesTheRest) {
    Arbiter arbiter(2, 500);
    int64_t waitMs = 0;
    for (int station = 0; station < 2; ++station) {
        ASSERT_EQ(arbiter.Next(0, waitMs)->station, station);
        arbiter.Finished(0);
    }
    arbiter.SetOnline(0, false);  // its first probe is due at 1000
    EXPECT_EQ(arbiter.AddWrite(0, 1, 100), Arbiter::Verdict::Queued) << "it may be back: tried at once";
    EXPECT_EQ(arbiter.AddWrite(0, 2, 100), Arbiter::Verdict::Offline);
    // Any poll that is due is finished on the way until the waiting write comes out.
    auto job = arbiter.Next(100, waitMs);
    while (job && job->kind != Kind::Write) {
        arbiter.Finished(100);
        job = arbiter.Next(100, waitMs);
    }
    ASSERT_TRUE(job);
    // Finished carries no result, so it does not bring the station back; that takes SetOnline. The
    // one try is used up, and the next set is refused.
    arbiter.Finished(400);  // no answer: still offline
    EXPECT_EQ(arbiter.AddWrite(0, 3, 400), Arbiter::Verdict::Offline);
    // The scheduled probe goes out; after it, one more set may try.
    for (int64_t now = 400; now <= 1000; now += 50) {
        // Station 1 is still online and is polled in the same loop, so a job here need not be
        // station 0's probe.
        job = arbiter.Next(now, waitMs);
        if (job)
            arbiter.Finished(now);
    }
    EXPECT_EQ(arbiter.AddWrite(0, 4, 1000), Arbiter::Verdict::Queued);
    EXPECT_EQ(arbiter.AddWrite(0, 5, 1000), Arbiter::Verdict::Offline);
    // Ticket 4 is still waiting, yet ticket 6 is accepted: the limit of one set ends with the
    // offline state.
    arbiter.SetOnline(0, true);
    EXPECT_EQ(arbiter.AddWrite(0, 6, 1000), Arbiter::Verdict::Queued) << "back online: sets go as usual";
}

// When an offline station's probes go out, from the poll at which it went
// offline at time 0.
std::vector<int64_t> Probes(int intervalMs, int64_t untilMs) {
    // Began comes before SetOffline so that the first pause is counted from the poll at time 0.
    PollSchedule schedule(1, intervalMs);
    schedule.Began(0, 0);
    schedule.SetOffline(0, true);
    std::vector<int64_t> probes;
    int64_t waitMs = 0;
    // Steps of 1 ms record the exact millisecond at which a probe becomes due.
    for (int64_t now = 1; now <= untilMs; now += 1) {
        // Tests whether there is a station at all, not its number, so station 0 counts. Without
        // the Began below it would stay due and be recorded again every millisecond.
        if (schedule.Next(now, waitMs)) {
            probes.push_back(now);
            schedule.Began(0, now);
        }
    }
    return probes;
}

TEST(PollSchedule, AnOfflineStationIsProbedWithAPauseThatDoublesUpToAMinute) {
    // The pauses are 1, 2, 4, 8, 16 and 32 s, then 60 s instead of 64. With an interval of 5 s
    // they begin at 5 s; with 90 s the first is the interval itself and the later ones are 60 s.
    EXPECT_EQ(Probes(0, 200000), (std::vector<int64_t>{1000, 3000, 7000, 15000, 31000, 63000, 123000, 183000}));
    EXPECT_EQ(Probes(5000, 100000), (std::vector<int64_t>{5000, 15000, 35000, 75000}));
    EXPECT_EQ(Probes(90000, 300000), (std::vector<int64_t>{90000, 150000, 210000, 270000}))
        << "never longer apart than a minute, nor than its interval would have been";
}

TEST(PollSchedule, AStationBackOnlineIsPolledAtItsIntervalWithoutCatchingUp) {
    PollSchedule schedule(2, 1000);
    int64_t waitMs = 0;
    schedule.Began(0, 0);
    schedule.SetOffline(0, true);
    schedule.Began(1, 0);
    // The probe at 1000 is answered: next poll one interval after it.
    ASSERT_EQ(schedule.Next(1000, waitMs), 0);
    // The answered probe counts as a poll begun at 1000, so the station is next due at 2000.
    schedule.Began(0, 1000);
    schedule.SetOffline(0, false);
    schedule.Began(1, 1000);
    std::vector<int> polls(2, 0);
    for (int64_t now = 1001; now <= 10000; ++now) {
        // Takes everything due in this millisecond; Began moves the station's due time on, which
        // lets the loop end.
        while (const auto next = schedule.Next(now, waitMs)) {
            ++polls[static_cast<size_t>(*next)];
            schedule.Began(*next, now);
        }
    }
    // Polls at 2000, 3000 and so on up to 10000 make nine for each station, with none added for
    // the time spent offline.
    EXPECT_EQ(polls, (std::vector<int>{9, 9}));
    // A reopened port polls every station at once and starts the pauses again.
    schedule.SetOffline(1, true);
    schedule.AllDue(20000);
    EXPECT_TRUE(schedule.Due(1, 20000));
    schedule.Began(1, 20000);
    // The pause after a reopening is the first, shortest one again: 1000 ms from the poll at
    // 20000.
    EXPECT_FALSE(schedule.Due(1, 20999));
    EXPECT_TRUE(schedule.Due(1, 21000));
}

TEST(Arbiter, DeadStationsDoNotSlowTheLiveOnes) {
    // Marks the first stations offline before the run; nothing in Line brings them back. A probe
    // costs the same 40 ms as a poll here, so what is tested is how seldom probes go out.
    const auto livePolls = [](int dead) {
        Arbiter arbiter(32, 0);
        Line line;
        for (int s = 0; s < dead; ++s)
            arbiter.SetOnline(s, false);
        line.Run(arbiter, 32, 120000);
        return line.polls;
    };
    const auto all = livePolls(0);
    const auto some = livePolls(8);
    // With an interval of 0, probes fall at 1, 3, 7, 15, 31 and 63 s and next at 123 s, after the
    // run's end. Eight leaves a little room, while a live station gets over ninety polls.
    for (int s = 0; s < 8; ++s)
        EXPECT_LE(some[static_cast<size_t>(s)], 8) << "a dead station is probed, not polled";
    for (int s = 8; s < 32; ++s)
        EXPECT_GE(some[static_cast<size_t>(s)], all[static_cast<size_t>(s)]) << s;
}

TEST(Availability, OnlyTheStationsOwnAnswerShowsItIsThere) {
    using engine::Failure;
    // An exception is still an answer from the station, though a refusal. Silence, damaged or
    // mismatched replies count as missed, and a failure of the port or a cancelled request says
    // nothing about the station.
    struct Case {
        Failure failure;
        Sign sign;
    } const cases[] = {
        {Failure::None, Sign::Answered},
        {Failure::Exception, Sign::Answered},
        {Failure::NoAnswer, Sign::Missed},
        {Failure::BadCrc, Sign::Missed},
        {Failure::UnexpectedStation, Sign::Missed},
        {Failure::UnexpectedFunction, Sign::Missed},
        {Failure::UnexpectedLength, Sign::Missed},
        {Failure::WrongEcho, Sign::Missed},
        {Failure::PortLost, Sign::Nothing},
        {Failure::PortClosed, Sign::Nothing},
        {Failure::Cancelled, Sign::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignOf(c.failure), c.sign) << static_cast<int>(c.failure);
}

// Fills the leading values, in tenths of a degree, and leaves the rest as a new Sample has them.
// Rows with a ninth value also set the module temperature.
watch::Sample Reading(std::vector<int16_t> tenths) {
    watch::Sample s;
    for (size_t i = 0; i < tenths.size(); ++i)
        s.tenths[i] = tenths[i];
    return s;
}

TEST(PublishPolicy, OnChangePublishesWhatMovedBeyondTheDeadbandOrTheHeartbeat) {
    BusConfig onChange;
    onChange.publishOnChange = true;
    // 500 thousandths of a degree are 5 of the sample's tenths, and a value must move by more than
    // that.
    onChange.deadbandMilli = 500;
    onChange.heartbeatS = 60;
    const watch::Sample base = Reading({200, 210, 220, 230, 240, 250, 260, 270});
    // The rows form one sequence, since each is compared with the last published reading. At 3000
    // the second value goes out as 216; 219 at 4000 is only 3 away and is held back, but 222 at
    // 5000 is 6 away and goes out. The heartbeat also runs from the last publication: 12000 +
    // 60000 is 72000, so 71999 is still too early.
    struct Step {
        int64_t ms;
        watch::Sample sample;
        uint16_t hardwareId;
        bool wanted;
        const char* why;
    } const steps[] = {
        {0, base, 1, true, "the first reading"},
        {1000, base, 1, false, "nothing moved"},
        {2000, Reading({205, 210, 220, 230, 240, 250, 260, 270}), 1, false, "0.5 is within the deadband"},
        {3000, Reading({204, 216, 220, 230, 240, 250, 260, 270}), 1, true, "0.6 is past it"},
        {4000, Reading({208, 219, 220, 230, 240, 250, 260, 270}), 1, false, "compared with the last published"},
        {5000, Reading({209, 222, 220, 230, 240, 250, 260, 270}), 1, true, "a drift adds up"},
        {6000, Reading({209, 222, watch::kSensorError, 230, 240, 250, 260, 270}), 1, true, "a sensor fails"},
        {7000, Reading({209, 222, watch::kSensorError, 230, 240, 250, 260, 270}), 1, false, "still failed"},
        {8000, Reading({209, 222, 220, 230, 240, 250, 260, 270}), 1, true, "and comes back"},
        {9000, Reading({209, 222, 220, 230, 240, 250, 260, 270}), 2, true, "another module"},
        {10000, Reading({209, 222, 220, 230, 240, 250, 260, 270, 250}), 2, true, "the module temperature is read"},
        {11000, Reading({209, 222, 220, 230, 240, 250, 260, 270, 255}), 2, false, "module within the deadband"},
        {12000, Reading({209, 222, 220, 230, 240, 250, 260, 270, 244}), 2, true, "module past it"},
        {71999, Reading({209, 222, 220, 230, 240, 250, 260, 270, 244}), 2, false, "within the heartbeat"},
        {72000, Reading({209, 222, 220, 230, 240, 250, 260, 270, 244}), 2, true, "the heartbeat"},
    };
    PublishPolicy policy(onChange);
    // A default configuration does not filter, so this one must want every row.
    PublishPolicy every(BusConfig{});
    for (const Step& s : steps) {
        EXPECT_EQ(policy.Wanted(s.sample, s.hardwareId, s.ms), s.wanted) << s.why;
        EXPECT_TRUE(every.Wanted(s.sample, s.hardwareId, s.ms)) << s.why;
    }
    policy.Forget();
    // The same reading went out 1 ms earlier, so neither the deadband nor the heartbeat would let
    // it through; it is wanted because Forget cleared what was remembered.
    EXPECT_TRUE(policy.Wanted(std::end(steps)[-1].sample, 2, 72001)) << "back from offline";
}

TEST(ForwardCache, ReadsWithinTheTemperaturesAreAnsweredFromARecentPoll) {
    const std::vector<uint16_t> temps = {200, 210, 220, 230, 240, 250, 0xF800, 270};
    const uint16_t t1 = reg::kTemperature1;
    // The age must be below the limit: 499 of 500 is answered, 500 is not, and a limit of 0 turns
    // the cache off even at age 0. The range must lie wholly within the eight temperatures, so t1
    // + 7 with two registers goes to the line, as does any write.
    struct Case {
        engine::Request request;
        int64_t ageMs;
        int cacheMs;
        std::vector<uint16_t> registers;  // empty: goes to the line
    } const cases[] = {
        {engine::Request::Read(4, t1, 8), 100, 500, temps},
        {engine::Request::Read(4, t1 + 6, 2), 499, 500, {0xF800, 270}},
        {engine::Request::Read(4, t1, 8), 500, 500, {}},
        {engine::Request::Read(4, t1, 8), 0, 0, {}},
        {engine::Request::Read(4, t1 + 7, 2), 100, 500, {}},
        {engine::Request::Read(4, t1 - 1, 2), 100, 500, {}},
        {engine::Request::Read(4, reg::kHardwareId, 1), 100, 500, {}},
        {engine::Request::Write(4, t1, {1}), 100, 500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.request.address) + "+" + std::to_string(c.request.count) + " age " +
                     std::to_string(c.ageMs));
        const auto reply = CachedTemperatures(c.request, temps, c.ageMs, c.cacheMs);
        ASSERT_EQ(reply.has_value(), !c.registers.empty());
        if (!reply)
            continue;
        EXPECT_EQ(reply->registers, c.registers);
        // Decodes the raw answer as if it had come from the line, so that its bytes and the
        // separate register list cannot disagree unnoticed.
        const engine::Reply checked = engine::CheckAnswer(c.request, reply->answer);
        EXPECT_TRUE(checked.Ok()) << "the answer is the one the module would give";
        EXPECT_EQ(checked.registers, c.registers);
    }
}

}  // namespace
}  // namespace gateway
