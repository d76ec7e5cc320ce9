#include <gtest/gtest.h>

#include "engine/pipeline.h"
#include "tests/support/fakes.h"
#include "tests/support/replylog.h"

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
        // The silence kept before a write passes on virtual time.
        pipeline = std::make_unique<RequestPipeline>(comm, timer1, giveUp, shell, [this](uint32_t us) {
            pauses.push_back(us);
            vt.now += (us + 999) / 1000;
        });
        pipeline->AllowMonitor = true;
    }
    void Answer(const ByteArray& bytes) { lib.Deliver(1, bytes); }
    // A request of the program's own, not logged, and every reply it gets.
    std::vector<engine::Reply>& Own(const engine::Request& request) {
        struct Quiet {
            RequestPipeline& pipeline;
            void Submit(const engine::Request& r, engine::RequestEngine::Done done) {
                pipeline.Submit(r, std::move(done), false);
            }
        } quiet{*pipeline};
        return replies.Submit(quiet, request);
    }

    VirtualTime vt;
    VirtualClock clock;
    FakeTimer poll, timer1, giveUp;
    FakePComm lib;
    cComm comm;
    std::unique_ptr<RequestPipeline> pipeline;
    std::vector<std::string> monitor, messages;
    std::vector<std::pair<int32_t, std::string>> decoded;
    std::vector<uint32_t> pauses;  // the silences kept before writing, in microseconds
    ReplyLog replies;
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

// ---- the program's own requests: at the line's pace ----

// A request of the program's own ends the moment its answer is complete: a
// read at its byte count, a write at its 8-byte echo, an exception at its
// 5 bytes, a bad CRC of a known length at that length; an answer whose
// length its first bytes do not tell ends after the silence that ends a
// frame; nothing at all is given up after the pipeline's wait. None of them
// waits the window's 100 + 300 ms, and the port's poll takes none of their
// bytes.
TEST_F(PipelineFixture, AQuickRequestEndsAtItsAnswersLastByte) {
    using engine::Failure;
    using engine::Request;
    const int silenceMs = static_cast<int>(engine::FastFraming::kMinSilenceUs / 1000);
    constexpr int kTurnaroundMs = 20;  // from the write to the answer
    const struct {
        const char* name;
        Request request;
        ByteArray answer;  // nothing: the module keeps silent
        Failure failure;
        int pendingMs;  // after the last byte (or when it would have come), still awaited
        int endedMs;    // ended by then
    } cases[] = {
        {"read", Request::Read(1, 0x28, 2), Framed("01 03 04 00 EB FF F1"), Failure::None, 0, 1},
        {"write echo", Request::Write(1, 0x1E, {0xEB}), Framed("01 06 00 1E 00 EB"), Failure::None, 0, 1},
        {"block write echo", Request::Write(1, 0x28, {1, 2}), Framed("01 10 00 28 00 02"), Failure::None, 0, 1},
        {"exception", Request::Write(1, 0x1E, {0xEB}), Framed("01 86 04"), Failure::Exception, 0, 1},
        {"bad crc", Request::Read(1, 0x28, 1), Hex("01 03 02 00 EB F8 0C"), Failure::BadCrc, 0, 1},
        {"garbage, its length untold", Request::Read(1, 0x28, 1), Hex("01 44 9A 3C 55"), Failure::BadCrc, silenceMs,
         silenceMs + 2},
        {"nothing",
         Request::Read(1, 0x28, 1),
         {},
         Failure::NoAnswer,
         RequestPipeline::kGiveUpMs - kTurnaroundMs - 1,
         RequestPipeline::kGiveUpMs - kTurnaroundMs},
    };
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        monitor.clear();
        pipeline->PendingCmd = 5;
        auto& got = Own(c.request);
        EXPECT_EQ(pipeline->PendingCmd, 0);
        vt.Advance(kTurnaroundMs);
        ASSERT_TRUE(got.empty());
        Answer(c.answer);
        vt.Advance(static_cast<uint64_t>(c.pendingMs));
        EXPECT_TRUE(got.empty());
        vt.Advance(static_cast<uint64_t>(c.endedMs - c.pendingMs));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].failure, c.failure) << engine::Describe(got[0]);
        EXPECT_EQ(got[0].answer, c.answer);
        if (!c.answer.empty()) {
            ASSERT_TRUE(got[0].answerTime.has_value());
            EXPECT_EQ(got[0].answerTime->resolutionMs, engine::FastFraming::kPollMs);
        }
        EXPECT_EQ(comm.DataLen(), 0);  // nothing reached the poll's store
        EXPECT_FALSE(timer1.Enabled());
        vt.Advance(1000);
        EXPECT_EQ(got.size(), 1u);
        EXPECT_TRUE(decoded.empty());
        EXPECT_TRUE(monitor.empty());  // not logged
    }
}

// After a quick request the port's poll hears the line again, whichever way
// the request ended: a frame nobody asked for is logged as before.
TEST_F(PipelineFixture, ThePollHearsTheLineAgainAfterAQuickRequest) {
    const struct {
        const char* name;
        std::function<void(PipelineFixture&)> end;
    } cases[] = {
        {"answered", [](PipelineFixture& f) { f.Answer(Framed("01 03 02 00 EB")); }},
        {"given up", [](PipelineFixture& f) { f.vt.Advance(RequestPipeline::kGiveUpMs); }},
        {"dropped", [](PipelineFixture& f) { f.pipeline->DropRequests(); }},
    };
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& got = Own(engine::Request::Read(1, 0x28, 1));
        c.end(*this);
        vt.Advance(10);
        ASSERT_EQ(got.size(), 1u);
        monitor.clear();
        Answer(Framed("01 03 02 00 01"));
        vt.Advance(1000);
        EXPECT_EQ(monitor, (std::vector<std::string>{"接收: \r\n" + rtu::GetHEXString(Framed("01 03 02 00 01"))}));
    }
}

// A lost port ends the quick request awaiting its answer once, as lost, and
// those behind it too; the window tells the loss itself.
TEST_F(PipelineFixture, AQuickRequestSeesThePortGo) {
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    auto& first = Own(engine::Request::Read(1, 0x28, 1));
    auto& second = Own(engine::Request::Read(1, 0x20, 1));
    lib.gone[1] = true;
    vt.Advance(5);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].failure, engine::Failure::PortLost);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].failure, engine::Failure::PortLost);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_TRUE(messages.empty());
    vt.Advance(RequestPipeline::kGiveUpMs);
    EXPECT_EQ(first.size(), 1u);
}

// The next request, quick or a window's, keeps 3.5 characters of silence
// after a quick answer's last byte, so that the module sees where it
// begins; the window's request then still waits the port's 100 ms of
// silence and the response timer's 300 ms before its answer is taken.
TEST_F(PipelineFixture, AfterAQuickAnswerTheNextKeepsTheSilenceAndAButtonItsWaits) {
    const uint32_t gapUs = engine::FastFraming::GapUs(9600, 10);
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    for (const bool button : {false, true}) {
        SCOPED_TRACE(button ? "a button's request" : "a quick request");
        decoded.clear();
        pauses.clear();
        lib.calls.clear();
        lib.onWrite = [this](int, const ByteArray&) {
            lib.onWrite = nullptr;
            Answer(Framed("01 03 02 00 EB"));
        };
        auto& quick = Own(engine::Request::Read(1, 0x20, 1));
        std::vector<engine::Reply> next;
        if (button)
            pipeline->SendCommand("01 03 00 28 00 01", 2);
        else
            pipeline->Submit(
                engine::Request::Read(1, 0x28, 1), [&](const engine::Reply& r) { next.push_back(r); }, false);
        EXPECT_EQ(lib.Count("write"), 1);
        vt.Advance(1);
        ASSERT_EQ(quick.size(), 1u);
        EXPECT_TRUE(quick[0].Ok());
        EXPECT_EQ(lib.Count("write"), 2);
        EXPECT_EQ(pauses, (std::vector<uint32_t>{gapUs}));

        const uint64_t answeredAt = vt.now + 20;
        vt.Advance(20);
        Answer(Framed("01 03 02 00 FA"));
        vt.Advance(100 + 300 - 1);
        EXPECT_TRUE(decoded.empty());
        EXPECT_EQ(next.size(), button ? 0u : 1u);
        vt.Advance(answeredAt + 50 + 150 + 300 - vt.now);
        if (button) {
            ASSERT_EQ(decoded.size(), 1u);
            EXPECT_EQ(decoded[0], std::make_pair(2, rtu::GetHEXString(Framed("01 03 02 00 FA"))));
        } else {
            EXPECT_TRUE(decoded.empty());
        }
    }
}

// ---- what the monitor shows of an answer ----

// A good answer is logged after it was decoded; the bytes of a failed one
// are logged before the line that says why, for the window's requests, and
// for the program's own when they are logged at all. A request that got
// nothing logs no bytes.
TEST_F(PipelineFixture, AFailedAnswersBytesAreLoggedBeforeItsReason) {
    std::vector<std::string> events;  // the monitor's lines and the decodings, in order
    RequestPipeline::Shell shell;
    shell.appendMonitor = [&](const std::string& t) { events.push_back(t); };
    shell.portClosedMessage = [](const std::string&) {};
    shell.decode = [&](const ByteArray& f, int32_t code) {
        events.push_back("decoded " + std::to_string(code) + ": " + rtu::GetHEXString(f));
    };
    pipeline = std::make_unique<RequestPipeline>(comm, timer1, giveUp, shell, [](uint32_t) {});
    pipeline->AllowMonitor = true;
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);

    enum class Sender { Button, OwnLogged, OwnQuiet };
    const std::string sent = "发送: \r\n01 03 00 28 00 01 04 02";
    const auto received = [](const ByteArray& b) { return "接收: \r\n" + rtu::GetHEXString(b); };
    const ByteArray good = Framed("01 03 02 00 EB");
    const ByteArray badCrc = Hex("01 03 02 00 EB F8 0C");
    const ByteArray garbage = Hex("01 44 9A 3C");
    const ByteArray otherStation = Framed("02 03 02 00 EB");
    const struct {
        const char* name;
        Sender sender;
        ByteArray answer;
        std::vector<std::string> logged;
    } cases[] = {
        {"good, a button", Sender::Button, good, {sent, "decoded 2: " + rtu::GetHEXString(good), received(good)}},
        {"bad crc, a button", Sender::Button, badCrc, {sent, received(badCrc), "why: BadCrc"}},
        {"garbage, a button", Sender::Button, garbage, {sent, received(garbage), "why: BadCrc"}},
        {"another station, a button", Sender::Button, otherStation, {sent, received(otherStation), "why: Other"}},
        {"nothing, a button", Sender::Button, {}, {sent, "why: NoAnswer"}},
        {"good, logged", Sender::OwnLogged, good, {sent, received(good)}},
        {"bad crc, logged", Sender::OwnLogged, badCrc, {sent, received(badCrc)}},
        {"garbage, logged", Sender::OwnLogged, garbage, {sent, received(garbage)}},
        {"bad crc, not logged", Sender::OwnQuiet, badCrc, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const auto ended = [&](const engine::Request&, const engine::Reply& r) {
            events.push_back(r.failure == engine::Failure::BadCrc     ? "why: BadCrc"
                             : r.failure == engine::Failure::NoAnswer ? "why: NoAnswer"
                             : r.Ok()                                 ? "why: none"
                                                                      : "why: Other");
        };
        if (c.sender == Sender::Button)
            ASSERT_TRUE(pipeline->SendCommand("01 03 00 28 00 01", 2, [&](auto& q, auto& r) {
                if (!r.Ok())
                    ended(q, r);
            }));
        else
            pipeline->Submit(engine::Request::Read(1, 0x28, 1), {}, c.sender == Sender::OwnLogged);
        vt.Advance(20);
        Answer(c.answer);
        vt.Advance(RequestPipeline::kGiveUpMs + 1000);
        EXPECT_EQ(events, c.logged);
    }
}

}  // namespace
