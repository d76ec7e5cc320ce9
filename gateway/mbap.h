// Modbus TCP as bytes: the MBAP header in front of a PDU, what a request's
// PDU asks of a module, and the PDU that answers it. Pure functions over
// bytes, so the server holds no protocol and the parser can be fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/request.h"

namespace gateway::mbap {

constexpr size_t kHeaderBytes = 7;  // transaction, protocol, length, unit
constexpr size_t kMaxPduBytes = 253;
// The length field counts the unit and the PDU: a function code at least.
constexpr uint16_t kMinLength = 2;
constexpr uint16_t kMaxLength = 1 + kMaxPduBytes;

// Exception codes the gateway gives of its own.
constexpr uint8_t kIllegalFunction = 0x01;
constexpr uint8_t kIllegalAddress = 0x02;
constexpr uint8_t kIllegalValue = 0x03;
constexpr uint8_t kServerBusy = 0x06;
constexpr uint8_t kPathUnavailable = 0x0A;
constexpr uint8_t kTargetNoAnswer = 0x0B;

// A read may ask for at most this many registers, a block write carry at
// most this many: what fits a PDU.
constexpr uint16_t kMaxReadCount = 125;
constexpr uint16_t kMaxWriteCount = 123;

struct Frame {
    uint16_t transaction = 0;
    uint8_t unit = 0;
    std::vector<uint8_t> pdu;
};

enum class Parse {
    NeedMore,   // not a whole frame yet
    Ok,         // one frame taken: used bytes
    Malformed,  // not Modbus TCP: the connection is to be closed
};

// Takes the first frame of size bytes.
Parse ParseFrame(const uint8_t* data, size_t size, Frame& frame, size_t& used);

std::vector<uint8_t> EncodeFrame(uint16_t transaction, uint8_t unit, const std::vector<uint8_t>& pdu);

std::vector<uint8_t> ExceptionPdu(uint8_t function, uint8_t code);

// What a request PDU asks of the module at station, when the module does
// it: a read of holding registers, a single write or a block write. Else
// nothing, with the exception to answer: 0x01 for a function the module
// does not do, 0x03 for a PDU of the wrong length or count.
std::optional<engine::Request> ToRequest(uint8_t station, const std::vector<uint8_t>& pdu, uint8_t& exception);

bool IsWrite(const engine::Request& request);

// The PDU that answers request after reply: the module's own answer, its
// exception, or the gateway's exception when it did not answer (0x0B) or
// its bus cannot be reached (0x0A).
std::vector<uint8_t> ReplyPdu(const engine::Request& request, const engine::Reply& reply);

}  // namespace gateway::mbap
