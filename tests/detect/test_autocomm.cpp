#include <gtest/gtest.h>

#include <memory>

#include "detect/cautocomm.h"
#include "detect/scanlog.h"
#include "tests/support/fakes.h"

namespace {

// One pass of the event loop on virtual time, and in it whatever handler a
// test gives: where the owner's own code (a window closing) would run.
struct HookedPump : EventPump {
    explicit HookedPump(VirtualTime& vt) : inner(vt) {}
    void DoEvents() override {
        ++passes;
        inner.DoEvents();
        if (duringPass)
            duringPass();
    }
    VirtualPump inner;
    int passes = 0;
    std::function<void()> duringPass;
};

struct Event {
    std::string what;
    int port, rate;
    uint64_t at;
    bool operator==(const Event& o) const { return what == o.what && port == o.port && rate == o.rate; }
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.what << " " << e.port << "@" << e.rate << " t=" << e.at;
}

struct ScanFixture : ::testing::Test {
    ScanFixture() : clock(vt), poll(vt), timer1(vt), pump(vt), comm(lib, clock) {
        comm.InitObject(poll);
        // The window listens to its response timer before any engine does.
        timer1.Tick.Listen([this] { timer1.SetEnabled(false); });
    }

    void Start(const ByteArray& probe = Framed("00 03 00 00 00 05")) { StartOn(timer1, probe); }
    void StartOn(Timer& timer, const ByteArray& probe = Framed("00 03 00 00 00 05")) {
        engine = std::make_unique<cAutoComm>(pump);
        engine->StartDetect = [this](int p, int r) { events.push_back({"start", p, r, vt.now}); };
        engine->EndDetect = [this](int p, int r, bool ok) { events.push_back({ok ? "ok" : "timeout", p, r, vt.now}); };
        engine->RecvData = [this](ByteArray& data, bool& isContinue) {
            events.push_back({"recv", engine->ComPort(), engine->Baudrate(), vt.now});
            received.push_back(data);
            isContinue = continueScan;
        };
        engine->AllOK = [this] {
            events.push_back({"allok", 0, 0, vt.now});
            engine.reset();  // the receiver may release the engine here
        };
        engine->InitComm(comm, timer, probe);
        engine->StartAutoDetect();
    }
    void RunToEnd() {
        for (int i = 0; i < 200 && engine; ++i)
            vt.Advance(100);
    }
    // A module on port that answers the probe at rate alone.
    void ModuleAt(int port, int rate) {
        lib.onWrite = [this, port, rate](int p, const ByteArray&) {
            if (p == port && lib.baud[p] == rate)
                lib.Deliver(p, Framed("00 03 0A 48 20 00 00 00 00 00 00 00 00"));
        };
    }

    VirtualTime vt;
    VirtualClock clock;
    FakeTimer poll, timer1;
    HookedPump pump;
    FakePComm lib;
    cComm comm;
    std::unique_ptr<cAutoComm> engine;
    std::vector<Event> events;
    std::vector<ByteArray> received;
    bool continueScan = false;
};

TEST(ScanWait, ReplyWaitByRate) {
    const struct {
        int rate, computed;
    } cases[] = {{300, 1200}, {600, 600}, {1200, 300}, {2400, 150}, {4800, 75}, {9600, 38}, {19200, 19}, {38400, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(cAutoComm::ReplyWaitMs(8, c.rate), c.computed) << c.rate;
}

TEST_F(ScanFixture, NoOpenablePort) {
    Start();
    RunToEnd();
    ASSERT_EQ(events.size(), 33u);
    for (int port = 1; port <= 16; ++port) {
        EXPECT_EQ(events[2 * (port - 1)], (Event{"start", port, 300, 0}));
        EXPECT_EQ(events[2 * (port - 1) + 1], (Event{"timeout", port, 300, 0}));
        EXPECT_EQ(events[2 * (port - 1)].at, 300u + 10u * (port - 1));
    }
    EXPECT_EQ(events.back().what, "allok");
    EXPECT_TRUE(lib.Writes().empty());
    EXPECT_FALSE(timer1.Enabled());
}

TEST_F(ScanFixture, APortThatNeverAnswers) {
    lib.openable = {2, 17};
    Start();
    RunToEnd();
    const int rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
    const uint64_t waits[] = {1200, 600, 300, 150, 100, 100, 100, 100};
    std::vector<Event> port2;
    for (const auto& e : events) {
        if (e.port == 2)
            port2.push_back(e);
    }
    ASSERT_EQ(port2.size(), 18u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(port2[2 * i], (Event{"start", 2, rates[i], 0}));
        EXPECT_EQ(port2[2 * i + 1], (Event{"timeout", 2, rates[i], 0}));
        EXPECT_EQ(port2[2 * i + 1].at - port2[2 * i].at, waits[i]) << rates[i];
    }
    EXPECT_EQ(port2[16], (Event{"start", 2, 56000, 0}));
    EXPECT_EQ(port2[17], (Event{"timeout", 2, 56000, 0}));
    EXPECT_EQ(lib.Writes().size(), 8u);
    EXPECT_EQ(lib.Writes()[0], "write 2 00 03 00 00 00 05 84 18");
    EXPECT_EQ(lib.Count("ioctl 2 15"), 0);  // 57600 and 115200 never tried
    EXPECT_EQ(lib.Count("open 17"), 0);     // nor ports past 16
    EXPECT_EQ(events.back().what, "allok");
}

// Whatever the rate, the answer is credited to the candidate that drew it,
// although the port object signals it only after the plain reply wait.
TEST_F(ScanFixture, TheAnsweringRateIsReported) {
    for (int rate : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400}) {
        events.clear();
        received.clear();
        lib.openable = {3};
        ModuleAt(3, rate);
        Start();
        RunToEnd();
        ASSERT_GE(events.size(), 3u) << rate;
        const Event recv = events[events.size() - 3];
        EXPECT_EQ(recv, (Event{"recv", 3, rate, 0})) << rate;
        EXPECT_EQ(events[events.size() - 2], (Event{"ok", 3, rate, 0})) << rate;
        EXPECT_EQ(events.back().what, "allok");
        for (size_t i = 0; i + 3 < events.size(); ++i)
            EXPECT_NE(events[i].what, "ok") << rate;
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], Framed("00 03 0A 48 20 00 00 00 00 00 00 00 00"));
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(timer1.Enabled());
    }
}

// An answer that pauses longer than the frame gap is signalled in two parts;
// what arrives while the engine waits to take it belongs to the same answer.
TEST_F(ScanFixture, ASplitAnswerIsReportedWhole) {
    const ByteArray answer = Framed("00 03 0A 48 20 00 00 00 00 00 00 00 00");
    const ByteArray head(answer.begin(), answer.begin() + 5);
    const ByteArray tail(answer.begin() + 5, answer.end());
    for (uint64_t pause : {210u, 290u}) {
        SCOPED_TRACE(pause);
        events.clear();
        received.clear();
        lib.openable = {3};
        FakeTimer rest(vt);
        rest.SetInterval(static_cast<int>(pause));
        rest.Tick.Listen([&] {
            rest.SetEnabled(false);
            lib.Deliver(3, tail);
        });
        lib.onWrite = [&](int p, const ByteArray&) {
            if (p == 3 && lib.baud[p] == 9600) {
                lib.Deliver(p, head);
                rest.SetEnabled(true);
            }
        };
        Start();
        RunToEnd();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events[events.size() - 3], (Event{"recv", 3, 9600, 0}));
        EXPECT_EQ(events[events.size() - 2], (Event{"ok", 3, 9600, 0}));
        EXPECT_EQ(events.back().what, "allok");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], answer);
        EXPECT_EQ(comm.DataLen(), 0);
        lib.onWrite = nullptr;
    }
}

TEST_F(ScanFixture, ContinueGoesOnWithTheNextRate) {
    lib.openable = {1};
    lib.onWrite = [this](int p, const ByteArray&) { lib.Deliver(p, Hex("AB CD")); };  // any bytes count
    continueScan = true;
    Start();
    vt.Advance(2000);
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], Hex("AB CD"));
    std::vector<Event> oks;
    for (const auto& e : events) {
        if (e.what == "ok")
            oks.push_back(e);
    }
    ASSERT_GE(oks.size(), 2u);
    EXPECT_EQ(oks[0], (Event{"ok", 1, 300, 0}));
    EXPECT_EQ(oks[1], (Event{"ok", 1, 600, 0}));
    const auto next = std::find(events.begin(), events.end(), Event{"start", 1, 600, 0});
    ASSERT_NE(next, events.end());
    EXPECT_EQ(next->at - oks[0].at, 10u);
    continueScan = false;
    RunToEnd();
}

TEST_F(ScanFixture, SignalsOutsideAnAwaitedProbeAreDropped) {
    // Bytes left from before the scan, and a signal while idle, credit nobody.
    lib.openable = {1};
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    lib.Deliver(1, Hex("11 22 33"));
    vt.Advance(60);  // read into the store, frame not yet ended
    engine = std::make_unique<cAutoComm>(pump);
    engine->InitComm(comm, timer1, Framed("00 03 00 00 00 05"));
    EXPECT_FALSE(comm.PortOpen());  // InitComm closes the owner's port
    vt.Advance(500);                // the pending frame is signalled now
    EXPECT_EQ(engine->DetectState(), 0);
    EXPECT_FALSE(timer1.Enabled());
    engine.reset();

    Start();
    RunToEnd();
    EXPECT_TRUE(received.empty());
    for (const auto& e : events)
        EXPECT_NE(e.what, "ok") << e;
}

TEST_F(ScanFixture, TheProbeIsCopied) {
    lib.openable = {1};
    ByteArray probe = Framed("00 03 00 00 00 05");
    Start(probe);
    probe[0] = 0x7F;
    vt.Advance(400);
    EXPECT_EQ(lib.Writes().at(0), "write 1 00 03 00 00 00 05 84 18");
    engine.reset();
}

TEST_F(ScanFixture, DestroyedInsideItsOwnEventPass) {
    lib.openable = {1};
    Start();
    // The owner goes away during the engine's pass of the event loop.
    int passes = 0;
    lib.onWrite = [&](int, const ByteArray&) { ++passes; };
    pump.duringPass = [&] {
        if (passes == 1)
            engine.reset();
    };
    vt.Advance(2000);
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(timer1.Enabled());
}

// The owner may destroy the engine between its ticks or from a handler that
// runs during any event-loop pass of a tick; the tick then leaves it alone
// (the sanitizer build catches any touch), the timer stays off and the scan
// goes no further.
TEST_F(ScanFixture, DestroyedByItsOwner) {
    const struct {
        const char* when;
        std::vector<int> openable;
        int pass;  // the pass of the event loop it goes in; 0: between ticks
        size_t writes;
    } cases[] = {
        {"between ticks, awaiting an answer", {1}, 0, 1},
        {"before the first port opens", {1}, 1, 0},
        {"after the probe went out", {1}, 2, 1},
        {"before the second rate's port opens", {1}, 3, 1},
        {"after the second rate's probe went out", {1}, 4, 2},
        {"while trying the fifth port, none opening", {}, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        comm.CloseComm();
        lib.calls.clear();
        lib.openable = c.openable;
        events.clear();
        pump.passes = 0;
        bool gone = false;
        pump.duringPass = [&] {
            if (pump.passes == c.pass) {
                engine.reset();
                gone = true;
            }
        };
        Start();
        if (c.pass == 0) {
            vt.Advance(400);  // port 1 at 300 baud awaits its answer
            ASSERT_EQ(engine->State(), ScanState::AwaitingAnswer);
            engine.reset();
            gone = true;
        } else {
            for (int i = 0; i < 100 && !gone; ++i)
                vt.Advance(100);
        }
        ASSERT_TRUE(gone);
        EXPECT_FALSE(timer1.Enabled());
        const size_t eventsWhenGone = events.size();
        const int opensWhenGone = lib.Count("open ");
        vt.Advance(5000);
        EXPECT_EQ(events.size(), eventsWhenGone);
        EXPECT_EQ(lib.Count("open "), opensWhenGone);
        EXPECT_EQ(lib.Writes().size(), c.writes);
        EXPECT_FALSE(timer1.Enabled());
        for (const auto& e : events)
            EXPECT_NE(e.what, "allok") << e;
    }
    pump.duringPass = nullptr;
}

// The engine must not depend on where it stands among the listeners of the
// timer it borrows, as long as the others leave the timer alone during a
// scan: the scan runs the same, to the millisecond, whichever hears a tick
// first.
TEST_F(ScanFixture, AnyPlaceAmongTheTimersListeners) {
    enum class Other { StopsTheTimer, IgnoresTicks };
    const struct {
        const char* order;
        Other other;
        bool engineFirst;
    } cases[] = {
        {"a listener that stops the timer, then the engine", Other::StopsTheTimer, false},
        {"a listener that ignores ticks, then the engine", Other::IgnoresTicks, false},
        {"the engine, then a listener that ignores ticks", Other::IgnoresTicks, true},
    };
    std::vector<std::string> reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        FakeTimer shared(vt);
        int heard = 0;
        const auto otherListener = [&] {
            ++heard;
            if (c.other == Other::StopsTheTimer)
                shared.SetEnabled(false);
        };
        events.clear();
        received.clear();
        lib.openable = {2, 3};
        ModuleAt(3, 9600);
        const uint64_t begun = vt.now;
        if (!c.engineFirst)
            shared.Tick.Listen(otherListener);
        StartOn(shared);
        if (c.engineFirst)
            shared.Tick.Listen(otherListener);
        for (int i = 0; i < 200 && engine; ++i)
            vt.Advance(100);
        const bool finished = !engine;
        engine.reset();  // before the timer it listens to goes
        ASSERT_TRUE(finished);
        EXPECT_GT(heard, 0);
        EXPECT_FALSE(shared.Enabled());
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events[events.size() - 3], (Event{"recv", 3, 9600, 0}));
        EXPECT_EQ(events[events.size() - 2], (Event{"ok", 3, 9600, 0}));
        EXPECT_EQ(events.back().what, "allok");
        ASSERT_EQ(received.size(), 1u);
        std::vector<std::string> timeline;
        for (const auto& e : events) {
            timeline.push_back(e.what + " " + std::to_string(e.port) + "@" + std::to_string(e.rate) + " +" +
                               std::to_string(e.at - begun));
        }
        if (reference.empty())
            reference = timeline;
        else
            EXPECT_EQ(timeline, reference);
    }
}

// ---- the probe and the progress lines ----

TEST(ScanLog, TheProbeReadsFiveRegistersFromZeroAtStationZero) {
    EXPECT_EQ(detect::ProbeFrame(), Framed("00 03 00 00 00 05"));
}

TEST(ScanLog, ProgressLines) {
    const struct {
        int port, rate;
        bool ok;
        const char *start, *end;
    } cases[] = {
        {1, 300, false, "开始检测: COM-1, 波特率 = 300", "完成检测: COM-1, 波特率 = 300, 通讯超时"},
        {16, 115200, false, "开始检测: COM-16, 波特率 = 115200", "完成检测: COM-16, 波特率 = 115200, 通讯超时"},
        {4, 9600, true, "开始检测: COM-4, 波特率 = 9600", "完成检测: COM-4, 波特率 = 9600, 通讯正常"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect::StartLine(c.port, c.rate), c.start);
        EXPECT_EQ(detect::EndLine(c.port, c.rate, c.ok), c.end);
    }
    EXPECT_EQ(std::string(detect::kDoneLine), "检测完成!");
}

TEST(ScanLog, TheAnswerOnALineOfItsOwn) {
    const struct {
        ByteArray answer;
        const char* text;
    } cases[] = {
        {Hex("AB CD"), "收到: \r\n    AB CD"},
        {Hex("00 03 0a 48 20"), "收到: \r\n    00 03 0A 48 20"},
        {{}, "收到: \r\n    "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detect::AnswerLines(c.answer), c.text);
}

}  // namespace
