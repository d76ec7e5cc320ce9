// A request to a module as a value, the answer it gets as a value, and the
// check that decides whether an answer belongs to its request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rtu/codec.h"

namespace engine {

constexpr uint8_t kReadHolding = 0x03;
constexpr uint8_t kWriteSingle = 0x06;
constexpr uint8_t kWriteMultiple = 0x10;

constexpr bool IsWriteFunction(uint8_t function) { return function == kWriteSingle || function == kWriteMultiple; }

struct Request {
    uint8_t station = 1;  // 0 asks whoever is on the line
    uint8_t function = kReadHolding;
    uint16_t address = 0;
    uint16_t count = 1;            // registers read
    std::vector<uint16_t> values;  // registers written

    static Request Read(uint8_t station, uint16_t address, uint16_t count);
    // One value as a single-register write, several as a block.
    static Request Write(uint8_t station, uint16_t address, std::vector<uint16_t> values);
};

// The frame of a request, CRC included.
ByteArray Encode(const Request& request);

// The request a frame body (no CRC) stands for; nothing when it is not a
// read, single write or block write of well-formed length.
std::optional<Request> Decode(const ByteArray& body);

enum class Failure {
    None,
    NoAnswer,
    BadCrc,
    Exception,
    UnexpectedStation,
    UnexpectedFunction,
    UnexpectedLength,
    WrongEcho,  // a write's echo names another register or value
    PortLost,
    PortClosed,  // nothing was written: the port is not open
    Cancelled,   // dropped by its owner before it was answered
};

// How long the module took over an answer: from the end of its request on
// the line (the write's end, plus the frame's time on the wire) to the
// answer's last byte. A framing reads the line every resolutionMs, so the
// last byte came up to that much before it was seen: ms is an upper bound.
// A framing that is woken by the bytes themselves knows it to the
// microsecond (us; 0 where only milliseconds are known).
struct AnswerTime {
    int ms = 0;
    int resolutionMs = 0;
    int us = 0;
};

struct Reply {
    Failure failure = Failure::NoAnswer;
    uint8_t exceptionCode = 0;             // with Failure::Exception
    std::vector<uint16_t> registers;       // a read's values; a single write's echoed value
    ByteArray answer;                      // the bytes as they came, CRC included
    std::optional<AnswerTime> answerTime;  // when an answer came and its framing could time it

    bool Ok() const { return failure == Failure::None; }
};

// Checks an answer against its request in this order: CRC, station (any
// answers a request to station 0), function, exception, length, and for a
// write its echo: the register and value, or the first register and count.
Reply CheckAnswer(const Request& request, const ByteArray& answer);

// The function an answer is to: an exception answer carries the request's
// with its top bit set. A read's when the reply holds no answer.
uint8_t FunctionOf(const Reply& reply);

// Modbus's name of an exception code, in English; nullptr for a code
// Modbus does not define. On a write (function 0x06 or 0x10) a server
// device failure is this module refusing the value, and is named so.
const char* ExceptionName(uint8_t code, uint8_t function = kReadHolding);

// What went wrong, in a few words for people.
std::string Describe(const Reply& reply);

}  // namespace engine
