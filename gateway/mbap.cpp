/*
 * Translates between Modbus TCP frames and the engine's requests and replies. A frame passes
 * through ParseFrame and ToRequest on the way in, and through ReplyPdu and EncodeFrame on the way
 * out; a PDU that ToRequest refuses is answered with ExceptionPdu instead. No state is kept
 * between calls, so the caller holds the receive buffer and carries the transaction and unit over
 * to the answer.
 */
#include "gateway/mbap.h"

namespace gateway::mbap {

namespace {

// A success PDU made from the registers, for a reply that does not carry
// the module's own bytes.
std::vector<uint8_t> BuiltPdu(const engine::Request& request, const engine::Reply& reply) {
    std::vector<uint8_t> pdu = {request.function};
    if (request.function == engine::kReadHolding) {
        // A byte count, two per register: 3 registers give 6. The read limit of 125 gives 250,
        // which still fits the byte.
        pdu.push_back(static_cast<uint8_t>(reply.registers.size() * 2));
        for (uint16_t v : reply.registers)
            rtu::AppendWord(pdu, v);
    } else if (request.function == engine::kWriteSingle) {
        rtu::AppendWord(pdu, request.address);
        rtu::AppendWord(pdu, request.values.empty() ? 0 : request.values[0]);
    } else {
        // A block write is confirmed by its address and the number of registers, not by their
        // values.
        rtu::AppendWord(pdu, request.address);
        rtu::AppendWord(pdu, static_cast<uint16_t>(request.values.size()));
    }
    return pdu;
}

}  // namespace

Parse ParseFrame(const uint8_t* data, size_t size, Frame& frame, size_t& used) {
    if (size < kHeaderBytes)
        return Parse::NeedMore;
    const uint16_t protocol = rtu::Word(data + 2);
    const uint16_t length = rtu::Word(data + 4);
    // Judged from the header alone, before the rest has arrived, so an impossible length is
    // refused at once and never waited for.
    if (protocol != 0 || length < kMinLength || length > kMaxLength)
        return Parse::Malformed;
    // The length counts the unit, the header's last byte.
    const size_t total = kHeaderBytes - 1 + length;
    // With a length of 6 the total is 7 - 1 + 6 = 12 bytes, 5 of them PDU. Until all are there,
    // frame and used stay untouched and the caller tries again with more.
    if (size < total)
        return Parse::NeedMore;
    frame.transaction = rtu::Word(data);
    frame.unit = data[6];
    frame.pdu.assign(data + kHeaderBytes, data + total);
    used = total;
    return Parse::Ok;
}

std::vector<uint8_t> EncodeFrame(uint16_t transaction, uint8_t unit, const std::vector<uint8_t>& pdu) {
    std::vector<uint8_t> bytes;
    bytes.reserve(kHeaderBytes + pdu.size());
    rtu::AppendWord(bytes, transaction);
    rtu::AppendWord(bytes, 0);
    // One more than the PDU, for the unit byte: a PDU of 5 bytes gives 6.
    rtu::AppendWord(bytes, static_cast<uint16_t>(pdu.size() + 1));
    bytes.push_back(unit);
    bytes.insert(bytes.end(), pdu.begin(), pdu.end());
    return bytes;
}

std::vector<uint8_t> ExceptionPdu(uint8_t function, uint8_t code) {
    // The high bit marks an exception: a failed 0x03 is answered as 0x83.
    return {static_cast<uint8_t>(function | 0x80), code};
}

std::optional<engine::Request> ToRequest(uint8_t station, const std::vector<uint8_t>& pdu, uint8_t& exception) {
    // Set ahead of the checks, so each early return below already carries its code; it changes to
    // kIllegalValue once the function is known.
    exception = kIllegalFunction;
    if (pdu.empty())
        return std::nullopt;
    const uint8_t function = pdu[0];
    if (function != engine::kReadHolding && function != engine::kWriteSingle && function != engine::kWriteMultiple)
        return std::nullopt;
    exception = kIllegalValue;
    // The decoder takes the station in front of the PDU, as on a serial line but with no CRC at
    // the end.
    ByteArray body = {station};
    body.insert(body.end(), pdu.begin(), pdu.end());
    auto request = engine::Decode(body);
    if (!request)
        return std::nullopt;
    // 125 registers make a reply of 2 + 250 = 252 bytes; 126 would need 254, over the 253 a PDU
    // may have.
    if (function == engine::kReadHolding && (request->count < 1 || request->count > kMaxReadCount))
        return std::nullopt;
    // A block write has 6 bytes before its data, so 123 registers make 252 bytes and 124 would
    // make 254.
    if (function == engine::kWriteMultiple && (request->count < 1 || request->count > kMaxWriteCount))
        return std::nullopt;
    exception = 0;
    return request;
}

bool IsWrite(const engine::Request& request) {
    return request.function == engine::kWriteSingle || request.function == engine::kWriteMultiple;
}

std::vector<uint8_t> ReplyPdu(const engine::Request& request, const engine::Reply& reply) {
    using engine::Failure;
    switch (reply.failure) {
    case Failure::None: {
        // The module's answer without its station and CRC, as it came.
        const ByteArray& a = reply.answer;
        // Four bytes are the station, the function and the two of the CRC, the least that can be
        // cut this way. An answer 01 03 02 00 2A with its CRC becomes 03 02 00 2A. Anything
        // shorter, or with another function, is rebuilt from the registers.
        if (a.size() >= 4 && a[1] == request.function)
            return std::vector<uint8_t>(a.begin() + 1, a.end() - 2);
        return BuiltPdu(request, reply);
    }
    case Failure::Exception:
        return ExceptionPdu(request.function, reply.exceptionCode);
    case Failure::PortClosed:
    case Failure::PortLost:
        return ExceptionPdu(request.function, kPathUnavailable);
    default:
        // No answer, or none that belongs to the request: to the client the
        // module failed to respond. A gateway stopping meanwhile is told the
        // same, since nothing more will come.
        return ExceptionPdu(request.function, kTargetNoAnswer);
    }
}

}  // namespace gateway::mbap
