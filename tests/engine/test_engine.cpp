#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/fastframing.h"
#include "tests/support/fakes.h"
#include "tests/support/replylog.h"

namespace {

using engine::Failure;
using engine::Reply;
using engine::Request;

// The engine with the quick frame end on a scripted port, on virtual time.
struct EngineFixture : ::testing::Test {
    EngineFixture()
        : clock(vt),
          poll(vt),
          comm(lib, clock),
          framing(comm, poll, clock, kTimeoutMs,
                  [this](uint32_t us) {
                      pauses.push_back(us);
                      vt.now += (us + 999) / 1000;
                  }),
          engine(framing) {
        lib.openable = {1};
        EXPECT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    }
    static constexpr int kTimeoutMs = 200;

    // Submits and collects every reply the request gets.
    std::vector<Reply>& Submit(const Request& r) { return replies.Submit(engine, r); }

    VirtualTime vt;
    VirtualClock clock;
    FakeTimer poll;
    FakePComm lib;
    cComm comm;
    engine::FastFraming framing;
    engine::RequestEngine engine;
    ReplyLog replies;
    std::vector<uint32_t> pauses;  // the silences kept before writing, in microseconds
};

TEST(Request, EncodeAndDecodeAreInverse) {
    const struct {
        Request request;
        const char* body;
    } cases[] = {
        {Request::Read(1, 0x28, 8), "01 03 00 28 00 08"},
        {Request::Write(0, 0x02F8, {0xFF80}), "00 06 02 F8 FF 80"},
        {Request::Write(7, 0x0258, {1, 0}), "07 10 02 58 00 02 04 00 01 00 00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::Encode(c.request), Framed(c.body)) << c.body;
        const auto back = engine::Decode(Hex(c.body));
        ASSERT_TRUE(back) << c.body;
        EXPECT_EQ(engine::Encode(*back), Framed(c.body)) << c.body;
    }
    for (const char* bad : {"01 03 00 28", "01 03 00 28 00 01 00", "01 04 00 28 00 01", "01 10 02 58 00 02 04 00 01"})
        EXPECT_FALSE(engine::Decode(Hex(bad))) << bad;
}

// A write is taken only when its echo names the register and the value (or
// the first register and the count) that were written.
TEST(Request, WriteEchoMustBeTheWrites) {
    const Request single = Request::Write(1, 0x1E, {0x00EB});
    const Request block = Request::Write(1, 0x1E, {1, 2});
    const struct {
        const Request& request;
        const char* answer;
        Failure failure;
    } cases[] = {
        {single, "01 06 00 1E 00 EB", Failure::None},      {single, "01 06 00 1E 00 EC", Failure::WrongEcho},
        {single, "01 06 00 1F 00 EB", Failure::WrongEcho}, {block, "01 10 00 1E 00 02", Failure::None},
        {block, "01 10 00 1E 00 01", Failure::WrongEcho},  {block, "01 10 00 1D 00 02", Failure::WrongEcho},
        {single, "01 86 04", Failure::Exception},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::CheckAnswer(c.request, Framed(c.answer)).failure, c.failure) << c.answer;
}

// An exception is told by its Modbus name, and 04 on a write as the
// module's refusal; a code Modbus does not define keeps only its number.
TEST(Request, ExceptionsAreToldByTheirModbusNames) {
    const Request read = Request::Read(1, 0x28, 1);
    const Request single = Request::Write(1, 0x2F8, {15});
    const Request block = Request::Write(1, 0x2F8, {15, 16});
    const struct {
        const Request& request;
        const char* answer;
        const char* text;
    } cases[] = {
        {read, "01 83 01", "the module answered with exception code 1: illegal function"},
        {read, "01 83 02", "the module answered with exception code 2: illegal data address"},
        {read, "01 83 03", "the module answered with exception code 3: illegal data value"},
        {read, "01 83 04", "the module answered with exception code 4: server device failure"},
        {single, "01 86 04", "the module answered with exception code 4: the module refused the write"},
        {block, "01 90 04", "the module answered with exception code 4: the module refused the write"},
        {single, "01 86 02", "the module answered with exception code 2: illegal data address"},
        {read, "01 83 05", "the module answered with exception code 5: acknowledge"},
        {read, "01 83 06", "the module answered with exception code 6: server device busy"},
        {read, "01 83 08", "the module answered with exception code 8: memory parity error"},
        {read, "01 83 0A", "the module answered with exception code 10: gateway path unavailable"},
        {read, "01 83 0B", "the module answered with exception code 11: gateway target failed to respond"},
        {read, "01 83 07", "the module answered with exception code 7"},
        {read, "01 83 09", "the module answered with exception code 9"},
        {read, "01 83 FF", "the module answered with exception code 255"},
    };
    for (const auto& c : cases) {
        const Reply reply = engine::CheckAnswer(c.request, Framed(c.answer));
        ASSERT_EQ(reply.failure, Failure::Exception) << c.answer;
        EXPECT_EQ(engine::Describe(reply), c.text) << c.answer;
    }
    // A reply that lost its bytes is still named, as the answer to a read.
    Reply bare;
    bare.failure = Failure::Exception;
    bare.exceptionCode = 4;
    EXPECT_EQ(engine::Describe(bare), "the module answered with exception code 4: server device failure");
}

// Every way an answer can fail to be the request's, each reported once
// with its type; nothing of a refused answer reaches the registers.
TEST_F(EngineFixture, EachFailureIsReportedOnceWithItsType) {
    const struct {
        const char* name;
        std::function<void(EngineFixture&)> line;  // what the line does after the write
        Failure failure;
        uint8_t exceptionCode;
    } cases[] = {
        {"silence", [](EngineFixture&) {}, Failure::NoAnswer, 0},
        {"bad crc", [](EngineFixture& f) { f.lib.Deliver(1, Hex("01 03 02 00 EB F8 0C")); }, Failure::BadCrc, 0},
        {"exception", [](EngineFixture& f) { f.lib.Deliver(1, Framed("01 83 02")); }, Failure::Exception, 2},
        {"other station", [](EngineFixture& f) { f.lib.Deliver(1, Framed("02 03 02 00 EB")); },
         Failure::UnexpectedStation, 0},
        {"write echo", [](EngineFixture& f) { f.lib.Deliver(1, Framed("01 06 00 28 00 EB")); },
         Failure::UnexpectedFunction, 0},
        {"short count", [](EngineFixture& f) { f.lib.Deliver(1, Framed("01 03 04 00 EB 00 01")); },
         Failure::UnexpectedLength, 0},
        {"unplugged", [](EngineFixture& f) { f.lib.gone[1] = true; }, Failure::PortLost, 0},
    };
    for (const auto& c : cases) {
        lib.gone[1] = false;
        auto& got = Submit(Request::Read(1, 0x28, 1));
        c.line(*this);
        vt.Advance(10 * kTimeoutMs);
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].failure, c.failure) << c.name;
        EXPECT_EQ(got[0].exceptionCode, c.exceptionCode) << c.name;
        EXPECT_TRUE(got[0].registers.empty()) << c.name;
        EXPECT_FALSE(engine.Busy()) << c.name;
    }
    comm.CloseComm();
    auto& closed = Submit(Request::Read(1, 0x28, 1));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].failure, Failure::PortClosed);
}

TEST_F(EngineFixture, AnswerEndsAsSoonAsItIsComplete) {
    lib.onWrite = [this](int, const ByteArray&) { lib.Deliver(1, Framed("01 03 04 00 EB FF F1")); };
    auto& got = Submit(Request::Read(1, 0x28, 2));
    vt.Advance(2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].Ok());
    EXPECT_EQ(got[0].registers, (std::vector<uint16_t>{0x00EB, 0xFFF1}));

    // A request to station 0 takes the answer of whichever station is there.
    lib.onWrite = [this](int, const ByteArray&) { lib.Deliver(1, Framed("05 06 00 27 00 01")); };
    auto& echo = Submit(Request::Write(0, 0x27, {1}));
    vt.Advance(2);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_TRUE(echo[0].Ok());
    EXPECT_EQ(echo[0].registers, (std::vector<uint16_t>{1}));
}

// Timed from the request's end on the line (its 8 bytes take 8 ms at 9600
// baud) to the answer's last byte, to the millisecond the line is read at.
TEST_F(EngineFixture, AnAnswerIsTimedFromTheRequestsEndToItsLastByte) {
    FakeTimer module(vt);
    module.SetInterval(20);
    module.Tick.Listen([&] {
        module.SetEnabled(false);
        lib.Deliver(1, Framed("01 03 02 00 EB"));
    });
    lib.onWrite = [&](int, const ByteArray&) { module.SetEnabled(true); };
    auto& got = Submit(Request::Read(1, 0x28, 1));
    vt.Advance(50);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0].Ok());
    ASSERT_TRUE(got[0].answerTime.has_value());
    // The answer's last byte came 12 ms after the request's end, and was
    // read by the next poll.
    EXPECT_EQ(got[0].answerTime->resolutionMs, 1);
    EXPECT_GE(got[0].answerTime->ms, 12);
    EXPECT_LE(got[0].answerTime->ms, 12 + got[0].answerTime->resolutionMs);

    // No answer, no time.
    lib.onWrite = nullptr;
    auto& silent = Submit(Request::Read(1, 0x28, 1));
    vt.Advance(kTimeoutMs * 3);
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_FALSE(silent[0].answerTime.has_value());
}

// A module finds where a request begins by the silence before it: after an
// answer, the next request keeps 3.5 characters of silence from the
// answer's last byte, counted in microseconds; after no answer there is
// nothing to wait for.
TEST_F(EngineFixture, TheNextRequestKeepsTheSilenceAfterAnAnswer) {
    const uint32_t gapUs = 3646;  // 3.5 characters of 10 bits (8N1) at 9600 baud
    const struct {
        const char* name;
        bool answered;
        uint64_t idleMs;  // between the answer and the next request
        std::vector<uint32_t> pauses;
    } cases[] = {
        {"at once", true, 0, {gapUs}},
        {"a millisecond later", true, 1, {gapUs - 1000}},
        {"three milliseconds later", true, 3, {gapUs - 3000}},
        {"long after", true, 10, {}},
        {"after no answer", false, 0, {}},
    };
    for (const auto& c : cases) {
        pauses.clear();
        lib.onWrite = [&](int, const ByteArray&) {
            if (c.answered)
                lib.Deliver(1, Framed("01 03 02 00 EB"));
        };
        auto& first = Submit(Request::Read(1, 0x28, 1));
        vt.Advance(c.answered ? 1 : 10 * kTimeoutMs);
        ASSERT_EQ(first.size(), 1u) << c.name;
        vt.Advance(c.idleMs);
        lib.onWrite = nullptr;
        auto& second = Submit(Request::Read(1, 0x28, 1));
        EXPECT_EQ(pauses, c.pauses) << c.name;
        framing.StopWaiting();
        engine.FailAll(Failure::Cancelled);
        ASSERT_EQ(second.size(), 1u) << c.name;
    }
}

// A character is start, eight data bits, parity if any and one or two stop
// bits; the silence between frames is 3.5 of them at the port's rate.
TEST(FastFraming, SilenceComesFromTheLinesRealCharacter) {
    const struct {
        const char* line;
        int32_t baud, stopIndex, parityIndex;
        int bits;
        uint32_t gapUs;
    } cases[] = {
        {"9600 8N1", 9600, 0, 0, 10, 3646}, {"9600 8E1", 9600, 0, 2, 11, 4011},    {"9600 8N2", 9600, 1, 0, 11, 4011},
        {"9600 8O2", 9600, 1, 1, 12, 4375}, {"115200 8N1", 115200, 0, 0, 10, 304},
    };
    VirtualTime vt;
    VirtualClock clock(vt);
    FakePComm lib;
    lib.openable = {1};
    for (const auto& c : cases) {
        cComm comm(lib, clock);
        ASSERT_EQ(comm.OpenComm(1, c.baud, c.stopIndex, c.parityIndex), 0) << c.line;
        EXPECT_EQ(comm.BitsPerCharacter(), c.bits) << c.line;
        EXPECT_EQ(engine::FastFraming::GapUs(comm.Baudrate(), comm.BitsPerCharacter()), c.gapUs) << c.line;
    }
}

// Adapters deliver in chunks: a pause after the first byte or two, before
// the length is known, does not end the answer.
TEST_F(EngineFixture, AnAnswerPausedBeforeItsLengthIsKnownIsOneAnswer) {
    const ByteArray answer = Framed("01 03 04 00 EB FF F1");
    for (size_t head : {1u, 2u}) {
        SCOPED_TRACE(head);
        lib.onWrite = [&](int, const ByteArray&) { lib.Deliver(1, ByteArray(answer.begin(), answer.begin() + head)); };
        auto& got = Submit(Request::Read(1, 0x28, 2));
        vt.Advance(40);  // many times the silence that ends a frame of unknown length
        EXPECT_TRUE(got.empty());
        lib.Deliver(1, ByteArray(answer.begin() + head, answer.end()));
        vt.Advance(2);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].Ok()) << engine::Describe(got[0]);
    }
}

TEST_F(EngineFixture, RetriesWhatMayPassAndNotWhatIsFinal) {
    engine.SetRetries(2);
    auto& silent = Submit(Request::Read(1, 0x28, 1));
    vt.Advance(10 * kTimeoutMs);
    EXPECT_EQ(lib.Count("write"), 3);
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_EQ(silent[0].failure, Failure::NoAnswer);

    int writes = 0;
    lib.onWrite = [&](int, const ByteArray&) {
        // The first answer is spoiled, the second is good.
        lib.Deliver(1, ++writes == 1 ? Hex("01 03 02 00 EB 00 00") : Framed("01 03 02 00 EB"));
    };
    auto& second = Submit(Request::Read(1, 0x28, 1));
    vt.Advance(10 * kTimeoutMs);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].Ok());
    EXPECT_EQ(writes, 2);

    lib.onWrite = [this](int, const ByteArray&) { lib.Deliver(1, Framed("01 86 03")); };
    auto& refused = Submit(Request::Write(1, 0x27, {1}));
    vt.Advance(10 * kTimeoutMs);
    EXPECT_EQ(lib.Count("write"), 3 + 2 + 1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].failure, Failure::Exception);
}

// Two clients fill the queue at once; the line carries one request at a
// time and every reply carries its own request's registers.
TEST_F(EngineFixture, RequestsOfTwoClientsNeverInterleave) {
    bool awaiting = false;
    int overlaps = 0;
    lib.onWrite = [&](int, const ByteArray& frame) {
        overlaps += awaiting;
        awaiting = true;
        // The module answers with the register address as the value.
        const auto request = engine::Decode(ByteArray(frame.begin(), frame.end() - 2));
        ByteArray answer = {frame[0], 0x03, 0x02, static_cast<uint8_t>(request->address >> 8),
                            static_cast<uint8_t>(request->address)};
        rtu::AppendCrc(answer);
        lib.Deliver(1, answer);
    };
    std::vector<uint16_t> poller, button;
    for (uint16_t n = 0; n < 4; ++n) {
        engine.Submit(Request::Read(1, static_cast<uint16_t>(0x28 + n), 1), [&](const Reply& r) {
            awaiting = false;
            poller.push_back(r.Ok() ? r.registers[0] : 0);
        });
        engine.Submit(Request::Read(1, static_cast<uint16_t>(0x2F8 + n), 1), [&](const Reply& r) {
            awaiting = false;
            button.push_back(r.Ok() ? r.registers[0] : 0);
        });
    }
    EXPECT_EQ(lib.Count("write"), 1);  // the first went at once, the rest wait
    vt.Advance(1000);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(poller, (std::vector<uint16_t>{0x28, 0x29, 0x2A, 0x2B}));
    EXPECT_EQ(button, (std::vector<uint16_t>{0x2F8, 0x2F9, 0x2FA, 0x2FB}));
}

// An answer that comes after its request gave up is not taken for the
// next request's: what waited on the line before a write is dropped, and
// an answer of the wrong shape is refused.
TEST_F(EngineFixture, LateAnswerIsNotTheNextRequests) {
    auto& first = Submit(Request::Read(1, 0x28, 8));
    vt.Advance(kTimeoutMs + 5);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].failure, Failure::NoAnswer);
    lib.Deliver(1, Framed("01 03 02 00 EB"));  // the late answer, before the next write
    lib.onWrite = [this](int, const ByteArray&) { lib.Deliver(1, Framed("01 03 02 12 34")); };
    auto& second = Submit(Request::Read(1, 0x21, 1));
    vt.Advance(10);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].registers, (std::vector<uint16_t>{0x1234}));

    lib.onWrite = [this](int, const ByteArray&) {
        lib.Deliver(1, Framed("01 03 10 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08"));
    };
    auto& third = Submit(Request::Read(1, 0x21, 1));
    vt.Advance(10 * kTimeoutMs);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].failure, Failure::UnexpectedLength);
}

TEST_F(EngineFixture, FailAllEndsEveryRequestOnce) {
    auto& onLine = Submit(Request::Read(1, 0x28, 1));
    auto& queued = Submit(Request::Read(1, 0x29, 1));
    engine.FailAll(Failure::Cancelled);
    vt.Advance(10 * kTimeoutMs);
    ASSERT_EQ(onLine.size(), 1u);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(onLine[0].failure, Failure::Cancelled);
    EXPECT_EQ(queued[0].failure, Failure::Cancelled);
    EXPECT_EQ(lib.Count("write"), 1);
}

// A client may drop the engine from inside its reply.
TEST_F(EngineFixture, ReceiverMayDestroyTheEngine) {
    auto own = std::make_unique<engine::RequestEngine>(framing);
    lib.onWrite = [this](int, const ByteArray&) { lib.Deliver(1, Framed("01 03 02 00 EB")); };
    int replies = 0;
    own->Submit(Request::Read(1, 0x28, 1), [&](const Reply&) {
        ++replies;
        own.reset();
    });
    own->Submit(Request::Read(1, 0x29, 1), [&](const Reply&) { ++replies; });
    vt.Advance(100);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(lib.Count("write"), 1);
}

// Dropping everything tells every dropped request before anything new goes
// out, even a request submitted from one of those replies.
TEST_F(EngineFixture, FailAllTellsEveryoneBeforeAnythingNewGoesOut) {
    std::vector<std::string> events;
    lib.onWrite = [&](int, const ByteArray& frame) { events.push_back("write " + rtu::HexByte(frame[3])); };
    engine.Submit(Request::Read(1, 0x28, 1), [&](const Reply&) {
        events.push_back("reply 28");
        engine.Submit(Request::Read(1, 0x2A, 1), [&](const Reply&) { events.push_back("reply 2A"); });
    });
    engine.Submit(Request::Read(1, 0x29, 1), [&](const Reply&) { events.push_back("reply 29"); });
    engine.FailAll(Failure::Cancelled);
    EXPECT_EQ(events, (std::vector<std::string>{"write 28", "reply 28", "reply 29", "write 2A"}));
}

// A receiver may drop the engine even when its reply comes at once, from
// inside Submit (a closed port), with more requests waiting behind it.
TEST_F(EngineFixture, ReceiverMayDestroyTheEngineFromAnImmediateReply) {
    auto own = std::make_unique<engine::RequestEngine>(framing);
    int replies = 0;
    own->Submit(Request::Read(1, 0x28, 1), [&](const Reply&) { ++replies; });
    own->Submit(Request::Read(1, 0x29, 1), [&](const Reply&) {
        ++replies;
        own.reset();
    });
    own->Submit(Request::Read(1, 0x2A, 1), [&](const Reply&) { ++replies; });
    comm.CloseComm();
    vt.Advance(10 * kTimeoutMs);  // the first ends with the port gone; the second is refused and drops the engine
    EXPECT_EQ(replies, 2);
    EXPECT_EQ(own, nullptr);
}

}  // namespace
