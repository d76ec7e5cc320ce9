#include <gtest/gtest.h>

#include "engine/pipeline.h"
#include "tests/support/fakes.h"

namespace {

struct PipelineFixture : ::testing::Test {
    PipelineFixture() : clock(vt), poll(vt), timer1(vt), giveUp(vt), comm(lib, clock) {
        lib.openable = {1};
        comm.InitObject(poll);
        timer1.SetInterval(300);
        RequestPipeline::Shell shell;
        shell.appendMonitor = [this](const std::string& t) { monitor.push_back(t); };
        shell.portClosedMessage = [this](const std::string& t) { messages.push_back(t); };
        shell.decode = [this](const ByteArray& f, int32_t code) { decoded.push_back({code, rtu::GetHEXString(f)}); };
        pipeline = std::make_unique<RequestPipeline>(comm, timer1, giveUp, shell);
        pipeline->AllowMonitor = true;
    }
    void Answer(const ByteArray& bytes) { lib.Deliver(1, bytes); }

    VirtualTime vt;
    VirtualClock clock;
    FakeTimer poll, timer1, giveUp;
    FakePComm lib;
    cComm comm;
    std::unique_ptr<RequestPipeline> pipeline;
    std::vector<std::string> monitor, messages;
    std::vector<std::pair<int32_t, std::string>> decoded;
};

TEST_F(PipelineFixture, RequestAndAnswer) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    pipeline->PendingCmd = 2;
    EXPECT_TRUE(pipeline->SendCommand("01 03 00 28 00 01"));
    EXPECT_EQ(lib.Writes(), (std::vector<std::string>{"write 1 01 03 00 28 00 01 04 02"}));
    EXPECT_EQ(monitor, (std::vector<std::string>{"发送: \r\n01 03 00 28 00 01 04 02"}));

    Answer(Hex("01 03 02 00 EB F8 0B"));
    vt.Advance(50);  // read at this poll
    vt.Advance(150 + 299);
    EXPECT_TRUE(decoded.empty());  // OnComm at 200 ms, the response timer 300 ms later
    vt.Advance(1);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], std::make_pair(2, std::string("01 03 02 00 EB F8 0B")));
    EXPECT_EQ(monitor.back(), "接收: \r\n01 03 02 00 EB F8 0B");
    EXPECT_FALSE(timer1.Enabled());
}

// A request of the program's own waits behind the window's, is answered to
// its caller and not decoded into the window, and is logged only when asked.
TEST_F(PipelineFixture, OwnRequestsWaitTheirTurnAndAreLoggedOnlyWhenAsked) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    for (const bool logged : {false, true}) {
        SCOPED_TRACE(logged ? "logged" : "quiet");
        monitor.clear();
        decoded.clear();
        lib.calls.clear();
        pipeline->SendCommand("01 03 00 28 00 01", 2);
        std::vector<engine::Reply> own;
        pipeline->Submit(
            engine::Request::Read(1, 0x20, 1), [&](const engine::Reply& r) { own.push_back(r); }, logged);
        EXPECT_EQ(lib.Count("write"), 1);  // behind the window's request
        Answer(Hex("01 03 02 00 EB F8 0B"));
        vt.Advance(500);
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded[0].first, 2);
        EXPECT_EQ(lib.Count("write"), 2);
        EXPECT_EQ(pipeline->PendingCmd, 0);
        Answer(Hex("01 03 02 00 FA 38 07"));
        vt.Advance(500);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_TRUE(own[0].Ok());
        EXPECT_EQ(own[0].registers, (std::vector<uint16_t>{0xFA}));
        EXPECT_EQ(decoded.size(), 1u);  // nothing of it reached the window's controls
        EXPECT_EQ(monitor.size(), logged ? 4u : 2u);
    }
}

// The module's own answer time, from the request's end on the line to the
// answer's last byte, not the 400 ms the window waits before it takes the
// answer; the port reads the line every 50 ms, so it is an upper bound
// within that.
TEST_F(PipelineFixture, AnAnswerIsTimedFromTheRequestsEndToItsLastByte) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);  // the port's poll reads at 50, 100 ...
    vt.Advance(7);
    std::vector<engine::Reply> replies;
    pipeline->Engine().Submit(engine::Request::Read(1, 0x28, 1), [&](const engine::Reply& r) { replies.push_back(r); });
    // Its 8 bytes are on the wire for 8 ms at 9600 baud: the request ends
    // at 15 ms, and the answer's last byte comes at 34 ms, 19 ms later.
    vt.Advance(27);
    Answer(Hex("01 03 02 00 EB F8 0B"));
    vt.Advance(1000);
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(replies[0].Ok());
    ASSERT_TRUE(replies[0].answerTime.has_value());
    EXPECT_EQ(replies[0].answerTime->resolutionMs, cComm::kPollIntervalMs);
    EXPECT_EQ(replies[0].answerTime->ms, 35);  // seen by the poll at 50 ms
}

TEST_F(PipelineFixture, PortClosed) {
    pipeline->PendingCmd = 12;
    pipeline->SendCommand("01 03 00 2C 00 01");
    EXPECT_EQ(messages, (std::vector<std::string>{"串口未打开!"}));
    EXPECT_TRUE(lib.Writes().empty());
    EXPECT_TRUE(monitor.empty());
    EXPECT_EQ(pipeline->PendingCmd, 12);
}

// A frame that was never written is not logged as sent; what waited behind
// it fails quietly, and the loss is the window's to tell, once.
TEST_F(PipelineFixture, UnpluggedAdapterFailsQuietly) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    lib.gone[1] = true;
    std::vector<engine::Failure> replies;
    for (int i = 0; i < 2; ++i)
        pipeline->Engine().Submit(engine::Request::Read(1, 0x28, 1),
                                  [&](const engine::Reply& r) { replies.push_back(r.failure); });
    EXPECT_EQ(lib.Count("write"), 1);  // tried once; the second finds the port lost
    EXPECT_EQ(replies, (std::vector<engine::Failure>{engine::Failure::PortLost, engine::Failure::PortLost}));
    EXPECT_TRUE(monitor.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(giveUp.Enabled());
}

// The loss seen by the poll while an answer is awaited ends that request.
TEST_F(PipelineFixture, LossWhileAwaitingAnAnswer) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    std::vector<engine::Failure> replies;
    pipeline->Engine().Submit(engine::Request::Read(1, 0x28, 1),
                              [&](const engine::Reply& r) { replies.push_back(r.failure); });
    lib.gone[1] = true;
    vt.Advance(50);
    EXPECT_EQ(replies, (std::vector<engine::Failure>{engine::Failure::PortLost}));
    EXPECT_FALSE(giveUp.Enabled());
    EXPECT_FALSE(timer1.Enabled());
    EXPECT_TRUE(messages.empty());
}

TEST_F(PipelineFixture, MalformedTextSendsNothing) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    EXPECT_FALSE(pipeline->SendCommand("01  03"));
    EXPECT_TRUE(lib.Writes().empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(PipelineFixture, DroppedAnswers) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    pipeline->PendingCmd = 2;
    for (const ByteArray& bad : {Hex("01"), Hex("01 03 02 00 EB F8 0C"), Hex("01 03")}) {
        Answer(bad);
        vt.Advance(1000);
    }
    EXPECT_TRUE(decoded.empty());
    EXPECT_TRUE(monitor.empty());
}

TEST_F(PipelineFixture, PausedAnswerIsOneAndTwoAnswersFailTogether) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    pipeline->PendingCmd = 2;
    pipeline->SendCommand("01 03 00 28 00 01");
    Answer(Hex("01 03 02"));
    vt.Advance(200 + 150);  // a pause of more than 100 ms ends a frame...
    Answer(Hex("00 EB F8 0B"));
    vt.Advance(1000);  // ...whose rest arrives before the response timer ends
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].second, "01 03 02 00 EB F8 0B");

    Answer(Framed("01 03 02 00 01"));
    vt.Advance(250);
    Answer(Framed("01 03 02 00 02"));
    vt.Advance(1000);
    EXPECT_EQ(decoded.size(), 1u);  // joined bytes fail the CRC
}

// At 300 baud an answer takes longer on the line than the response timer's
// 300 ms. Stray bytes drained before a request's write must leave no end of
// frame behind that would take the answer before it is whole: neither a
// response timer already running nor a frame end still to be signalled.
TEST_F(PipelineFixture, AnAnswerAfterADrainedStrayFrameIsTakenWhole) {
    const struct {
        const char* stray;
        uint64_t writeAt;  // after the stray bytes came in
    } cases[] = {
        {"signalled, its response timer running", 220},
        {"read, its end not yet signalled", 60},
    };
    const ByteArray answer = Hex("01 03 02 00 EB F8 0B");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stray);
        comm.CloseComm();
        ASSERT_EQ(comm.OpenComm(1, 300, 0, 0), 0);
        decoded.clear();
        const uint64_t begun = vt.now;
        Answer(Hex("AA BB"));
        vt.Advance(c.writeAt);
        pipeline->PendingCmd = 2;
        ASSERT_TRUE(pipeline->SendCommand("01 03 00 28 00 01"));
        // The answer follows the 8-byte request, a byte every 34 ms.
        FakeTimer line(vt);
        size_t sent = 0;
        line.SetInterval(34);
        line.Tick.Listen([&] {
            Answer({answer[sent]});
            if (++sent == answer.size())
                line.SetEnabled(false);
        });
        vt.Advance(begun + 300 - vt.now);
        line.SetEnabled(true);
        vt.Advance(2000);
        ASSERT_EQ(sent, answer.size());
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded[0], std::make_pair(2, std::string("01 03 02 00 EB F8 0B")));
    }
}

TEST_F(PipelineFixture, WhileDetectingNothingIsTimedOrLogged) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    pipeline->PendingCmd = RequestPipeline::kDetecting;
    Answer(Framed("01 03 02 00 01"));
    vt.Advance(1000);
    EXPECT_FALSE(timer1.Enabled());
    EXPECT_TRUE(decoded.empty());
    EXPECT_TRUE(monitor.empty());
    EXPECT_EQ(comm.DataLen(), 7);  // left for the detection engine
}

TEST_F(PipelineFixture, LateAnswerDecodesUnderTheNewCode) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    pipeline->PendingCmd = 2;
    pipeline->SendCommand("01 03 00 28 00 01");
    pipeline->PendingCmd = 0;
    Answer(Framed("01 03 02 00 01"));
    vt.Advance(1000);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].first, 0);
    EXPECT_EQ(monitor.back(), "接收: \r\n" + rtu::GetHEXString(Framed("01 03 02 00 01")));
}

}  // namespace
