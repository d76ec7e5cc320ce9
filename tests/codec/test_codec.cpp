/*
 * Checks the frame codec on fixed bytes: hex text to bytes and back, the CRC and its place in a
 * frame, and the signed value of a register. The tables pair an input with the result it must
 * give, and the tests share no state. Hex turns written bytes into a ByteArray, and Framed also
 * appends the CRC, low byte first.
 */
#include <gtest/gtest.h>

#include "rtu/codec.h"
#include "tests/support/fakes.h"

namespace {

struct CrcCase {
    const char* bytes;
    uint8_t lo, hi;
};

TEST(Codec, CrcOfKnownFrames) {
    const CrcCase cases[] = {
        {"01 03 00 28 00 01", 0x04, 0x02},
        {"00 03 00 00 00 05", 0x84, 0x18},
        {"01 03 02 00 EB", 0xF8, 0x0B},
    };
    for (const auto& c : cases) {
        uint8_t lo = 0, hi = 0;
        const ByteArray data = Hex(c.bytes);
        rtu::GetCRC(data, static_cast<int16_t>(data.size()), lo, hi);
        EXPECT_EQ(lo, c.lo) << c.bytes;
        EXPECT_EQ(hi, c.hi) << c.bytes;
    }
    // The length argument rules, not the size of the array: with 0 the two bytes are ignored and
    // the CRC keeps its start value, FF FF.
    uint8_t lo = 0, hi = 0;
    rtu::GetCRC(Hex("01 02"), 0, lo, hi);
    EXPECT_EQ(lo, 0xFF);
    EXPECT_EQ(hi, 0xFF);
}

TEST(Codec, FrameTest) {
    const ByteArray answer = Hex("01 03 02 00 EB F8 0B");
    EXPECT_TRUE(rtu::CheckCRC(answer, 7));
    ByteArray corrupt = answer;
    corrupt[4] = 0xEC;
    EXPECT_FALSE(rtu::CheckCRC(corrupt, 7));
    // FF FF is the CRC of no bytes at all, yet a frame without data is refused.
    EXPECT_FALSE(rtu::CheckCRC(Hex("FF FF"), 2));
    // Three bytes: the CRC of the first byte alone.
    const ByteArray one = Framed("01");
    ASSERT_EQ(one.size(), 3u);
    EXPECT_TRUE(rtu::CheckCRC(one, 3));
    EXPECT_EQ(answer, Hex("01 03 02 00 EB F8 0B"));  // not changed
}

TEST(Codec, FramingAppendsCrcLowByteFirst) {
    EXPECT_EQ(rtu::GetHEXString(Framed("01 03 00 28 00 01")), "01 03 00 28 00 01 04 02");
    EXPECT_EQ(rtu::GetHEXString(Framed("00 03 00 00 00 05")), "00 03 00 00 00 05 84 18");
    EXPECT_EQ(rtu::GetHEXString(Framed("01 03 00 dc 00 01")), rtu::GetHEXString(Framed("01 03 00 DC 00 01")));
}

TEST(Codec, HexTextToBytes) {
    struct Case {
        const char* text;
        const char* bytes;  // nullptr: the conversion fails
    };
    // Spaces at the ends are trimmed, but a double space inside leaves an empty piece and fails.
    // Pieces are judged by value, not length: "100" is over FF, while 21 zeros and a 1 are 01.
    const Case cases[] = {
        {"01 03 0A FF", "01 03 0A FF"},
        {"dc Fa fA", "DC FA FA"},
        {"  01 03  ", "01 03"},
        {"1 0FF", "01 FF"},
        {"01  03", nullptr},
        {"100", nullptr},
        {"0G", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"01 -1", nullptr},
        {"0000000000000000000001", "01"},
    };
    for (const auto& c : cases) {
        const auto bytes = rtu::GetByteArrForHexString(c.text, " ");
        if (c.bytes) {
            ASSERT_TRUE(bytes.has_value()) << c.text;
            EXPECT_EQ(rtu::GetHEXString(*bytes), c.bytes) << c.text;
        } else {
            EXPECT_FALSE(bytes.has_value()) << c.text;
        }
    }
}

TEST(Codec, BytesToTextIsUpperCase) {
    EXPECT_EQ(rtu::GetHEXString({0x01, 0x03, 0x0A, 0xFF}), "01 03 0A FF");
    EXPECT_EQ(rtu::GetHEXString({}), "");
}

TEST(Codec, SignedRegisterValue) {
    // a is the high byte, and the pair is two's complement: F8 00 is 63488 - 65536 = -2048.
    const struct {
        uint8_t a, b;
        float value;
    } cases[] = {{0x00, 0xEB, 235}, {0xF8, 0x00, -2048}, {0xFF, 0xFF, -1}, {0x80, 0x00, -32768}, {0x7F, 0xFF, 32767}};
    for (const auto& c : cases) {
        float v = 0;
        rtu::byte_to_Integer(v, c.a, c.b);
        EXPECT_EQ(v, c.value);
    }
}

}  // namespace
