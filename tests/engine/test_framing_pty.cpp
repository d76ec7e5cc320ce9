// The quick frame end on a real pseudo-terminal, woken by the port's
// descriptor instead of a millisecond poll: what a module's far end does is
// played by the test through the master side.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <vector>

#include "engine/linestack.h"
#include "qtcore/qtcoreplatform.h"
#include "serial/pcomm_posix.h"
#include "tests/support/countingpcomm.h"
#include "tests/support/fakes.h"
#include "tests/support/pty.h"

namespace {

using engine::Failure;
using engine::Reply;
using engine::Request;

constexpr int kPort = 7;

struct PtyFraming : ::testing::Test {
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_framing_pty";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }
    PtyFraming()
        : lib([this](int port) { return port == kPort ? pty.SlavePath() : std::string(); }),
          line(lib, clock, timer, kPort, kTimeoutMs, 0) {}
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_EQ(line.Open({9600, 0, 0}), 0);
    }

    // Submits, and runs the event loop until the reply came: the reply, and
    // how long it took.
    Reply Ask(const Request& request, int64_t& tookMs) {
        std::vector<Reply> got;
        QElapsedTimer t;
        t.start();
        line.Submit(request, [&](const Reply& r) { got.push_back(r); });
        EXPECT_TRUE(WaitUntil([&] { return !got.empty(); }, 5 * kTimeoutMs));
        tookMs = t.elapsed();
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? Reply{} : got[0];
    }
    // Bytes written to the master side after so many milliseconds, by the
    // event loop.
    void Later(int ms, const ByteArray& bytes) {
        QTimer::singleShot(ms, [this, bytes] { pty.Write(bytes); });
    }

    static constexpr int kTimeoutMs = 300;
    PtyMaster pty;
    CountingPComm lib;
    SystemClock clock;
    QtTimer timer;
    engine::LineStack line;
};

// The answer comes in three parts, the last long after any frame-ending
// silence: its length, known from its first bytes, ends it, and nothing
// reads the line between the parts.
TEST_F(PtyFraming, AnAnswerInPartsEndsAtItsLength) {
    const ByteArray answer = Framed("01 03 04 00 EB FF F1");
    Later(5, ByteArray(answer.begin(), answer.begin() + 2));
    Later(30, ByteArray(answer.begin() + 2, answer.begin() + 5));
    Later(60, ByteArray(answer.begin() + 5, answer.end()));
    int64_t took = 0;
    const int readsBefore = lib.reads;
    const Reply r = Ask(Request::Read(1, 0x28, 2), took);
    EXPECT_TRUE(r.Ok()) << engine::Describe(r);
    EXPECT_EQ(r.registers, (std::vector<uint16_t>{0x00EB, 0xFFF1}));
    EXPECT_GE(took, 60);
    EXPECT_LT(took, kTimeoutMs);
    // Woken by the bytes, timed to the microsecond.
    ASSERT_TRUE(r.answerTime.has_value());
    EXPECT_GT(r.answerTime->us, 0);
    EXPECT_LE(lib.reads - readsBefore, 10);  // a millisecond poll would read some 60 times
}

// A module that says nothing: the request times out at its deadline, not
// before, and the line is not read every millisecond meanwhile.
TEST_F(PtyFraming, ASilentModuleTimesOutAtTheDeadline) {
    int64_t took = 0;
    const int readsBefore = lib.reads;
    const Reply r = Ask(Request::Read(1, 0x28, 2), took);
    EXPECT_EQ(r.failure, Failure::NoAnswer);
    EXPECT_GE(took, kTimeoutMs);
    EXPECT_LE(lib.reads - readsBefore, 5);
    // The line's next answer is not taken for a late one of this request.
    Later(5, Framed("01 03 02 00 07"));
    const Reply next = Ask(Request::Read(1, 0x28, 1), took);
    EXPECT_TRUE(next.Ok()) << engine::Describe(next);
}

// Bytes whose length nothing tells (an unknown function) end after the
// silence, long before the timeout.
TEST_F(PtyFraming, AFrameOfUnknownLengthEndsWithSilence) {
    Later(5, Hex("01 45 00 11 22"));
    int64_t took = 0;
    const Reply r = Ask(Request::Read(1, 0x28, 2), took);
    EXPECT_NE(r.failure, Failure::NoAnswer);
    EXPECT_NE(r.failure, Failure::None);
    EXPECT_LT(took, kTimeoutMs / 2);
}

// The far end hangs up while an answer is awaited: the request ends as
// PortLost at once, the loss is told, and the line opens again.
TEST_F(PtyFraming, AHangUpEndsAsPortLost) {
    int lost = 0;
    line.Lost.Listen([&] { ++lost; });
    QTimer::singleShot(20, [this] { pty.Close(); });
    int64_t took = 0;
    const Reply r = Ask(Request::Read(1, 0x28, 2), took);
    EXPECT_EQ(r.failure, Failure::PortLost);
    EXPECT_LT(took, kTimeoutMs);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(line.IsOpen());
}

// On a pseudo-terminal, which has no RS-485 mode, direction control is
// refused, told once, and the line works without it.
TEST_F(PtyFraming, DirectionControlRefusedIsToldOnce) {
    line.Close();
    line.SetDirectionControl({direction::Mode::Rts, 1, 2});
    ASSERT_EQ(line.Open({9600, 0, 0}), 0);
    EXPECT_EQ(line.DirectionRefusalToTell(), pcomm::kNotOffered);
    EXPECT_EQ(line.DirectionRefusalToTell(), 0);
    ASSERT_EQ(line.Reopen({9600, 0, 0}), 0);
    EXPECT_EQ(line.DirectionRefusalToTell(), 0);
    Later(5, Framed("01 03 02 00 07"));
    int64_t took = 0;
    EXPECT_TRUE(Ask(Request::Read(1, 0x28, 1), took).Ok());
}

}  // namespace
