/*
 * Checks both halves of a read button's work with no window or port: the request text built from
 * its entry in the read table, and the control updates decoded from an answer. The code number
 * joins the two: the table gives it for a button, and the decoder chooses the control and the
 * number format by it. Answers are written here unframed and framed by the Decode helper. Expected
 * updates are built by small helpers and compared as whole lists, so their order and count matter
 * too.
 */
#include <gtest/gtest.h>

#include "app/main/buttons.h"
#include "app/main/decode.h"
#include "module/requests.h"
#include "tests/support/fakes.h"

namespace {

using decode::Update;

TEST(Requests, ReadTexts) {
    const struct {
        const char* button;
        const char* tail;
        // Tells the decoder what was asked, since the start address alone does not: Command8 and
        // Command12 both start at 00 28 but have codes 2 and 6.
        int code;
    } cases[] = {
        {"Command8", " 03 00 28 00 01", 2},   {"Command9", " 03 00 29 00 01", 3},
        {"Command10", " 03 00 2A 00 01", 4},  {"Command11", " 03 00 2B 00 01", 5},
        {"Command29", " 03 00 2C 00 01", 12}, {"Command30", " 03 00 2D 00 01", 13},
        {"Command31", " 03 00 2E 00 01", 14}, {"Command32", " 03 00 2F 00 01", 15},
        {"Command12", " 03 00 28 00 08", 6},  {"Command2", " 03 02 F8 00 01", 31},
        {"Command14", " 03 02 F9 00 01", 32}, {"Command16", " 03 02 FA 00 01", 33},
        {"Command18", " 03 02 FB 00 01", 34}, {"Command41", " 03 02 FC 00 01", 35},
        {"Command38", " 03 02 FD 00 01", 36}, {"Command35", " 03 02 FE 00 01", 37},
        {"Command33", " 03 02 FF 00 01", 38}, {"Command22", " 03 02 F8 00 08", 39},
        {"Command25", " 03 00 20 00 01", 8},  {"Command36", " 03 00 21 00 01", 11},
        {"Command20", " 03 00 1E 00 01", 9},  {"Command7", " 03 00 1F 00 01", 10},
        {"Command65", " 03 00 22 00 01", 50}, {"Command28", " 03 00 23 00 01", 51},
        {"Command73", " 03 00 27 00 01", 16}, {"Command27", " 03 00 DC 00 01", 20},
    };
    // The loop looks up only the buttons listed here; comparing the sizes makes a read added to
    // the table without a case fail.
    EXPECT_EQ(buttons::Reads().size(), std::size(cases));
    for (const auto& c : cases) {
        const buttons::Read* r = buttons::ReadByButton(c.button);
        ASSERT_NE(r, nullptr) << c.button;
        EXPECT_EQ(r->code, c.code) << c.button;
        for (const char* station : {"00", "01", "2C"})
            EXPECT_EQ(requests::ReadText(station, r->address, r->count), std::string(station) + c.tail) << c.button;
    }
    // One entry serves the channels and holds the first one's address: 0x0258 + 2 gives 0x025A,
    // channel 3.
    const auto& en = buttons::ChannelEnableRead();
    EXPECT_EQ(requests::ReadText("01", static_cast<uint16_t>(en.address + 2), en.count), "01 03 02 5A 00 01");
}

std::vector<Update> Decode(const std::string& unframed, int code, decode::Context ctx = {}) {
    return decode::DecodeAnswer(Framed(unframed), code, ctx);
}

// Row -1 means no row is selected, and the empty last field means the box is not marked with a
// reason.
Update Text(const char* control, const char* text) { return {Update::Kind::SetText, control, text, -1, {}}; }
// The module's sensor error marker: "错误", and the reason to mark the box with.
Update SensorError(const char* control) {
    return {Update::Kind::SetText, control, "错误", -1, decode::SensorErrorReason()};
}
Update Row(const char* control, int row) { return {Update::Kind::SelectRow, control, "", row, {}}; }
Update Message(const char* text) { return {Update::Kind::Message, "", text, -1, {}}; }

TEST(Decode, SingleValues) {
    const struct {
        const char* answer;
        int code;
        // Empty where the answer must change nothing, such as code 7 without the echoed A5 5A.
        std::vector<Update> updates;
    } cases[] = {
        {"01 03 02 00 EB", 2, {Text("CH1", "23.5")}},
        {"01 03 02 F8 00", 2, {SensorError("CH1")}},
        {"01 03 02 F8 01", 15, {Text("CH8", "-204.7")}},
        {"01 03 02 00 01", 12, {Text("CH5", "0.1")}},
        {"01 03 02 F8 00", 31, {Text("just1", "-204.8")}},
        {"01 03 02 FF F1", 38, {Text("just8", "-1.5")}},
        {"01 03 02 F8 00", 8, {SensorError("NtcTemp")}},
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
    // Registers are signed tenths for temperatures and offsets: F8 01 is -2047, shown as -204.7.
    // F8 00 is the error marker for a temperature but a plain -204.8 for offset code 31, and code
    // 11 is unsigned, so FF FF gives 65535.
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.answer, c.code), c.updates) << c.answer << " / " << c.code;
}

TEST(Decode, BlocksAndShortAnswers) {
    const auto all = Decode("01 03 10 00 EB 00 FA FF FB F8 00 00 00 00 01 7F FF 80 00", 6);
    // Byte count 10 is hexadecimal: 16 bytes, eight registers. The assertion stops the test before
    // the indexing below could run past a shorter list.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0], Text("CH1", "23.5"));
    EXPECT_EQ(all[1], Text("CH2", "25"));
    EXPECT_EQ(all[2], Text("CH3", "-0.5"));
    EXPECT_EQ(all[3], SensorError("CH4"));
    // Only F8 00 marks an error; 80 00, lower still, is an ordinary -32768 tenths.
    EXPECT_EQ(all[7], Text("CH8", "-3276.8"));

    // Three registers fill three channels; the rest keep their blanks.
    const auto three = Decode("01 03 06 00 01 00 02 00 03", 6);
    EXPECT_EQ(three, (std::vector<Update>{Text("CH1", "0.1"), Text("CH2", "0.2"), Text("CH3", "0.3")}));

    const auto offsets = Decode("01 03 04 00 0F FF F1", 39);
    EXPECT_EQ(offsets, (std::vector<Update>{Text("just1", "1.5"), Text("just2", "-1.5")}));

    // An exception answer or one without a whole register shows nothing.
    EXPECT_TRUE(Decode("01 83 02", 2).empty());
    EXPECT_TRUE(Decode("01", 2).empty());
    EXPECT_TRUE(Decode("01 03", 2).empty());
}

// The context holds the chosen model's index, -1 for none, and the number of entries in the type
// list.
TEST(Decode, SensorType) {
    const int R = 0, K = 2;
    EXPECT_EQ(Decode("01 03 02 00 0B", 20, {R, 4}), (std::vector<Update>{Row("Array_type_CH1", 2)}));
    EXPECT_EQ(Decode("01 03 02 FF 0B", 20, {K, 10}), (std::vector<Update>{Row("Array_type_CH1", 8)}));
    // A sensor type without an entry takes two updates, in this order: the selection is cleared,
    // then the text is blanked.
    EXPECT_EQ(Decode("01 03 02 00 10", 20, {R, 4}),
              (std::vector<Update>{Row("Array_type_CH1", -1), Text("Array_type_CH1", " ")}));
    // With no model and an empty list, the user is told to choose a model and the list is left
    // alone.
    EXPECT_EQ(Decode("01 03 02 00 10", 20, {-1, 0}), (std::vector<Update>{Message("请先选择型号")}));
    // A list left from a model that is no longer chosen shows no entry.
    EXPECT_EQ(Decode("01 03 02 00 00", 20, {-1, 4}),
              (std::vector<Update>{Row("Array_type_CH1", -1), Text("Array_type_CH1", " ")}));
}

}  // namespace
