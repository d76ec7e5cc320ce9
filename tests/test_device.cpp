/*
 * Checks the device layer as plain functions, without window, port or clock. Typed text becomes
 * numbers and hex tokens, tokens become Modbus request texts, and answers become lists of Update
 * values that say which control shows what. The catalogue tests pin the mapping between sensor
 * codes and list rows, which the sensor-type decoding then relies on. Most cases sit in tables,
 * and the failure message carries the case's own text, so a new case is usually one more row.
 * Sentinel start values show whether an output parameter was written or left alone.
 */
#include <gtest/gtest.h>

#include "device/catalogue.h"
#include "device/decode.h"
#include "device/numbers.h"
#include "device/registers.h"
#include "device/requests.h"
#include "tests/support/fakes.h"

namespace {

using decode::Update;

// Blanks around a number are accepted, blanks inside it are not. The whole text must be a finite
// decimal number, so "1e", "0x10", "nan" and "1e999" give no value.
TEST(Numbers, NumberTest) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0", true, 0},     {" 12 ", true, 12},     {"+1.5", true, 1.5},  {"-0.25", true, -0.25}, {".5", true, 0.5},
        {"5.", true, 5},    {"1e2", true, 100},     {"2.5E-1", true, 0.25}, {"\t7\t", true, 7},
        {"", false, 0},     {" ", false, 0},        {"abc", false, 0},    {"1e999", false, 0},    {"nan", false, 0},
        {"inf", false, 0},  {"0x10", false, 0},     {"1,5", false, 0},    {"--1", false, 0},      {"1e", false, 0},
        {"1 2", false, 0},  {"+", false, 0},        {".", false, 0},
    };
    for (const auto& c : cases) {
        const auto v = numbers::ParseNumber(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << '"' << c.text << '"';
        if (c.ok && v) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
    // Ten thousand nines exceed the range of a double; the result must be no value, not infinity.
    EXPECT_FALSE(numbers::ParseNumber(std::string(10000, '9')).has_value());
}

TEST(Numbers, StationToken) {
    // The token is the low byte of the rounded number in hex: 300 is 0x12C, so "2C", and -1 gives
    // "FF". Halves round to the even neighbour, which is why 2.5 gives 02 and 3.5 gives 04.
    const struct {
        const char* text;
        const char* token;
    } cases[] = {{"0", "00"},    {"1", "01"},   {"17", "11"},  {"247", "F7"}, {"255", "FF"}, {"256", "00"},
                 {"300", "2C"},  {"-1", "FF"},  {"2.5", "02"}, {"3.5", "04"}, {" 1 ", "01"},
                 {"2147483647", "FF"},        {"-2147483648", "00"}};
    for (const auto& c : cases)
        EXPECT_EQ(numbers::StationToken(c.text).value_or("none"), c.token) << c.text;
    // Numbers outside the signed 32-bit range are refused rather than wrapped; the two limits
    // themselves pass in the table above.
    for (const char* bad : {"", " ", "x", "2147483648", "-2147483649", "1e10"})
        EXPECT_FALSE(numbers::StationToken(bad).has_value()) << bad;
}

TEST(Numbers, OffsetEncoding) {
    // Offsets travel as tenths in a signed 16-bit word: -1.5 becomes -15, which is FF F1. A half
    // tenth rounds to even, so 0.25 (2.5 tenths) gives 2 and 0.75 (7.5 tenths) gives 8.
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {{"0", "00 00"},    {"1.5", "00 0F"},     {"-1.5", "FF F1"},   {"12.7", "00 7F"},  {"-12.8", "FF 80"},
                 {"0.25", "00 02"}, {"0.75", "00 08"},    {"-0.25", "FF FE"},  {"20", "00 C8"},    {"-20", "FF 38"},
                 {"3276.7", "7F FF"}, {"-3276.8", "80 00"}};
    for (const auto& c : cases) {
        const auto v = numbers::OffsetTenths(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(numbers::OffsetBytes(*v), c.bytes) << c.text;
    }
    // 3276.8 would be 32768 tenths, one more than a signed word holds, while -3276.8 still fits.
    for (const char* bad : {"3276.8", "-3276.9", "1e6", " ", "abc"})
        EXPECT_FALSE(numbers::OffsetTenths(bad).has_value()) << bad;
}

TEST(Numbers, StationAddressEncoding) {
    // Large values keep their low 16 bits: 65792 is 0x10100, so "01 00". Negative ones are not
    // plain two's complement words. The high byte matches the quotient by 256 cut towards zero and
    // the low byte the number's low eight bits: -1 gives 00 and FF, -300 gives -1 (FF) and D4.
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {{"1", "00 01"},     {"247", "00 F7"},  {"300", "01 2C"},   {"65535", "FF FF"}, {"65536", "00 00"},
                 {"65792", "01 00"}, {"-1", "00 FF"},   {"-256", "FF 00"},  {"-300", "FF D4"},  {"0.5", "00 00"}};
    for (const auto& c : cases)
        EXPECT_EQ(numbers::StationAddressBytes(c.text).value_or("none"), c.bytes) << c.text;
    EXPECT_FALSE(numbers::StationAddressBytes("4294967296").has_value());
    EXPECT_FALSE(numbers::StationAddressBytes(" ").has_value());
}

TEST(Numbers, TemperatureText) {
    // A whole number drops its ".0", and -5 keeps its sign although its whole part is zero. -2048
    // is ordinary here; only decoding turns that value into an error text for some fields.
    const struct {
        int tenths;
        const char* text;
    } cases[] = {{235, "23.5"}, {250, "25"},         {-5, "-0.5"},         {1, "0.1"},    {0, "0"},
                 {32767, "3276.7"}, {-32768, "-3276.8"}, {-2047, "-204.7"}, {-2048, "-204.8"}, {10, "1"}};
    for (const auto& c : cases)
        EXPECT_EQ(numbers::TemperatureText(c.tenths), c.text) << c.tenths;
}

TEST(Requests, ReadTexts) {
    // The tail is function 03, the register address and the register count. The code is what
    // DecodeAnswer later uses to choose the target control, as code 2 leads to CH1 and code 31 to
    // just1.
    const struct {
        const char* button;
        const char* tail;
        int code;
    } cases[] = {
        {"Command8", " 03 00 28 00 01", 2},   {"Command9", " 03 00 29 00 01", 3},   {"Command10", " 03 00 2A 00 01", 4},
        {"Command11", " 03 00 2B 00 01", 5},  {"Command29", " 03 00 2C 00 01", 12}, {"Command30", " 03 00 2D 00 01", 13},
        {"Command31", " 03 00 2E 00 01", 14}, {"Command32", " 03 00 2F 00 01", 15}, {"Command12", " 03 00 28 00 08", 6},
        {"Command2", " 03 02 F8 00 01", 31},  {"Command14", " 03 02 F9 00 01", 32}, {"Command16", " 03 02 FA 00 01", 33},
        {"Command18", " 03 02 FB 00 01", 34}, {"Command41", " 03 02 FC 00 01", 35}, {"Command38", " 03 02 FD 00 01", 36},
        {"Command35", " 03 02 FE 00 01", 37}, {"Command33", " 03 02 FF 00 01", 38}, {"Command22", " 03 02 F8 00 08", 39},
        {"Command25", " 03 00 20 00 01", 8},  {"Command36", " 03 00 21 00 01", 11}, {"Command20", " 03 00 1E 00 01", 9},
        {"Command7", " 03 00 1F 00 01", 10},  {"Command65", " 03 00 22 00 01", 50}, {"Command28", " 03 00 23 00 01", 51},
        {"Command73", " 03 00 27 00 01", 16}, {"Command27", " 03 00 DC 00 01", 20},
    };
    // Ties the table to the list of reads: a read added there without a case here fails the test.
    EXPECT_EQ(requests::Reads().size(), std::size(cases));
    for (const auto& c : cases) {
        const requests::Read* r = requests::ReadByButton(c.button);
        ASSERT_NE(r, nullptr) << c.button;
        EXPECT_EQ(r->code, c.code) << c.button;
        for (const char* station : {"00", "01", "2C"})
            EXPECT_EQ(requests::ReadText(station, r->address, r->count), std::string(station) + c.tail) << c.button;
    }
    const auto& en = requests::ChannelEnableRead();
    // The channel enables start at 02 58, so adding 2 addresses the third channel, 02 5A.
    EXPECT_EQ(requests::ReadText("01", static_cast<uint16_t>(en.address + 2), en.count), "01 03 02 5A 00 01");
}

TEST(Requests, WriteTexts) {
    // Function 06 carries station, address and one value; the value arrives as ready hex text and
    // goes in unchanged.
    EXPECT_EQ(requests::WriteSingleText("00", reg::kBaudRate, "00 06"), "00 06 00 1F 00 06");
    EXPECT_EQ(requests::WriteSingleText("00", reg::kOffset1, "FF 80"), "00 06 02 F8 FF 80");
    EXPECT_EQ(requests::WriteSingleText("00", reg::kSensorType, "00 10"), "00 06 00 DC 00 10");
    const std::vector<std::string> offsets = {"00 0F", "FF F1", "00 00", "00 00", "00 00", "00 00", "00 00", "00 7F"};
    // Function 10 puts two counts before the data: 00 08 registers, then 10, which is hex for
    // their 16 bytes.
    EXPECT_EQ(requests::WriteBlockText("00", reg::kOffset1, offsets),
              "00 10 02 F8 00 08 10 00 0F FF F1 00 00 00 00 00 00 00 00 00 00 00 7F");
    EXPECT_EQ(requests::WriteBlockText("00", reg::kChannelEnable1, std::vector<std::string>(8, "00 01")),
              "00 10 02 58 00 08 10 00 01 00 01 00 01 00 01 00 01 00 01 00 01 00 01");
}

TEST(Catalogue, EveryEntryRoundTrips) {
    for (int model = 0; model < 3; ++model) {
        const auto* m = catalogue::ModelAt(model);
        ASSERT_NE(m, nullptr);
        for (size_t i = 0; i < m->types.size(); ++i) {
            // 0xEE and 99 are start values that should not pass for results: if either call left
            // its output alone, the comparison below would not match.
            uint8_t code = 0xEE;
            catalogue::ListIndex_to_type(model, static_cast<uint8_t>(i), code);
            int16_t index = 99;
            catalogue::type_to_ListIndex(model, code, index);
            EXPECT_EQ(index, static_cast<int16_t>(i)) << m->types[i].name;
        }
    }
}

TEST(Catalogue, ReverseMap) {
    // r, p and k are the expected rows for models 0, 1 and 2, with -1 where that model's list
    // lacks the code. Code 11, for example, is row 2 for model 0, absent for model 1 and row 8 for
    // model 2.
    const struct {
        uint8_t code;
        int16_t r, p, k;
    } cases[] = {{0, 0, 0, -1},  {1, 1, 1, -1},   {11, 2, -1, 8},   {12, 3, -1, 9},  {16, -1, -1, 0},
                 {23, -1, -1, 7}, {255, -1, -1, -1}, {2, -1, -1, -1}, {24, -1, -1, -1}};
    for (const auto& c : cases) {
        const int16_t expected[3] = {c.r, c.p, c.k};
        for (int model = 0; model < 3; ++model) {
            // Starts at 0 so that an expected -1 has to be written by the call.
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
    // An unknown model leaves the output untouched, unlike a known model without the code, which
    // sets it to -1.
    int16_t index = 5;
    catalogue::type_to_ListIndex(3, 0, index);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(catalogue::ModelAt(2)->types[8].name, "±75mV");
}

// Cases list an answer's bytes without the framing; Framed completes them because DecodeAnswer
// takes a whole frame.
std::vector<Update> Decode(const std::string& unframed, int code, decode::Context ctx = {}) {
    return decode::DecodeAnswer(Framed(unframed), code, ctx);
}

// These builders fill the fields a kind does not use: -1 for no row, an empty text, or an empty
// control name.
Update Text(const char* control, const char* text) { return {Update::Kind::SetText, control, text, -1}; }
Update Row(const char* control, int row) { return {Update::Kind::SelectRow, control, "", row}; }
Update Message(const char* text) { return {Update::Kind::Message, "", text, -1}; }

TEST(Decode, SingleValues) {
    // The same word can mean different things by code. F8 00 is -2048: codes 2 and 8 show it as an
    // error, but code 31, an offset, as -204.8. FF FF under code 11 reads unsigned as 65535. For
    // the reset, code 7, only the answer ending in A5 5A brings the success message.
    const struct {
        const char* answer;
        int code;
        std::vector<Update> updates;
    } cases[] = {
        {"01 03 02 00 EB", 2, {Text("CH1", "23.5")}},
        {"01 03 02 F8 00", 2, {Text("CH1", "错误")}},
        {"01 03 02 F8 01", 15, {Text("CH8", "-204.7")}},
        {"01 03 02 00 01", 12, {Text("CH5", "0.1")}},
        {"01 03 02 F8 00", 31, {Text("just1", "-204.8")}},
        {"01 03 02 FF F1", 38, {Text("just8", "-1.5")}},
        {"01 03 02 F8 00", 8, {Text("NtcTemp", "错误")}},
        {"01 03 02 01 2C", 9, {Text("fhGPRSaddr", "300")}},
        {"01 03 02 FF FF", 11, {Text("random_ID", "65535")}},
        {"01 03 02 01 01", 16, {Row("LED_ON", 1)}},
        {"01 03 02 00 03", 51, {}},  // parity 3 has no row
        {"01 03 02 00 02", 51, {Row("usart_PS", 2)}},
        {"01 03 02 00 01", 50, {Row("usart_stop", 1)}},
        {"01 03 02 00 08", 10, {Row("bt", 8)}},  // the list's own guard moves it on
        {"01 03 02 00 0C", 10, {}},
        {"01 03 02 00 01", 21, {Row("CH_EN", 1)}},
        {"01 03 02 00 EB", 0, {}},
        {"01 06 01 09 A5 5A", 7, {Message("复位成功")}},
        {"01 06 01 09 00 01", 7, {}},
        {"01 86 02", 7, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.answer, c.code), c.updates) << c.answer << " / " << c.code;
}

TEST(Decode, BlocksAndShortAnswers) {
    // Byte count 10 is hex for 16, so eight registers. FF FB is -5, shown as -0.5, and F8 00 marks
    // only its own channel as an error.
    const auto all = Decode("01 03 10 00 EB 00 FA FF FB F8 00 00 00 00 01 7F FF 80 00", 6);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0], Text("CH1", "23.5"));
    EXPECT_EQ(all[1], Text("CH2", "25"));
    EXPECT_EQ(all[2], Text("CH3", "-0.5"));
    EXPECT_EQ(all[3], Text("CH4", "错误"));
    EXPECT_EQ(all[7], Text("CH8", "-3276.8"));

    // Three registers fill three channels; the rest keep their blanks.
    const auto three = Decode("01 03 06 00 01 00 02 00 03", 6);
    EXPECT_EQ(three, (std::vector<Update>{Text("CH1", "0.1"), Text("CH2", "0.2"), Text("CH3", "0.3")}));

    const auto offsets = Decode("01 03 04 00 0F FF F1", 39);
    EXPECT_EQ(offsets, (std::vector<Update>{Text("just1", "1.5"), Text("just2", "-1.5")}));

    // An exception answer or one without a whole register shows nothing.
    EXPECT_TRUE(Decode("01 83 02", 2).empty());
    // These answers end before a byte count or any data, so decoding has to check the length
    // before it reads on.
    EXPECT_TRUE(Decode("01", 2).empty());
    EXPECT_TRUE(Decode("01 03", 2).empty());
}

TEST(Decode, SensorType) {
    // The context holds the chosen model and, in these cases, a number that matches the length of
    // that model's list: 4 for model 0 and 10 for model 2.
    const int R = 0, K = 2;
    EXPECT_EQ(Decode("01 03 02 00 0B", 20, {R, 4}), (std::vector<Update>{Row("Array_type_CH1", 2)}));
    // The high byte FF does not matter: 0B is code 11, which is row 8 in this model's list.
    EXPECT_EQ(Decode("01 03 02 FF 0B", 20, {K, 10}), (std::vector<Update>{Row("Array_type_CH1", 8)}));
    // Code 16 exists for model 2 only, so under model 0 the selection is cleared and the text
    // blanked.
    EXPECT_EQ(Decode("01 03 02 00 10", 20, {R, 4}),
              (std::vector<Update>{Row("Array_type_CH1", -1), Text("Array_type_CH1", " ")}));
    // With no model and an empty list, the user is asked to choose a model first.
    EXPECT_EQ(Decode("01 03 02 00 10", 20, {-1, 0}), (std::vector<Update>{Message("请先选择型号")}));
    // A list left from a model that is no longer chosen shows no entry.
    EXPECT_EQ(Decode("01 03 02 00 00", 20, {-1, 4}),
              (std::vector<Update>{Row("Array_type_CH1", -1), Text("Array_type_CH1", " ")}));
}

}  // namespace
