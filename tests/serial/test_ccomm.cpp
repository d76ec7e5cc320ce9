/*
 * Drives the port object through a fake serial library, a fake timer and virtual time, so timing
 * is exact and no device is needed. Bytes delivered to the library are picked up by the 50 ms poll
 * and gathered in a store, and a long enough silence raises OnComm, after which GetData takes
 * them. The tests follow that path through opening, closing, failed opens, lost devices and a
 * wrapping clock. Time moves only through Advance, so a delivery has no effect until the next tick
 * is reached.
 */
#include <gtest/gtest.h>

#include "serial/ccomm.h"
#include "serial/global.h"
#include "tests/support/fakes.h"

namespace {

// Kept apart from the gtest fixture so that a test can build a fresh rig inside a loop. Members
// are built in declaration order: vt must come before the clock and the timer made from it, and
// comm after the library and the clock it is given.
struct CommRig {
    explicit CommRig(uint32_t clockStart = 0) : clock(vt, clockStart), poll(vt), comm(lib, clock) {
        lib.openable = {1, 3, 12};
        comm.InitObject(poll);
        // The listener captures this, so a rig must stay where it was built; a copy would still
        // report into the first one.
        comm.OnComm.Listen([this] { onCommAt.push_back(vt.now); });
    }
    VirtualTime vt;
    VirtualClock clock;
    FakeTimer poll;
    FakePComm lib;
    cComm comm;
    std::vector<uint64_t> onCommAt;
};

struct CommFixture : CommRig, ::testing::Test {
    explicit CommFixture(uint32_t clockStart = 0) : CommRig(clockStart) {}
};

TEST_F(CommFixture, InitObjectTakesTheTimerOffAt50ms) {
    EXPECT_FALSE(poll.Enabled());
    EXPECT_EQ(poll.Interval(), 50);
}

// The codes tell the cases apart: 3 for a rate that is not supported, 1 for a port that would not
// open, 2 when a port is already open. Codes 3 and 2 must come back before the library is called,
// and 2 must leave the open port as it is.
TEST_F(CommFixture, OpenCodes) {
    EXPECT_EQ(comm.OpenComm(1, 43000, 0, 0), 3);
    EXPECT_EQ(comm.OpenComm(1, 56000, 0, 0), 3);
    EXPECT_TRUE(lib.calls.empty());
    EXPECT_FALSE(comm.PortOpen());

    EXPECT_EQ(comm.OpenComm(2, 9600, 0, 0), 1);  // no such port
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(poll.Enabled());

    EXPECT_EQ(comm.OpenComm(3, 9600, 1, 2), 0);
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_TRUE(poll.Enabled());
    EXPECT_EQ(lib.Count("ioctl 3 12 31"), 1);  // 8 data bits | even | two stop bits
    EXPECT_EQ(lib.Count("flowctrl 3 0"), 1);
    EXPECT_EQ(lib.Count("DTR 3 1"), 1);
    EXPECT_EQ(lib.Count("RTS 3 1"), 1);

    const size_t before = lib.calls.size();
    EXPECT_EQ(comm.OpenComm(1, 300, 0, 0), 2);
    EXPECT_EQ(lib.calls.size(), before);
    EXPECT_EQ(comm.PortNo(), 3);
}

// The port had already been opened when its settings were refused, so it has to be closed again or
// it would stay held.
TEST_F(CommFixture, RefusedConfigurationClosesThePort) {
    lib.failIoctl = 12;
    EXPECT_EQ(comm.OpenComm(12, 9600, 0, 0), 1);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(lib.isOpen[12]);
}

// On a fresh object the unmapped -1 adds nothing to the 3 of eight data bits. After indexes 1 and
// 1 have given 15, the unmapped 5 and 7 must send 15 again, which is why the count is 2; closing
// does not reset the codes.
TEST_F(CommFixture, UnmappedLineIndexesKeepThePreviousCodes) {
    ASSERT_EQ(comm.OpenComm(1, 9600, -1, -1), 0);
    EXPECT_EQ(lib.Count("ioctl 1 12 3"), 1);
    comm.CloseComm();
    ASSERT_EQ(comm.OpenComm(1, 9600, 1, 1), 0);
    comm.CloseComm();
    ASSERT_EQ(comm.OpenComm(1, 9600, 5, 7), 0);
    EXPECT_EQ(lib.Count("ioctl 1 12 15"), 2);  // odd, two stop bits, kept
}

TEST_F(CommFixture, WriteTimeoutsByRate) {
    Global::InitLineTables();
    for (const auto& name : Global::BaudNames) {
        const int rate = std::stoi(name);
        ASSERT_EQ(comm.OpenComm(1, rate, 0, 0), 0) << rate;
        EXPECT_EQ(lib.writeTimeout[1], 100u) << rate;
        comm.CloseComm();
    }
    // While a write runs the limit fits 512000 / rate, rounded, but never below 512: 300 gives
    // 1706.67, so 1707, while 1200 would give 427 and gets 512. Afterwards it is back at 100.
    const struct {
        int rate;
        uint32_t ms;
    } during[] = {{300, 1707}, {600, 853}, {1200, 512}, {9600, 512}, {115200, 512}};
    for (const auto& d : during) {
        ASSERT_EQ(comm.OpenComm(1, d.rate, 0, 0), 0);
        comm.SendData(Hex("01 02"));
        EXPECT_EQ(lib.timeoutsDuringWrite.back(), d.ms) << d.rate;
        EXPECT_EQ(lib.writeTimeout[1], 100u) << d.rate;
        comm.CloseComm();
    }
}

TEST_F(CommFixture, SendDataWritesAllAndRaisesOnSend) {
    ByteArray sent;
    comm.OnSend.Listen([&](const ByteArray& b) { sent = b; });
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    comm.SendData(Hex("01 03 00 28 00 01 04 02"));
    EXPECT_EQ(lib.Writes().back(), "write 1 01 03 00 28 00 01 04 02");
    EXPECT_EQ(sent, Hex("01 03 00 28 00 01 04 02"));
}

TEST_F(CommFixture, GetDataReturnsOneByteWhenEmpty) {
    EXPECT_EQ(comm.GetData(), ByteArray{0});
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    lib.Deliver(1, Hex("11 22 33 44 55"));
    vt.Advance(300);
    EXPECT_EQ(comm.DataLen(), 5);
    EXPECT_EQ(comm.GetData(), Hex("11 22 33 44 55"));
    EXPECT_EQ(comm.DataLen(), 0);
    // Taking the data resets the length but does not wipe the store, so an empty take returns one
    // old byte. Callers must look at DataLen to know whether there is data.
    EXPECT_EQ(comm.GetData(), ByteArray{0x11});
}

TEST_F(CommFixture, FrameEndsAfterMoreThan100msOfSilence) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    vt.Advance(10);
    lib.Deliver(1, Hex("01 02 03 04"));  // read at the tick of 50 ms
    vt.Advance(60);
    lib.Deliver(1, Hex("05 06 07 08"));  // read at 100 ms
    vt.Advance(400);
    // The last chunk is read at 100. At 150 and 200 the silence is 50 and 100, not yet more than
    // 100; at 250 it is 150 and the frame ends.
    EXPECT_EQ(onCommAt, (std::vector<uint64_t>{250}));  // third tick after the last chunk
    EXPECT_EQ(comm.GetData(), Hex("01 02 03 04 05 06 07 08"));
}

// A signal does not empty the store. The bursts are signalled at 200 and 500, and since nothing
// was taken in between, one GetData returns both.
TEST_F(CommFixture, TwoBurstsMakeTwoSignalsAndOneTake) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    lib.Deliver(1, Hex("01 02"));
    vt.Advance(300);
    lib.Deliver(1, Hex("03 04"));
    vt.Advance(300);
    EXPECT_EQ(onCommAt.size(), 2u);
    EXPECT_EQ(comm.GetData(), Hex("01 02 03 04"));
}

TEST_F(CommFixture, ClosingKeepsThePendingFrame) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    lib.Deliver(1, Hex("AA BB"));
    vt.Advance(60);
    comm.CloseComm();
    vt.Advance(200);
    // The poll outlives the close for as long as a frame is pending, so the signal still comes, at
    // 200.
    EXPECT_EQ(onCommAt.size(), 1u);
    ASSERT_EQ(comm.OpenComm(1, 19200, 0, 0), 0);
    lib.Deliver(1, Hex("CC"));
    vt.Advance(300);
    EXPECT_EQ(comm.GetData(), Hex("AA BB CC"));  // old bytes stay in front
}

// Unlike a plain close, a failed open stops the poll even with a frame pending. The bytes are
// kept, and the next successful open restarts the poll, which then signals them without any new
// data.
TEST_F(CommFixture, AfterAFailedOpenThePollStaysOff) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    lib.Deliver(1, Hex("AA"));
    vt.Advance(60);
    comm.CloseComm();
    EXPECT_EQ(comm.OpenComm(2, 9600, 0, 0), 1);
    vt.Advance(500);
    EXPECT_TRUE(onCommAt.empty());
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    vt.Advance(500);
    EXPECT_EQ(onCommAt.size(), 1u);
}

TEST_F(CommFixture, StoreNeverGrowsPastItsEnd) {
    ASSERT_EQ(comm.OpenComm(1, 115200, 0, 0), 0);
    lib.Deliver(1, ByteArray(30000, 0x5A));
    // 40 ticks can read 40960 bytes, more than the 30000 delivered. Even reading them all takes 30
    // ticks, up to 1500 ms, which leaves time for the silence that ends the frame.
    vt.Advance(2000);  // 50 ms ticks of 1024 bytes each
    EXPECT_EQ(comm.DataLen(), cComm::kRxBufferSize);
    EXPECT_EQ(onCommAt.size(), 1u);
    EXPECT_EQ(comm.GetData().size(), static_cast<size_t>(cComm::kRxBufferSize));
}

// The list has 100 places, with the ports found at the front and zeros behind them. Each probe
// closes its number even when the open failed. The second call reuses the filled list, so old
// numbers must be overwritten.
TEST_F(CommFixture, PortListProbesEveryNumber) {
    std::vector<int32_t> list;
    EXPECT_EQ(comm.GetComPortList(list), 3);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 3);
    EXPECT_EQ(list[2], 12);
    EXPECT_EQ(list[3], 0);
    EXPECT_EQ(lib.Count("open "), 100);
    EXPECT_EQ(lib.Count("close "), 100);

    lib.openable.clear();
    EXPECT_EQ(comm.GetComPortList(list), 0);
    EXPECT_EQ(std::count(list.begin(), list.end(), 0), 100);
}

TEST_F(CommFixture, PortListSaysWhyPortsThatAreThereDidNotOpenAndNeverProbesNetworkPorts) {
    lib.refusal = {{5, pcomm::kBusy}, {7, pcomm::kNoPermission}};
    lib.network = {20};
    std::vector<int32_t> list;
    // The three that open plus network port 20, which is listed without being tried.
    EXPECT_EQ(comm.GetComPortList(list), 4);
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + 4), (std::vector<int32_t>{1, 3, 12, 20}));
    EXPECT_EQ(lib.Count("open 20"), 0);
    ASSERT_EQ(comm.ListRefusals().size(), 2u);  // a number with nothing there is no refusal
    EXPECT_EQ(comm.ListRefusals()[0].port, 5);
    EXPECT_EQ(comm.ListRefusals()[0].result, pcomm::kBusy);
    EXPECT_EQ(comm.ListRefusals()[1].port, 7);
    EXPECT_EQ(comm.ListRefusals()[1].result, pcomm::kNoPermission);
}

// However the loss is seen, the port is closed, the poll stops and the
// owner hears of it once; a frame that was not written is not announced.
TEST(CommLoss, ADeviceThatGoesAwayLosesThePortOnce) {
    for (const bool byWrite : {false, true}) {
        SCOPED_TRACE(byWrite ? "seen by a write" : "seen by the poll");
        CommRig f;
        int lost = 0, sent = 0;
        f.comm.OnLost.Listen([&] { ++lost; });
        f.comm.OnSend.Listen([&](const ByteArray&) { ++sent; });
        ASSERT_EQ(f.comm.OpenComm(1, 9600, 0, 0), 0);
        f.lib.gone[1] = true;
        if (byWrite) {
            EXPECT_FALSE(f.comm.SendData(Hex("01 03 00 28 00 01 04 02")));
        }
        // When the write has already seen the loss, these ticks must not report it a second time.
        f.vt.Advance(500);
        EXPECT_EQ(lost, 1);
        EXPECT_EQ(sent, 0);
        EXPECT_FALSE(f.comm.PortOpen());
        EXPECT_TRUE(f.comm.Lost());
        EXPECT_FALSE(f.poll.Enabled());
        EXPECT_FALSE(f.lib.isOpen[1]);
        const int reads = f.lib.reads;
        f.vt.Advance(60000);
        EXPECT_EQ(f.lib.reads, reads);  // idle, not polling a dead port

        f.lib.gone[1] = false;
        ASSERT_EQ(f.comm.OpenComm(1, 9600, 0, 0), 0);
        EXPECT_FALSE(f.comm.Lost());
        EXPECT_TRUE(f.comm.SendData(Hex("01 03 00 28 00 01 04 02")));
        EXPECT_EQ(sent, 1);
    }
}

// The counter starts 121 ms before it wraps to zero, so the bytes are read before the wrap and the
// silence ends after it. The elapsed time must come from unsigned subtraction: at 200 the counter
// is 79, yet 150 ms have passed.
struct WrappingClock : CommFixture {
    WrappingClock() : CommFixture(0xFFFFFFFFu - 120) {}
};

TEST_F(WrappingClock, FrameAcrossTheCounterWrapEndsNormally) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    lib.Deliver(1, Hex("01 02"));
    vt.Advance(400);
    EXPECT_EQ(onCommAt, (std::vector<uint64_t>{200}));
}

}  // namespace

namespace {

TEST(TimerTick, ListenersRunInTheOrderTheyBeganAndMayLeaveDuringATick) {
    VirtualTime vt;
    FakeTimer timer(vt);
    std::vector<std::string> calls;
    // Captured by reference because Listen returns the number only after the handler has been
    // made; it is set before the first tick runs.
    int second = 0;
    timer.Tick.Listen([&] { calls.push_back("first"); });
    second = timer.Tick.Listen([&] {
        calls.push_back("second");
        timer.Tick.Unlisten(second);  // e.g. an engine destroyed in its own handler
    });
    timer.Tick.Listen([&] { calls.push_back("third"); });
    timer.SetInterval(10);
    timer.SetEnabled(true);
    vt.Advance(20);
    // Two ticks of 10 ms. Leaving during the first must not make "third" miss its turn, and the
    // second tick runs without "second".
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third", "first", "third"}));
}

}  // namespace
