// Modbus RTU frame codec: CRC-16/MODBUS, frame test, hex text <-> bytes and
// the signed 16-bit register value. Stateless; no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using ByteArray = std::vector<uint8_t>;

namespace rtu {

// CRC of the first nums bytes of data (bit by bit, init 0xFFFF, poly 0xA001).
void GetCRC(const ByteArray& data, int16_t nums, uint8_t& crcL, uint8_t& crcH);

// True when the last two of the first nums bytes are the CRC of the bytes
// before them; false for fewer than three bytes.
bool CheckCRC(const ByteArray& data, int16_t nums);

// "01 03 0A FF": upper case, one space between bytes.
std::string GetHEXString(const ByteArray& bData);

// One byte per delimiter-separated token; nothing at all when any token is
// empty, not hexadecimal or above 0xFF, or when there is no token.
std::optional<ByteArray> GetByteArrForHexString(const std::string& inHexString, const std::string& delimiter = " ");

// High byte a, low byte b as a signed 16-bit value.
void byte_to_Integer(float& nums, uint8_t a, uint8_t b);

// The length of the answer whose first bytes are given, once those bytes
// tell it: an exception answer is 5 bytes, a read answer 5 plus its byte
// count, a write echo 8; nothing while too few bytes have come or for other
// functions (their end is the line's silence).
std::optional<size_t> AnswerLength(const ByteArray& partial);

// A register's 16 bits as they travel, high byte first: read from two bytes,
// appended as two bytes.
uint16_t Word(const uint8_t* bytes);
void AppendWord(ByteArray& bytes, uint16_t value);

// Appends the CRC of all bytes, low byte first: a frame ready for the wire.
void AppendCrc(ByteArray& bytes);

// The bytes of a hex command text followed by their CRC, low byte first.
std::optional<ByteArray> FrameRequest(const std::string& hexText);

// Two upper-case hex digits of the low 8 bits.
std::string HexByte(int64_t value);
// "HH LL" of a 16-bit value, high byte first as registers travel.
std::string Hex16(uint16_t value);

// The register values a read answer carries: as many as its byte count
// says and its bytes hold, never its CRC; none for an exception answer.
std::vector<uint16_t> RegisterValues(const ByteArray& frame);

}  // namespace rtu
