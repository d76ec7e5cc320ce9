/*
 * Turns a request value into the bytes of a frame and back, and judges the bytes that come in
 * answer. Encode works on a request whose fields are already set, while Decode goes the other way
 * from a body without CRC and refuses one whose length does not fit its function. CheckAnswer
 * needs the request beside the answer, since the expected station, byte count and echo come from
 * it. The Reply it fills is what the text functions at the end read. Nothing is kept between
 * calls.
 */
#include "engine/request.h"

#include <cstdint>

namespace engine {

namespace {

// Does no bounds check: the caller must know that at + 1 lies inside the bytes.
uint16_t Word(const ByteArray& bytes, size_t at) { return rtu::Word(bytes.data() + at); }

}  // namespace

Request Request::Read(uint8_t station, uint16_t address, uint16_t count) {
    Request r;
    r.station = station;
    r.function = kReadHolding;
    r.address = address;
    r.count = count;
    return r;
}

Request Request::Write(uint8_t station, uint16_t address, std::vector<uint16_t> values) {
    Request r;
    r.station = station;
    // An empty list also becomes a block write, with count 0.
    r.function = values.size() == 1 ? kWriteSingle : kWriteMultiple;
    r.address = address;
    r.count = static_cast<uint16_t>(values.size());
    r.values = std::move(values);
    return r;
}

ByteArray Encode(const Request& r) {
    ByteArray bytes = {r.station, r.function};
    rtu::AppendWord(bytes, r.address);
    if (r.function == kReadHolding) {
        rtu::AppendWord(bytes, r.count);
    } else if (r.function == kWriteSingle) {
        rtu::AppendWord(bytes, r.values.empty() ? 0 : r.values[0]);
    } else {
        // The block's length comes from values, not from count, so a request filled in by hand is
        // framed by the values it really holds.
        rtu::AppendWord(bytes, static_cast<uint16_t>(r.values.size()));
        bytes.push_back(static_cast<uint8_t>(r.values.size() * 2));
        for (uint16_t v : r.values)
            rtu::AppendWord(bytes, v);
    }
    rtu::AppendCrc(bytes);
    return bytes;
}

std::optional<Request> Decode(const ByteArray& body) {
    if (body.size() < 6)
        return std::nullopt;
    Request r;
    r.station = body[0];
    r.function = body[1];
    r.address = Word(body, 2);
    switch (r.function) {
    case kReadHolding:
        if (body.size() != 6)
            return std::nullopt;
        r.count = Word(body, 4);
        return r;
    case kWriteSingle:
        if (body.size() != 6)
            return std::nullopt;
        // count keeps its default of 1, which is right for a single write.
        r.values = {Word(body, 4)};
        return r;
    case kWriteMultiple: {
        if (body.size() < 7)
            return std::nullopt;
        r.count = Word(body, 4);
        // Two registers need a byte count of 4 and a body of 11 bytes. The product is an int, so a
        // count of 128 asks for 256, which no single byte equals, and the body is refused.
        if (body[6] != r.count * 2 || body.size() != 7u + r.count * 2u)
            return std::nullopt;
        for (size_t i = 0; i < r.count; ++i)
            r.values.push_back(Word(body, 7 + 2 * i));
        return r;
    }
    default:
        return std::nullopt;
    }
}

Reply CheckAnswer(const Request& request, const ByteArray& answer) {
    Reply reply;
    // Stored before the first check, so that a failed reply still carries the bytes for logs and
    // messages.
    reply.answer = answer;
    const auto fail = [&reply](Failure why) {
        reply.failure = why;
        return reply;
    };
    // A size above 32767 does not fit the int16_t parameter, so 0 is passed rather than a wrapped
    // length. The checks below index the answer without a size test of their own, so this one must
    // stay first.
    if (!rtu::CheckCRC(answer, answer.size() > INT16_MAX ? 0 : static_cast<int16_t>(answer.size())))
        return fail(Failure::BadCrc);
    if (request.station != 0 && answer[0] != request.station)
        return fail(Failure::UnexpectedStation);
    // The mask drops the exception bit: 0x83 still counts as an answer to function 0x03.
    if ((answer[1] & 0x7F) != request.function)
        return fail(Failure::UnexpectedFunction);
    // The length its own first bytes promise; for a read, its byte count
    // must also be the request's.
    if (answer.size() != rtu::AnswerLength(answer))
        return fail(Failure::UnexpectedLength);
    // Reached only after the length check, so an exception answer of the wrong size is reported as
    // UnexpectedLength and its code is not read.
    if (answer[1] & 0x80) {
        reply.exceptionCode = answer[2];
        return fail(Failure::Exception);
    }
    if (request.function == kReadHolding) {
        if (answer[2] != request.count * 2)
            return fail(Failure::UnexpectedLength);
        reply.registers = rtu::RegisterValues(answer);
    } else if (request.function == kWriteSingle) {
        // The test for empty values must stand before values[0] is read.
        if (Word(answer, 2) != request.address || request.values.empty() || Word(answer, 4) != request.values[0])
            return fail(Failure::WrongEcho);
        reply.registers = {Word(answer, 4)};
    } else if (request.function == kWriteMultiple) {
        // The echo gives the number of registers, not their contents, so registers stays empty
        // after a block write.
        if (Word(answer, 2) != request.address || Word(answer, 4) != request.values.size())
            return fail(Failure::WrongEcho);
    }
    // Needed because a Reply starts out as NoAnswer.
    reply.failure = Failure::None;
    return reply;
}

uint8_t FunctionOf(const Reply& reply) {
    // An answer byte of 0x90 gives 0x10, so Describe can word exception 4 as a refused write.
    return reply.answer.size() >= 2 ? static_cast<uint8_t>(reply.answer[1] & 0x7F) : kReadHolding;
}

const char* ExceptionName(uint8_t code, uint8_t function) {
    switch (code) {
    case 0x01:
        return "illegal function";
    case 0x02:
        return "illegal data address";
    case 0x03:
        return "illegal data value";
    case 0x04:
        return IsWriteFunction(function) ? "the module refused the write" : "server device failure";
    case 0x05:
        return "acknowledge";
    case 0x06:
        return "server device busy";
    case 0x08:
        return "memory parity error";
    case 0x0A:
        return "gateway path unavailable";
    case 0x0B:
        return "gateway target failed to respond";
    default:
        return nullptr;
    }
}

std::string Describe(const Reply& reply) {
    const std::string bytes = " (" + rtu::GetHEXString(reply.answer) + ")";
    switch (reply.failure) {
    case Failure::None:
        return "answered";
    case Failure::NoAnswer:
        return "no answer";
    case Failure::BadCrc:
        return "the answer failed its CRC check" + bytes;
    case Failure::Exception: {
        std::string text = "the module answered with exception code " + std::to_string(reply.exceptionCode);
        // A code without a name leaves the text ending at its number.
        if (const char* name = ExceptionName(reply.exceptionCode, FunctionOf(reply)))
            text += std::string(": ") + name;
        return text;
    }
    case Failure::UnexpectedStation:
        return "an answer from another station" + bytes;
    case Failure::UnexpectedFunction:
        return "an answer to another function" + bytes;
    case Failure::UnexpectedLength:
        return "an answer of unexpected length" + bytes;
    case Failure::WrongEcho:
        return "an echo that is not the write's" + bytes;
    case Failure::PortLost:
        return "the port went away (adapter unplugged?)";
    case Failure::PortClosed:
        return "the port is not open";
    case Failure::Cancelled:
        return "cancelled";
    }
    // Reached only by a value outside the enumerators; with no default in the switch, compilers
    // can warn when a new Failure is not handled.
    return "unknown failure";
}

}  // namespace engine
