#include <gtest/gtest.h>

#include <cmath>

#include "module/catalogue.h"
#include "module/numbers.h"
#include "module/registers.h"
#include "module/requests.h"
#include "tests/support/fakes.h"

namespace {

// Blanks and tabs around the number are accepted, blanks inside it are not. Spellings that strtod
// would take, such as "nan", "inf" and "0x10", must be refused, and so must "1e999", which is
// beyond the range of a double.
TEST(Numbers, NumberTest) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0", true, 0},     {" 12 ", true, 12}, {"+1.5", true, 1.5},    {"-0.25", true, -0.25}, {".5", true, 0.5},
        {"5.", true, 5},    {"1e2", true, 100}, {"2.5E-1", true, 0.25}, {"\t7\t", true, 7},     {"", false, 0},
        {" ", false, 0},    {"abc", false, 0},  {"1e999", false, 0},    {"nan", false, 0},      {"inf", false, 0},
        {"0x10", false, 0}, {"1,5", false, 0},  {"--1", false, 0},      {"1e", false, 0},       {"1 2", false, 0},
        {"+", false, 0},    {".", false, 0},
    };
    for (const auto& c : cases) {
        const auto v = numbers::ParseNumber(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << '"' << c.text << '"';
        // Compared only when a value was expected and one came, because reading an empty optional
        // is undefined behaviour.
        if (c.ok && v) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
    EXPECT_FALSE(numbers::ParseNumber(std::string(10000, '9')).has_value());
}

// The number is rounded, halves going to the even neighbour ("2.5" gives 2, "3.5" gives 4), and
// only the low byte is kept: 300 is 0x12C, so its token is "2C". It must still fit a signed 32-bit
// integer, so 2147483647 passes and 2147483648 does not.
TEST(Numbers, StationToken) {
    const struct {
        const char* text;
        const char* token;
    } cases[] = {{"0", "00"},   {"1", "01"},          {"17", "11"},         {"247", "F7"}, {"255", "FF"},
                 {"256", "00"}, {"300", "2C"},        {"-1", "FF"},         {"2.5", "02"}, {"3.5", "04"},
                 {" 1 ", "01"}, {"2147483647", "FF"}, {"-2147483648", "00"}};
    for (const auto& c : cases)
        EXPECT_EQ(numbers::StationToken(c.text).value_or("none"), c.token) << c.text;
    for (const char* bad : {"", " ", "x", "2147483648", "-2147483649", "1e10"})
        EXPECT_FALSE(numbers::StationToken(bad).has_value()) << bad;
}

// Stricter than ParseNumber: no blanks, fraction or exponent, and one sign at most. Both limits
// belong to the range, as "0" within 0 to 0 shows.
TEST(Numbers, WholeNumbers) {
    const struct {
        const char* text;
        long low, high;
        std::optional<long> value;
    } cases[] = {
        {"12", 1, 247, 12},  {"+7", 0, 255, 7},    {"-3", -5, 5, -3},
        {"0", 0, 0, 0},      {"248", 1, 247, {}},  {"0", 1, 247, {}},
        {"+-3", -5, 5, {}},  {"", 0, 9, {}},       {"+", 0, 9, {}},
        {" 1", 0, 9, {}},    {"1 ", 0, 9, {}},     {"1.0", 0, 9, {}},
        {"0x10", 0, 99, {}}, {"1e3", 0, 9999, {}}, {"99999999999999999999", 0, 9, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbers::ParseWhole(c.text, c.low, c.high), c.value) << c.text;
}

TEST(Numbers, OffsetEncoding) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {{"0", "00 00"},     {"1.5", "00 0F"},  {"-1.5", "FF F1"},   {"12.7", "00 7F"},
                 {"-12.8", "FF 80"}, {"0.25", "00 03"}, {"0.75", "00 08"},   {"-0.25", "FF FD"},
                 {"20", "00 C8"},    {"-20", "FF 38"},  {"3276.7", "7F FF"}, {"-3276.8", "80 00"}};
    for (const auto& c : cases) {
        const auto v = numbers::OffsetTenths(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(numbers::OffsetBytes(*v), c.bytes) << c.text;
    }
    for (const char* bad : {"3276.8", "-3276.9", "1e6", " ", "abc"})
        EXPECT_FALSE(numbers::OffsetTenths(bad).has_value()) << bad;
}

// Degrees are rounded on the text as typed, halves away from zero: the
// doubles of "0.15" and "1.05" lie below their halves and "0.25" is one
// exactly, so rounding the double would give 0.1, 1.0 and 0.2.
TEST(Numbers, TypedDegreesRoundOnTheirDecimalText) {
    const struct {
        const char* text;
        std::optional<int16_t> tenths;
    } cases[] = {
        {"0.15", 2},
        {"0.25", 3},
        {"-0.25", -3},
        {"0.35", 4},
        {"1.05", 11},
        {"-1.45", -15},
        {"9.95", 100},
        {"12.65", 127},
        {"0.249", 2},
        {"0.2499999999999999999999", 2},  // its double is 0.25 exactly
        {"0.05", 1},
        {"-0.05", -1},
        {"-0.04", 0},
        {"2", 20},
        {" 1.5", 15},
        {"\t-1.5 ", -15},
        {"+.25", 3},
        {"5.", 50},
        {"007.25", 73},
        {"2.5e-1", 3},
        {"25E-2", 3},
        {"0.0125e1", 1},
        {"1.25e1", 125},
        {"1e-400", 0},
        {"3276.74", 32767},
        {"-3276.84", -32768},
        {"3276.75", std::nullopt},
        {"-3276.85", std::nullopt},
        {"1e5", std::nullopt},
        {"123456789012345678901234567890", std::nullopt},
        {"1,5", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbers::TypedTenths(c.text), c.tenths) << '"' << c.text << '"';
        EXPECT_EQ(numbers::OffsetTenths(c.text), c.tenths) << '"' << c.text << '"';
    }
}

// A JSON number has lost its text: it rounds as the shortest text of its
// double, which is the text a person or a profile wrote.
TEST(Numbers, NumbersRoundAsTheirShortestText) {
    const struct {
        double degrees;
        std::optional<int16_t> tenths;
    } cases[] = {
        {0.15, 2},
        {0.25, 3},
        {-0.25, -3},
        {1.05, 11},
        {12.65, 127},
        {0.249, 2},
        {2, 20},
        {-3276.8, -32768},
        {3276.7, 32767},
        {3276.75, std::nullopt},
        {1e20, std::nullopt},
        {2.5e-7, 0},
        {NAN, std::nullopt},
        {INFINITY, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbers::NumberTenths(c.degrees), c.tenths) << c.degrees;
}

// Negative numbers do not follow two's complement here. The expected high byte is the quotient by
// 256 cut toward zero: -300 gives -1, so FF, with low byte D4, where two's complement would give
// FE D4.
TEST(Numbers, StationAddressEncoding) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {{"1", "00 01"},     {"247", "00 F7"}, {"300", "01 2C"},  {"65535", "FF FF"}, {"65536", "00 00"},
                 {"65792", "01 00"}, {"-1", "00 FF"},  {"-256", "FF 00"}, {"-300", "FF D4"},  {"0.5", "00 00"}};
    for (const auto& c : cases)
        EXPECT_EQ(numbers::StationAddressBytes(c.text).value_or("none"), c.bytes) << c.text;
    EXPECT_FALSE(numbers::StationAddressBytes("4294967296").has_value());
    EXPECT_FALSE(numbers::StationAddressBytes(" ").has_value());
}

// The sign must survive a whole part of zero (-5 is "-0.5"), and whole degrees carry no ".0".
TEST(Numbers, TemperatureText) {
    const struct {
        int tenths;
        const char* text;
    } cases[] = {{235, "23.5"},     {250, "25"},         {-5, "-0.5"},      {1, "0.1"},        {0, "0"},
                 {32767, "3276.7"}, {-32768, "-3276.8"}, {-2047, "-204.7"}, {-2048, "-204.8"}, {10, "1"}};
    for (const auto& c : cases)
        EXPECT_EQ(numbers::TemperatureText(c.tenths), c.text) << c.tenths;
}

// The texts end with the data and hold no checksum. In the block form the register is followed by
// the count, 00 08, and by the number of data bytes, 10 in hex, for 8 registers of 2 bytes.
TEST(Requests, WriteTexts) {
    EXPECT_EQ(requests::WriteSingleText("00", reg::kBaudRate, "00 06"), "00 06 00 1F 00 06");
    EXPECT_EQ(requests::WriteSingleText("00", reg::kOffset1, "FF 80"), "00 06 02 F8 FF 80");
    EXPECT_EQ(requests::WriteSingleText("00", reg::kSensorType, "00 10"), "00 06 00 DC 00 10");
    const std::vector<std::string> offsets = {"00 0F", "FF F1", "00 00", "00 00", "00 00", "00 00", "00 00", "00 7F"};
    EXPECT_EQ(requests::WriteBlockText("00", reg::kOffset1, offsets),
              "00 10 02 F8 00 08 10 00 0F FF F1 00 00 00 00 00 00 00 00 00 00 00 7F");
    EXPECT_EQ(requests::WriteBlockText("00", reg::kChannelEnable1, std::vector<std::string>(8, "00 01")),
              "00 10 02 58 00 08 10 00 01 00 01 00 01 00 01 00 01 00 01 00 01 00 01");
}

// Also proves that codes are unique within a model: the reverse lookup gives one index per code,
// so a duplicate would fail.
TEST(Catalogue, EveryEntryRoundTrips) {
    for (int model = 0; model < 3; ++model) {
        const auto* m = catalogue::ModelAt(model);
        ASSERT_NE(m, nullptr);
        for (size_t i = 0; i < m->types.size(); ++i) {
            uint8_t code = 0xEE;
            catalogue::ListIndex_to_type(model, static_cast<uint8_t>(i), code);
            int16_t index = 99;
            catalogue::type_to_ListIndex(model, code, index);
            EXPECT_EQ(index, static_cast<int16_t>(i)) << m->types[i].name;
        }
    }
}

TEST(Catalogue, ReverseMap) {
    const struct {
        uint8_t code;
        int16_t r, p, k;
    } cases[] = {{0, 0, 0, -1},   {1, 1, 1, -1},     {11, 2, -1, 8},  {12, 3, -1, 9},  {16, -1, -1, 0},
                 {23, -1, -1, 7}, {255, -1, -1, -1}, {2, -1, -1, -1}, {24, -1, -1, -1}};
    for (const auto& c : cases) {
        // The columns r, p and k belong to models 0, 1 and 2, in that order.
        const int16_t expected[3] = {c.r, c.p, c.k};
        for (int model = 0; model < 3; ++model) {
            int16_t index = 0;
            catalogue::type_to_ListIndex(model, c.code, index);
            EXPECT_EQ(index, expected[model]) << int(c.code) << " model " << model;
        }
    }
    uint8_t code = 0;
    catalogue::ListIndex_to_type(1, 2, code);
    EXPECT_EQ(code, 0);  // past the end of TRM4820P's list
    code = 7;
    catalogue::ListIndex_to_type(-1, 0, code);
    EXPECT_EQ(code, 7);  // no model: output untouched
    // A code missing from a known model's list gives -1, but an unknown model leaves the caller's
    // value alone.
    int16_t index = 5;
    catalogue::type_to_ListIndex(3, 0, index);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(catalogue::ModelAt(2)->types[8].name, "±75mV");
}

}  // namespace
