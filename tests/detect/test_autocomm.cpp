#include <gtest/gtest.h>

#include "detect/cautocomm.h"
#include "tests/support/fakes.h"

namespace {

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

    void Start(const ByteArray& probe = Framed("00 03 00 00 00 05")) {
        engine = new cAutoComm(pump);
        engine->StartDetect = [this](int p, int r) { events.push_back({"start", p, r, vt.now}); };
        engine->EndDetect = [this](int p, int r, bool ok) { events.push_back({ok ? "ok" : "timeout", p, r, vt.now}); };
        engine->RecvData = [this](ByteArray& data, bool& isContinue) {
            events.push_back({"recv", engine->ComPort(), engine->Baudrate(), vt.now});
            received.push_back(data);
            isContinue = continueScan;
        };
        engine->AllOK = [this] {
            events.push_back({"allok", 0, 0, vt.now});
            delete engine;  // the receiver may release the engine here
            engine = nullptr;
        };
        engine->InitComm(comm, timer1, probe);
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
    VirtualPump pump;
    FakePComm lib;
    cComm comm;
    cAutoComm* engine = nullptr;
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
    engine = new cAutoComm(pump);
    engine->InitComm(comm, timer1, Framed("00 03 00 00 00 05"));
    EXPECT_FALSE(comm.PortOpen());  // InitComm closes the owner's port
    vt.Advance(500);                // the pending frame is signalled now
    EXPECT_EQ(engine->DetectState(), 0);
    EXPECT_FALSE(timer1.Enabled());
    delete engine;
    engine = nullptr;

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
    delete engine;
    engine = nullptr;
}

TEST_F(ScanFixture, AbandonedInsideItsOwnEventPass) {
    lib.openable = {1};
    Start();
    cAutoComm* running = engine;
    engine = nullptr;
    // The owner goes away during the engine's pass of the event loop.
    int passes = 0;
    lib.onWrite = [&](int, const ByteArray&) {
        if (passes++ == 0)
            running->Abandon();
    };
    vt.Advance(2000);
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(timer1.Enabled());
}

}  // namespace
