// What the line and the limits say: alarm crossings and their dead band,
// the module's answers and sensor errors as changes, the line's figures and
// the module's own answer times.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/support/fakes.h"
#include "tests/watch/samples.h"
#include "watch/alarms.h"
#include "watch/health.h"
#include "watch/linestats.h"

namespace {

using namespace watch;

TEST(Alarms, OneEventPerCrossing) {
    Alarms alarms;
    alarms.SetLimits(0, {int16_t{0}, int16_t{500}});
    const int16_t values[] = {100, 600, 700, kSensorError, 650, kMissed, 400, 500, -1, -5, 501};
    std::vector<std::pair<Zone, Zone>> seen;
    std::vector<bool> alarmed;
    for (size_t i = 0; i < std::size(values); ++i) {
        for (const auto& c : alarms.Update(At(static_cast<int64_t>(i), {values[i]}))) {
            EXPECT_EQ(c.channel, 0);
            EXPECT_EQ(c.tenths, values[i]);
            EXPECT_EQ(c.timeMs, static_cast<int64_t>(i));
            seen.push_back({c.from, c.to});
        }
        alarmed.push_back(alarms.InAlarm(0));
    }
    const std::vector<std::pair<Zone, Zone>> expected = {
        {Zone::Normal, Zone::High}, {Zone::High, Zone::Normal}, {Zone::Normal, Zone::Low}, {Zone::Low, Zone::High}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(alarmed, (std::vector<bool>{false, true, true, true, true, true, false, false, true, true, true}));
    // A channel without limits never alarms.
    EXPECT_FALSE(alarms.InAlarm(1));
}

// Readings that hover at a limit: with a band an alarm ends only once the
// reading is back inside by the band; without one, at every dip.
TEST(Alarms, ADeadBandKeepsAHoveringReadingFromFiringAgain) {
    const struct {
        const char* name;
        int16_t band;
        std::vector<int16_t> readings;
        std::vector<std::pair<Zone, Zone>> crossings;
    } cases[] = {
        {"no band: every dip clears",
         0,
         {300, 301, 300, 301, 299, 301},
         {{Zone::Normal, Zone::High},
          {Zone::High, Zone::Normal},
          {Zone::Normal, Zone::High},
          {Zone::High, Zone::Normal},
          {Zone::Normal, Zone::High}}},
        {"above the high limit clears at high - band",
         2,
         {300, 301, 300, 299, 301, 298, 301},
         {{Zone::Normal, Zone::High}, {Zone::High, Zone::Normal}, {Zone::Normal, Zone::High}}},
        {"below the low limit clears at low + band",
         2,
         {100, 99, 100, 101, 99, 102},
         {{Zone::Normal, Zone::Low}, {Zone::Low, Zone::Normal}}},
        {"from high straight to low",
         5,
         {301, 99, 104, 105},
         {{Zone::Normal, Zone::High}, {Zone::High, Zone::Low}, {Zone::Low, Zone::Normal}}},
        {"missed answers and sensor errors move nothing",
         2,
         {301, kMissed, kSensorError, 299, 298},
         {{Zone::Normal, Zone::High}, {Zone::High, Zone::Normal}}},
    };
    for (const auto& c : cases) {
        Alarms alarms;
        alarms.SetDeadBand(c.band);
        alarms.SetLimits(0, {int16_t{100}, int16_t{300}});
        std::vector<std::pair<Zone, Zone>> seen;
        for (size_t i = 0; i < c.readings.size(); ++i) {
            for (const auto& crossing : alarms.Update(At(static_cast<int64_t>(i), {c.readings[i]})))
                seen.push_back({crossing.from, crossing.to});
        }
        EXPECT_EQ(seen, c.crossings) << c.name;
    }
    EXPECT_EQ(Alarms().DeadBand(), 2);  // 0.2 degrees unless set
}

// The line's state changes once when the module stops answering and once
// when it answers again, however many polls lie between; a sensor error
// starts and ends once per channel; a read dropped by its owner says nothing.
TEST(Health, OneChangePerChangeNotPerPoll) {
    using engine::Failure;
    const ReadEnd ok, silent{Failure::NoAnswer, 0}, lost{Failure::PortLost, 0}, closed{Failure::PortClosed, 0},
        dropped{Failure::Cancelled, 0}, refused{Failure::Exception, 4};
    const Sample missed = At(0, {});
    const auto Line = [](Failure failure) { return "line " + std::to_string(static_cast<int>(failure)); };
    const struct {
        Sample sample;
        ReadEnd temperatures, module;
        std::vector<std::string> changes;  // "line <failure>", "CHn error", "CHn back <tenths>"
        Failure ch1Read;
        bool ch5Error;
    } steps[] = {
        {At(0, {200, 0, 0, 0, kSensorError, 0, 0, 0, 250}), ok, ok, {"CH5 error"}, Failure::None, true},
        {At(0, {201, 0, 0, 0, kSensorError, 0, 0, 0, 250}), ok, ok, {}, Failure::None, true},
        {missed, silent, silent, {Line(Failure::NoAnswer)}, Failure::NoAnswer, true},
        {missed, silent, silent, {}, Failure::NoAnswer, true},
        {missed, dropped, ok, {}, Failure::NoAnswer, true},  // dropped: CH1 stands as it stood
        {missed, lost, ok, {Line(Failure::PortLost)}, Failure::PortLost, true},
        {missed, lost, lost, {}, Failure::PortLost, true},
        {missed, closed, closed, {}, Failure::PortLost, true},  // its owner closed the lost port
        // The module temperature's read alone fails: the module answers.
        {At(0, {202, 0, 0, 0, 230, 0, 0, 0, kMissed}),
         ok,
         refused,
         {Line(Failure::None), "CH5 back 230"},
         Failure::None,
         false},
        {missed, refused, ok, {Line(Failure::Exception)}, Failure::Exception, false},
        // Values missing with no failure told count as not answered.
        {missed, ok, ok, {Line(Failure::NoAnswer)}, Failure::NoAnswer, false},
        {At(0, {kMissed, 210}), ok, ok, {Line(Failure::None)}, Failure::NoAnswer, false},
    };
    Health health;
    EXPECT_FALSE(health.Heard(0));
    int step = 0;
    for (const auto& s : steps) {
        std::vector<std::string> changes;
        for (const auto& c : health.Update(s.sample, s.temperatures, s.module)) {
            if (c.channel == HealthChange::kLine)
                changes.push_back("line " + std::to_string(static_cast<int>(c.line.failure)));
            else if (c.sensorError)
                changes.push_back("CH" + std::to_string(c.channel + 1) + " error");
            else
                changes.push_back("CH" + std::to_string(c.channel + 1) + " back " + std::to_string(c.tenths));
        }
        EXPECT_EQ(changes, s.changes) << "step " << step;
        EXPECT_TRUE(health.Heard(0));
        EXPECT_EQ(health.ReadOf(0).failure, s.ch1Read) << "step " << step;
        EXPECT_EQ(health.SensorError(4), s.ch5Error) << "step " << step;
        ++step;
    }
    // The module temperature's read failed alone, with its exception code.
    Health partial;
    partial.Update(At(0, {200, 0, 0, 0, 0, 0, 0, 0, kMissed}), ok, refused);
    EXPECT_TRUE(partial.ReadOf(0).Ok());
    EXPECT_EQ(partial.ReadOf(kModuleChannel), refused);
}

TEST(LineStats, CountsEachOutcomeAndTakesPercentilesOfAnswers) {
    LineStats stats;
    engine::Reply ok;
    ok.failure = engine::Failure::None;
    for (int ms = 1; ms <= 100; ++ms) {
        stats.Sent();
        stats.Replied(ok, ms);
    }
    const struct {
        engine::Failure failure;
    } failures[] = {{engine::Failure::NoAnswer},  {engine::Failure::NoAnswer},          {engine::Failure::BadCrc},
                    {engine::Failure::Exception}, {engine::Failure::UnexpectedStation}, {engine::Failure::Cancelled},
                    {engine::Failure::PortClosed}};
    for (const auto& f : failures) {
        engine::Reply r;
        r.failure = f.failure;
        stats.Replied(r, 5000);
    }
    const LineFigures f = stats.Figures();
    EXPECT_EQ(f.requests, 100u);
    EXPECT_EQ(f.answers, 100u);
    EXPECT_EQ(f.timeouts, 2u);
    EXPECT_EQ(f.crcErrors, 1u);
    EXPECT_EQ(f.exceptions, 1u);
    EXPECT_EQ(f.others, 1u);
    EXPECT_EQ(f.medianMs, 50);
    EXPECT_EQ(f.p95Ms, 95);
    EXPECT_EQ(f.resolutionMs, 0);
    stats.Clear();
    EXPECT_FALSE(stats.Figures().medianMs.has_value());

    // The module's own time, as its framing timed it, wins over the time
    // from the request's write to its reply; the coarsest resolution shows.
    for (const auto& [own, resolution] : {std::pair{12, 50}, std::pair{14, 1}, std::pair{16, 1}}) {
        ok.answerTime = engine::AnswerTime{own, resolution};
        stats.Replied(ok, 450);
    }
    EXPECT_EQ(stats.Figures().medianMs, 14);
    EXPECT_EQ(stats.Figures().resolutionMs, 50);
}

// A framing the test answers by hand.
struct HandFraming : engine::Framing {
    engine::Failure Transmit(const ByteArray& frame) override {
        if (refuse != engine::Failure::None)
            return refuse;
        written.push_back(frame);
        return engine::Failure::None;
    }
    engine::Failure refuse = engine::Failure::None;
    void StopWaiting() override {}
    std::vector<ByteArray> written;
};

ByteArray AnswerTo(const engine::Request& r, std::vector<uint16_t> registers) {
    ByteArray a = {r.station, r.function, static_cast<uint8_t>(registers.size() * 2)};
    for (const uint16_t v : registers) {
        a.push_back(static_cast<uint8_t>(v >> 8));
        a.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    rtu::AppendCrc(a);
    return a;
}

TEST(LineCounter, TimesAnswersFromTheirFrameOnTheLine) {
    VirtualTime vt;
    VirtualClock clock(vt, 4294967000u);  // the tick counter wraps during the test
    HandFraming framing;
    engine::RequestEngine engine(framing);
    LineStats stats;
    LineCounter counter(engine, clock, stats);
    const auto request = TemperaturesRead(1);
    engine.Submit(request, {});
    vt.now += 40;
    framing.FrameEnded(AnswerTo(request, std::vector<uint16_t>(8, 250)));
    engine.Submit(request, {});
    vt.now += 1000;
    framing.Failed(engine::Failure::NoAnswer);
    // An unplugged adapter refuses what follows: nothing goes on the line.
    framing.refuse = engine::Failure::PortLost;
    engine.Submit(request, {});
    engine.Submit(request, {});
    const LineFigures f = stats.Figures();
    EXPECT_EQ(f.requests, 2u);
    EXPECT_EQ(f.answers, 1u);
    EXPECT_EQ(f.timeouts, 1u);
    EXPECT_EQ(f.others, 0u);
    EXPECT_EQ(f.medianMs, 40);
}

// Under a decimal-comma locale and a zone east of UTC, and one west of it.

}  // namespace
