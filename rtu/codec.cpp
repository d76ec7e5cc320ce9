/*
 * Converts between hex text, bytes and register words, and computes the CRC that closes a frame. A
 * request takes one path: FrameRequest splits the text into bytes and AppendCrc adds the two check
 * bytes. For an answer, AnswerLength tells how many bytes to expect, CheckCRC tests them and
 * RegisterValues unpacks them; RegisterValues does not look at the CRC itself, so the test has to
 * come first.
 */
#include "rtu/codec.h"

#include <algorithm>

namespace rtu {

void GetCRC(const ByteArray& data, int16_t nums, uint8_t& crcL, uint8_t& crcH) {
    uint16_t reg = 0xFFFF;
    // A negative count is taken as zero and a large one is cut to the data's size; with no bytes
    // the CRC stays 0xFFFF.
    const size_t count = nums < 0 ? 0 : std::min<size_t>(static_cast<size_t>(nums), data.size());
    for (size_t i = 0; i < count; ++i) {
        reg ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Bits leave at the low end, so the polynomial is in its reflected form and is applied
            // only when the bit shifted out is 1.
            if (reg & 1)
                reg = static_cast<uint16_t>((reg >> 1) ^ 0xA001);
            else
                reg = static_cast<uint16_t>(reg >> 1);
        }
    }
    crcL = static_cast<uint8_t>(reg & 0xFF);
    crcH = static_cast<uint8_t>(reg >> 8);
}

bool CheckCRC(const ByteArray& data, int16_t nums) {
    // At least one byte must precede the CRC, and the bound on the size keeps both index accesses
    // below inside the data.
    if (nums < 3 || static_cast<size_t>(nums) > data.size())
        return false;
    uint8_t lo = 0, hi = 0;
    GetCRC(data, static_cast<int16_t>(nums - 2), lo, hi);
    return lo == data[nums - 2] && hi == data[nums - 1];
}

std::string GetHEXString(const ByteArray& bData) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bData.size() * 3);
    for (size_t i = 0; i < bData.size(); ++i) {
        if (i)
            text += ' ';
        text += digits[bData[i] >> 4];
        text += digits[bData[i] & 0x0F];
    }
    return text;
}

namespace {

std::optional<uint8_t> ParseHexToken(const std::string& token) {
    if (token.empty())
        return std::nullopt;
    unsigned value = 0;
    for (char c : token) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > 0xFF)  // also keeps long runs of digits from overflowing
            return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

}  // namespace

std::optional<ByteArray> GetByteArrForHexString(const std::string& inHexString, const std::string& delimiter) {
    const size_t first = inHexString.find_first_not_of(' ');
    if (first == std::string::npos || delimiter.empty())
        return std::nullopt;
    const size_t last = inHexString.find_last_not_of(' ');
    const std::string text = inHexString.substr(first, last - first + 1);

    ByteArray bytes;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(delimiter, start);
        // At the last token end is npos and the length is huge, which substr cuts to the end of
        // the text. Two delimiters in a row give an empty token, so the whole text is refused.
        const auto byte = ParseHexToken(text.substr(start, end - start));
        if (!byte)
            return std::nullopt;
        bytes.push_back(*byte);
        if (end == std::string::npos)
            break;
        start = end + delimiter.size();
    }
    return bytes;
}

void byte_to_Integer(float& nums, uint8_t a, uint8_t b) {
    int value = a * 256 + b;
    // Two's complement by hand: F8 00 is 63488, less 65536 is -2048.
    if (value > 32767)
        value -= 65536;
    nums = static_cast<float>(value);
}

std::optional<size_t> AnswerLength(const ByteArray& partial) {
    if (partial.size() < 2)
        return std::nullopt;
    const uint8_t function = partial[1];
    if (function & 0x80)
        return 5;
    switch (function) {
    case 0x03:
        if (partial.size() < 3)
            return std::nullopt;
        // Station, function, byte count and two CRC bytes make the 5; eight registers carry 16
        // bytes, so the answer has 21.
        return 5 + static_cast<size_t>(partial[2]);
    case 0x06:
    case 0x10:
        return 8;
    default:
        return std::nullopt;
    }
}

uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

void AppendWord(ByteArray& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}

void AppendCrc(ByteArray& bytes) {
    const size_t n = bytes.size();
    // The array grows before the CRC is taken, since GetCRC writes through references to the two
    // new bytes and a later resize could move them. Only the first n bytes are summed, and n must
    // fit an int16_t.
    bytes.resize(n + 2);
    GetCRC(bytes, static_cast<int16_t>(n), bytes[n], bytes[n + 1]);
}

std::optional<ByteArray> FrameRequest(const std::string& hexText) {
    auto bytes = GetByteArrForHexString(hexText, " ");
    if (!bytes)
        return std::nullopt;
    AppendCrc(*bytes);
    return bytes;
}

std::string HexByte(int64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    // Masking also serves negative values: -1 gives "FF".
    const auto b = static_cast<uint8_t>(value & 0xFF);
    return {digits[b >> 4], digits[b & 0x0F]};
}

std::string Hex16(uint16_t value) { return HexByte(value >> 8) + " " + HexByte(value); }

std::vector<uint16_t> RegisterValues(const ByteArray& frame) {
    std::vector<uint16_t> values;
    if (frame.size() < 5 || (frame[1] & 0x80))
        return values;
    // The smaller of the two counts wins, so a truncated frame is not read past its end and extra
    // bytes after the announced ones are ignored.
    const size_t byBytes = (frame.size() - 5) / 2;
    const size_t byCount = frame[2] / 2u;
    const size_t count = byBytes < byCount ? byBytes : byCount;
    for (size_t i = 0; i < count; ++i)
        values.push_back(static_cast<uint16_t>(frame[3 + 2 * i] << 8 | frame[4 + 2 * i]));
    return values;
}

}  // namespace rtu
