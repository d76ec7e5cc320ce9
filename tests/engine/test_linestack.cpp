#include <gtest/gtest.h>

#include "engine/linestack.h"
#include "tests/support/fakes.h"
#include "tests/support/replylog.h"

namespace {

using engine::Failure;
using engine::PortSettings;
using engine::Reply;
using engine::Request;

struct LineStackFixture : ::testing::Test {
    LineStackFixture()
        : clock(vt),
          poll(vt),
          stack(lib, clock, poll, 1, kTimeoutMs, 0, [this](uint32_t us) { vt.now += (us + 999) / 1000; }) {
        lib.openable = {1};
        stack.Lost.Listen([this] { ++lost; });
    }
    static constexpr int kTimeoutMs = 200;

    // Submits and collects every reply the request gets.
    std::vector<Reply>& Submit(const Request& r) { return replies.Submit(stack, r); }

    VirtualTime vt;
    VirtualClock clock;
    FakeTimer poll;
    FakePComm lib;
    engine::LineStack stack;
    ReplyLog replies;
    int lost = 0;
};

// What a failed open says is what the front ends turn into their messages.
TEST_F(LineStackFixture, OpenSaysWhyNotInTheLibrarysTerms) {
    EXPECT_EQ(stack.Open({12345, 0, 0}), pcomm::kBadParameter);
    lib.refusal[1] = pcomm::kNoPermission;
    EXPECT_EQ(stack.Open({9600, 0, 0}), pcomm::kNoPermission);
    lib.refusal.clear();
    EXPECT_EQ(stack.Open({9600, 1, 2}), 0);
    EXPECT_TRUE(stack.IsOpen());
    // Opening an open line neither closes it nor takes the new settings.
    EXPECT_EQ(stack.Open({19200, 0, 0}), pcomm::kBusy);
    EXPECT_TRUE(stack.IsOpen());
    EXPECT_EQ(stack.Settings().baud, 9600);
    EXPECT_EQ(lib.baud[1], 9600);
}

// Following a module to new line settings: what was meant for the old ones
// ends as cancelled, once, and is never sent at the new ones.
TEST_F(LineStackFixture, ReopenCancelsWhatWaitsAndOpensAtTheNewSettings) {
    ASSERT_EQ(stack.Open({9600, 0, 0}), 0);
    auto& onLine = Submit(Request::Read(1, 0x28, 1));
    auto& queued = Submit(Request::Read(1, 0x29, 1));
    ASSERT_EQ(stack.Reopen({19200, 0, 0}), 0);
    vt.Advance(10 * kTimeoutMs);
    ASSERT_EQ(onLine.size(), 1u);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(onLine[0].failure, Failure::Cancelled);
    EXPECT_EQ(queued[0].failure, Failure::Cancelled);
    EXPECT_EQ(lib.Count("write"), 1);
    EXPECT_EQ(lib.baud[1], 19200);
    EXPECT_EQ(stack.Settings().baud, 19200);

    lib.onWrite = [this](int, const ByteArray&) { lib.Deliver(1, Framed("01 03 02 00 EB")); };
    auto& after = Submit(Request::Read(1, 0x28, 1));
    vt.Advance(5);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].Ok());
}

// An adapter pulled out while an answer is awaited: the owner hears of it
// once, nothing more is written to the dead port, and the line opens again
// when the device is back.
TEST_F(LineStackFixture, LosingThePortIsToldOnceAndTheLineOpensAgain) {
    ASSERT_EQ(stack.Open({9600, 0, 0}), 0);
    auto& awaited = Submit(Request::Read(1, 0x28, 1));
    lib.gone[1] = true;
    vt.Advance(10);
    ASSERT_EQ(awaited.size(), 1u);
    EXPECT_EQ(awaited[0].failure, Failure::PortLost);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(stack.IsOpen());

    auto& later = Submit(Request::Read(1, 0x28, 1));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].failure, Failure::PortLost);
    EXPECT_EQ(lib.Count("write"), 1);
    EXPECT_EQ(lost, 1);

    lib.gone[1] = false;
    EXPECT_EQ(stack.Open(stack.Settings()), 0);
    lib.onWrite = [this](int, const ByteArray&) { lib.Deliver(1, Framed("01 03 02 00 EB")); };
    auto& back = Submit(Request::Read(1, 0x28, 1));
    vt.Advance(5);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].Ok());
}

}  // namespace
