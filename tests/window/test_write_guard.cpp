// The main window's writes of values the tool writes only when forced, and
// its offer to follow a module to the line and station it was given.
#include <gtest/gtest.h>

#include "commission/apply.h"
#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"
#include "tests/support/window.h"

namespace {

// COM1 open at 9600 8N1, requests to station 1.
struct Rig : WindowRig {
    // The rate is chosen before Open, because the port opens at whatever row Combt holds. Row 5 is
    // 9600, which the follow tests rely on when they check that a declined offer leaves the port
    // alone.
    Rig() {
        Load();
        Select("Combt", 5);
        Open();
        SetText("Slaveaddr", "1");
    }
    // The count includes whatever was sent since the rig was made, so tests take it before a click
    // and compare with that, not with zero.
    size_t Sent() { return lib.Writes().size(); }
    // Spells out an expected frame in the form LastWrite reports it. The tables can then hold just
    // station, function and data, and Framed completes the bytes.
    std::string Frame(const std::string& unframed) { return "write 1 " + rtu::GetHEXString(Framed(unframed)); }
    // Gives a list a row its module does not have, as a list that one
    // day holds more than the tool writes would.
    void AddRow(const std::string& list, const char* text) {
        // The row goes in at the end and is then selected by count minus one. Its number is what
        // the write carries: a fourth parity row has index 3, so the expected frame ends in 00 03.
        w->List(list)->addItem(text);
        Select(list, w->List(list)->count() - 1);
    }
    void PickModel(int row) {
        // Setting the index from code does not make a QComboBox emit activated, which Qt keeps for
        // a user's choice, so the signal is sent by hand afterwards.
        w->List("Model")->setCurrentIndex(row);
        emit w->List("Model")->activated(row);
    }
    // Clicks and lets the module answer as it does when it takes the write.
    void Taken(const std::string& button, const std::string& echo) {
        // The request has to be out before the answer is given. For function 06 a module accepts
        // by repeating the request, so echo is normally the same bytes; a caller may also pass a
        // refusal such as 01 86 04.
        Click(button);
        Answer(Framed(echo));
    }
    // The questions asked so far that offer to follow the module.
    std::vector<std::string> Offers() {
        // Forced-write questions land in the same list as the offers, so the offers are picked out
        // by the word for "follow". A case that first insists on a forced value can therefore
        // still expect no offers.
        std::vector<std::string> offers;
        for (const auto& a : boxes.asked) {
            if (a.text.find("跟随") != std::string::npos)
                offers.push_back(a.text);
        }
        return offers;
    }
};

// These pieces are joined into the full expected question, one line for each setting and kGoOn
// once at the end. The tests compare the whole text, so a change of wording in the window must be
// made here too.
const std::string kOffsetRange = "本软件写入的偏移值为 -12.8 到 12.7";
const std::string kStationRange = "本软件写入的站地址为 1 到 247";
const std::string kUnreachable = "模块重启后将使用本软件无法打开的线路, 无法再与之通信";
const std::string kNotWritten = "不是本软件写入的值";
const std::string kGoOn = "\n仍要写入?";

std::string EightEnables(const std::string& value) {
    std::string lines;
    // The line break goes before every line but the first. None is left at the end because kGoOn
    // brings its own.
    for (int ch = 1; ch <= 8; ++ch)
        lines += (ch > 1 ? "\n" : "") + ("通道使能 CH" + std::to_string(ch) + " 设为 " + value + ": " + kNotWritten);
    return lines;
}

// One write the window has to ask about. The test runs it twice, each time on a fresh rig: once
// answered No and once Yes.
struct Forced {
    std::string name;
    std::function<void(Rig&)> choose;
    const char* button;
    std::string question;
    // Written without what Framed adds; the test passes it through Frame before comparing.
    std::string sent;     // on Yes
    // Looked up both as a box and as a list, and one of the two must exist. After No its text, and
    // for a list its row, must be as they were before the click.
    std::string control;  // the box or list the value was given in
};

std::vector<Forced> ForcedCases() {
    std::vector<Forced> cases;
    // Offsets travel as tenths in a signed 16-bit register. 20 becomes 200, or 00 C8; -12.9
    // becomes -129, or FF 7F; 12.75 rounds to 128, or 00 80, one step past the upper limit. 3276.7
    // and -3276.8 are the ends of what the register can hold.
    const struct {
        const char* text;
        const char* bytes;
    } offsets[] = {{"20", "00 C8"},     {"-12.9", "FF 7F"},   {"12.75", "00 80"}, {"-20", "FF 38"},
                   {"3276.7", "7F FF"}, {"-3276.8", "80 00"}, {"100", "03 E8"},   {"-13", "FF 7E"}};
    // Indexed by channel, CH1 first. The button numbers follow no order, so a new entry cannot be
    // derived from its neighbours.
    const char* offsetButtons[] = {"Command3",  "Command13", "Command15", "Command17",
                                   "Command40", "Command39", "Command37", "Command34"};
    // Each channel has its own offset register, counted up from 02 F8. CH8 is at 02 FF, so the sum
    // stays within the low byte and the high byte can be fixed text.
    for (int ch = 0; ch < 8; ++ch) {
        const std::string n = std::to_string(ch + 1);
        const std::string box = "just" + n;
        // Copied into strings that the lambda captures by value, since it is called long after
        // this loop and its table are gone.
        const std::string text = offsets[ch].text;
        cases.push_back({"offset CH" + n, [box, text](Rig& r) { r.SetText(box, text); }, offsetButtons[ch],
                         "偏移值 CH" + n + " 设为 " + text + ": " + kOffsetRange + kGoOn,
                         "01 06 02 " + rtu::HexByte(0xF8 + ch) + " " + offsets[ch].bytes, box});
    }
    cases.push_back({"all offsets, two outside",
                     [](Rig& r) {
                         // Two channels are outside, so the question has two lines but the write
                         // is still one frame: eight registers, 16 bytes of data. CH3 is the third
                         // pair, 00 C8, and CH6 the sixth, FF 7E; the untouched channels go out as
                         // zero.
                         r.SetText("just3", "20");
                         r.SetText("just6", "-13");
                     },
                     "Command19",
                     "偏移值 CH3 设为 20: " + kOffsetRange + "\n偏移值 CH6 设为 -13: " + kOffsetRange + kGoOn,
                     "01 10 02 F8 00 08 10 00 00 00 00 00 C8 00 00 00 00 FF 7E 00 00 00 00", "just3"});
    // The question quotes the text as typed, which the bytes need not show: 65536 goes out as 00
    // 00, the same as station 0, and 300 as 01 2C.
    const struct {
        const char* text;
        const char* sent;
    } stations[] = {{"0", "01 06 00 1E 00 00"},
                    {"248", "01 06 00 1E 00 F8"},
                    {"300", "01 06 00 1E 01 2C"},
                    {"-1", "01 06 00 1E 00 FF"},
                    {"65536", "01 06 00 1E 00 00"}};
    for (const auto& s : stations) {
        const std::string text = s.text;
        cases.push_back({std::string("station ") + s.text, [text](Rig& r) { r.SetText("fhGPRSaddr", text); },
                         "Command21", "站地址 设为 " + text + ": " + kStationRange + kGoOn, s.sent, "fhGPRSaddr"});
    }
    // The register takes the row number, not the rate, so row 9 is sent as 00 09. The reason given
    // here is the line the tool could not open afterwards, not a range.
    cases.push_back({"baud 56000", [](Rig& r) { r.Select("bt", 9); }, "Command6",
                     "波特率 设为 56000: " + kUnreachable + kGoOn, "01 06 00 1F 00 09", "bt"});
    cases.push_back({"stop bits 1.5", [](Rig& r) { r.Select("usart_stop", 1); }, "Command64",
                     "停止位 设为 1.5: " + kUnreachable + kGoOn, "01 06 00 22 00 01", "usart_stop"});
    cases.push_back({"parity row the module lacks", [](Rig& r) { r.AddRow("usart_PS", "MARK"); }, "Command60",
                     "校验 设为 MARK: " + kNotWritten + kGoOn, "01 06 00 23 00 03", "usart_PS"});
    cases.push_back({"backlight row the module lacks", [](Rig& r) { r.AddRow("LED_ON", "闪烁"); }, "Command74",
                     "背光 设为 闪烁: " + kNotWritten + kGoOn, "01 06 00 27 00 02", "LED_ON"});
    cases.push_back({"enable row the module lacks",
                     [](Rig& r) {
                         // Row 1 is CH2, whose enable register is one past the first: 02 58 + 1 =
                         // 02 59. The added row follows off and on, so its value is 2.
                         r.Select("CHx", 1);
                         r.AddRow("CH_EN", "半开");
                     },
                     "Command43", "通道使能 CH2 设为 半开: " + kNotWritten + kGoOn, "01 06 02 59 00 02", "CH_EN"});
    // No channel is chosen here, because this button writes one value to all eight. The question
    // still names each channel on a line of its own.
    cases.push_back({"all enables, row the module lacks", [](Rig& r) { r.AddRow("CH_EN", "半开"); }, "Command42",
                     EightEnables("半开") + kGoOn,
                     "01 10 02 58 00 08 10 00 02 00 02 00 02 00 02 00 02 00 02 00 02 00 02", "CH_EN"});
    return cases;
}

// The typed rule the window asks, beside the command line's text: every
// value outside the range with how, or else the line settings of a line the
// tool cannot open; empty exactly when the command line writes unforced.
TEST(WriteGuard, ForcedChangesAreTheCommandLinesRuleAsData) {
    using commission::Forced;
    const auto index = [](const char* key) { return model::IndexOfKey(key); };
    const struct {
        const char* name;
        // The last number of a change is the raw register value. For an offset 127 means 12.7 and
        // passes, 128 is just outside, and 0xFF7F is -129 as a signed number.
        std::vector<commission::Change> changes;
        // The first number is a position in the list of changes, not the index of a setting: the
        // stop bits come second in their case, hence 1. Where the refusal is left out, the
        // member's default is what gets compared.
        std::vector<Forced> forced;
    } cases[] = {
        {"in range", {{index("offset_ch1"), 0, 127}, {index("station"), 0, 247}, {index("baud_rate"), 0, 11}}, {}},
        {"43000", {{index("baud_rate"), 0, 8}}, {{0, Forced::Why::Unreachable}}},
        {"56000", {{index("baud_rate"), 0, 9}}, {{0, Forced::Why::Unreachable}}},
        {"1.5 stop bits", {{index("offset_ch2"), 0, 0}, {index("stop_bits"), 0, 1}}, {{1, Forced::Why::Unreachable}}},
        {"each offset outside, before the line",
         {{index("offset_ch1"), 0, 128},
          {index("offset_ch2"), 0, 5},
          {index("offset_ch3"), 0, 0xFF7F},
          {index("baud_rate"), 0, 9}},
         {{0, Forced::Why::OutsideRange, model::Refusal::OutsideRange},
          {2, Forced::Why::OutsideRange, model::Refusal::OutsideRange}}},
        {"station 0", {{index("station"), 0, 0}}, {{0, Forced::Why::OutsideRange, model::Refusal::OutsideRange}}},
        {"a K code under R",
         {{index("sensor_type"), 0, 0x10}},
         {{0, Forced::Why::OutsideRange, model::Refusal::NotOfModel}}},
    };
    for (const auto& c : cases) {
        const auto forced = commission::ForcedChanges(commission::Values{}, c.changes, 0);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(forced.size(), c.forced.size()) << c.name;
        for (size_t i = 0; i < forced.size(); ++i) {
            EXPECT_EQ(forced[i].change, c.forced[i].change) << c.name;
            EXPECT_EQ(forced[i].why, c.forced[i].why) << c.name;
            EXPECT_EQ(forced[i].refusal, c.forced[i].refusal) << c.name;
        }
        // The command line's rule and the typed one must agree on whether force is needed at all,
        // or the window would ask about a different set of writes than the command line refuses.
        EXPECT_EQ(commission::ForcedOnly(commission::Values{}, c.changes, 0).empty(), forced.empty()) << c.name;
    }
}

// Asked first, naming the setting, the value as given and why; No sends
// nothing and changes nothing, Yes sends what the button always sent.
TEST(WriteGuard, ValuesTheToolWritesOnlyWhenForcedAreAskedFirst) {
    for (const auto& c : ForcedCases()) {
        for (const bool yes : {false, true}) {
            Rig rig;
            c.choose(rig);
            rig.boxes.answers = {yes};
            // A marker value that shows whether the click touched the pending command. No must
            // leave the 9 standing, while Yes must replace it with the write's 0.
            rig.w->Pipeline().PendingCmd = 9;
            const size_t before = rig.Sent();
            QLineEdit* box = rig.w->Box(c.control);
            QComboBox* list = rig.w->List(c.control);
            ASSERT_TRUE(box || list) << c.name;
            const QString textBefore = box ? box->text() : list->currentText();
            const int rowBefore = list ? list->currentIndex() : -1;
            rig.Click(c.button);
            // Stops here if nothing was asked, since the next lines read the first entry. Exactly
            // one question is expected even when several values are outside.
            ASSERT_EQ(rig.boxes.asked.size(), 1u) << c.name;
            EXPECT_EQ(rig.boxes.asked[0].text, c.question) << c.name;
            EXPECT_FALSE(rig.boxes.asked[0].title.empty()) << c.name;
            EXPECT_TRUE(rig.boxes.shown.empty()) << c.name;
            if (!yes) {
                EXPECT_EQ(rig.Sent(), before) << c.name;
                EXPECT_EQ(rig.w->PendingCmd(), 9) << c.name;
                EXPECT_EQ(box ? box->text() : list->currentText(), textBefore) << c.name;
                EXPECT_EQ(list ? list->currentIndex() : -1, rowBefore) << c.name;
                // Declining is not a failed write, so the control must not be marked with a
                // failure.
                EXPECT_TRUE(rig.w->FailureOf(c.control).isEmpty()) << c.name;
                continue;
            }
            // One frame more than before, also for the buttons that write eight channels at once.
            ASSERT_EQ(rig.Sent(), before + 1) << c.name;
            EXPECT_EQ(rig.LastWrite(), rig.Frame(c.sent)) << c.name;
            EXPECT_EQ(rig.w->PendingCmd(), 0) << c.name;
        }
    }
}

// Every value the tool writes unasked goes out at once, as it always did.
TEST(WriteGuard, ValuesWithinTheRangeGoOutUnasked) {
    struct Case {
        std::string name;
        std::function<void(Rig&)> choose;
        const char* button;
        std::string sent;
    };
    // The limits apply to the rounded value, not the typed one: 12.74 becomes 127 tenths and
    // passes, whereas 12.75 becomes 128 and is among the forced cases. Likewise station 247.4 goes
    // out as 247, or 00 F7.
    std::vector<Case> cases = {
        {"offset 12.7", [](Rig& r) { r.SetText("just1", "12.7"); }, "Command3", "01 06 02 F8 00 7F"},
        {"offset -12.8", [](Rig& r) { r.SetText("just8", "-12.8"); }, "Command34", "01 06 02 FF FF 80"},
        {"offset 12.74 is 12.7", [](Rig& r) { r.SetText("just4", "12.74"); }, "Command17", "01 06 02 FB 00 7F"},
        {"offset -12.84 is -12.8", [](Rig& r) { r.SetText("just5", "-12.84"); }, "Command40", "01 06 02 FC FF 80"},
        {"offsets at both ends",
         [](Rig& r) {
             // The lowest and highest allowed offsets in one frame: CH1 is -128 tenths, FF 80, and
             // CH8 is 127, 00 7F.
             r.SetText("just1", "-12.8");
             r.SetText("just8", "12.7");
         },
         "Command19", "01 10 02 F8 00 08 10 FF 80 00 00 00 00 00 00 00 00 00 00 00 00 00 7F"},
        {"station 1", [](Rig& r) { r.SetText("fhGPRSaddr", "1"); }, "Command21", "01 06 00 1E 00 01"},
        {"station 247.4", [](Rig& r) { r.SetText("fhGPRSaddr", "247.4"); }, "Command21", "01 06 00 1E 00 F7"},
        {"stop bits 2.0", [](Rig& r) { r.Select("usart_stop", 2); }, "Command64", "01 06 00 22 00 02"},
        {"enable on", [](Rig& r) { r.Select("CH_EN", 1), r.Select("CHx", 7); }, "Command43", "01 06 02 5F 00 01"},
        {"all enables off", [](Rig& r) { r.Select("CH_EN", 0); }, "Command42",
         "01 10 02 58 00 08 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"restart", {}, "Command59", "01 06 00 25 5A A5"},
    };
    // Every rate the module's list keeps (never 43000) but 56000.
    for (int row = 0; row < 12; ++row) {
        // Rows 8 and 9 are 43000 and 56000, the two rates the tool cannot open. The row number is
        // the code sent, so skipping rows must not renumber the rest.
        if (row != 8 && row != 9)
            cases.push_back({"baud row " + std::to_string(row), [row](Rig& r) { r.Select("bt", row); }, "Command6",
                             "01 06 00 1F 00 " + rtu::HexByte(row)});
    }
    // Rows 0 to 2 are the ones the list really has; the forced case adds the next one, row 3.
    for (int row = 0; row < 3; ++row)
        cases.push_back({"parity row " + std::to_string(row), [row](Rig& r) { r.Select("usart_PS", row); }, "Command60",
                         "01 06 00 23 00 " + rtu::HexByte(row)});
    for (int row = 0; row < 2; ++row)
        cases.push_back({"backlight row " + std::to_string(row), [row](Rig& r) { r.Select("LED_ON", row); },
                         "Command74", "01 06 00 27 00 " + rtu::HexByte(row)});
    // A sensor type of the chosen model, each model.
    const int firstCodes[] = {0x00, 0x00, 0x10};
    for (int model = 0; model < 3; ++model)
        cases.push_back({"sensor type of model " + std::to_string(model),
                         [model](Rig& r) {
                             // The model comes first because it decides what a type row stands
                             // for: row 0 is code 0x00 under the first two models but 0x10 under
                             // the third.
                             r.PickModel(model);
                             r.Select("Array_type_CH1", 0);
                         },
                         "Command26", "01 06 00 DC 00 " + rtu::HexByte(firstCodes[model])});
    for (const auto& c : cases) {
        Rig rig;
        // The restart case has nothing to choose and leaves this empty; calling an empty
        // std::function would throw.
        if (c.choose)
            c.choose(rig);
        const size_t before = rig.Sent();
        rig.Click(c.button);
        EXPECT_TRUE(rig.boxes.asked.empty()) << c.name;
        ASSERT_EQ(rig.Sent(), before + 1) << c.name;
        EXPECT_EQ(rig.LastWrite(), rig.Frame(c.sent)) << c.name;
    }
}

// Input that is not a number, and a station box that names no station, are
// told as always, before any question.
TEST(WriteGuard, PromptsComeBeforeTheQuestion) {
    // Each case combines a missing or unreadable input with, in most of them, a value that would
    // need force. That shows the prompt wins. The offset "2O" ends in the letter O, not a zero, so
    // it is no number.
    const struct {
        const char* name;
        std::function<void(Rig&)> choose;
        const char* button;
        const char* prompt;
        int pending;  // after the click, from 9
    } cases[] = {
        {"offset not a number", [](Rig& r) { r.SetText("just2", "2O"); }, "Command13", "请先输入正确的数据值\r\n", 9},
        {"all offsets, one outside and one blank",
         [](Rig& r) {
             // CH1 alone would raise the question, but the blank CH5 further on must be found
             // first. All eight boxes therefore have to be read before anything is asked.
             r.SetText("just1", "20");
             r.SetText("just5", " ");
         },
         "Command19", "请先输入正确的数据值\r\n", 9},
        {"offset outside, no station",
         [](Rig& r) {
             r.SetText("just1", "20");
             r.SetText("Slaveaddr", "x");
         },
         "Command3", "请先输入正确的数据值\r\n", 9},
        {"station outside, no station",
         [](Rig& r) {
             r.SetText("fhGPRSaddr", "300");
             r.SetText("Slaveaddr", "");
         },
         "Command21", "请先输入正确的数据值\r\n", 9},
        {"56000, no station",
         [](Rig& r) {
             r.Select("bt", 9);
             r.SetText("Slaveaddr", "x");
         },
         "Command6", "请先输入正确的数据值\r\n", 9},
        // The channel-enable writes take a write's code before their tests.
        {"enable row the module lacks, no station",
         [](Rig& r) {
             // A channel is chosen here so that the bad station is the only thing left to complain
             // about. The next case is the reverse: a good station and no channel.
             r.Select("CHx", 0);
             r.AddRow("CH_EN", "半开");
             r.SetText("Slaveaddr", "x");
         },
         "Command43", "请先输入正确的数据值\r\n", 0},
        {"enable row the module lacks, no channel", [](Rig& r) { r.AddRow("CH_EN", "半开"); }, "Command43",
         "请先选择通道", 0},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.choose(rig);
        rig.w->Pipeline().PendingCmd = 9;
        const size_t before = rig.Sent();
        rig.Click(c.button);
        // A question before the prompt would ask the user to confirm a write that cannot be sent
        // anyway.
        EXPECT_TRUE(rig.boxes.asked.empty()) << c.name;
        ASSERT_EQ(rig.boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(rig.boxes.shown[0].text, c.prompt) << c.name;
        EXPECT_EQ(rig.Sent(), before) << c.name;
        EXPECT_EQ(rig.w->PendingCmd(), c.pending) << c.name;
    }
}

// A station write taken, then a restart answered: the window offers to
// follow. Yes moves the address box, and the next request goes there; No
// keeps both it and the port as they were.
TEST(Follow, AStationWriteAndARestartOfferToFollow) {
    for (const bool yes : {false, true}) {
        Rig rig;
        rig.SetText("fhGPRSaddr", "2");
        rig.Taken("Command21", "01 06 00 1E 00 02");
        // Taking the station write is not enough for an offer; the module moves only when it
        // restarts.
        EXPECT_TRUE(rig.boxes.asked.empty());
        rig.boxes.answers = {yes};
        // Counted after the rig has opened its port, so any reopening caused by the offer would
        // show as a difference.
        const int opens = rig.lib.Count("open"), closes = rig.lib.Count("close");
        rig.Taken("Command59", "01 06 00 25 5A A5");
        EXPECT_EQ(rig.Offers(), std::vector<std::string>{"模块将在重启后使用站 2 — 跟随?"});
        EXPECT_EQ(rig.Text("Slaveaddr"), yes ? "2" : "1");
        // The line did not change: the port stays open as it was.
        EXPECT_EQ(rig.lib.Count("open"), opens);
        EXPECT_EQ(rig.lib.Count("close"), closes);
        EXPECT_EQ(rig.lib.baud[1], 9600);
        // Shows where requests really go, not just what the box says: the first byte of the read
        // is the station, 02 after Yes and 01 after No.
        rig.Click("Command8");
        EXPECT_EQ(rig.LastWrite(), rig.Frame(yes ? "02 03 00 28 00 01" : "01 03 00 28 00 01"));
    }
}

// A line change names the line, and Yes reopens the port at it as the
// connection panel would.
TEST(Follow, ALineChangeNamesTheLineAndYesReopensThePort) {
    const struct {
        const char* name;
        std::function<void(Rig&)> writes;
        const char* question;
        long baud;
        // A row of the connection panel's list, which is not numbered like the module's. Two stop
        // bits are row 2 in usart_stop but row 1 in StopBit.
        int stopRow;
        int parityRow;
        const char* station;
    } cases[] = {
        {"rate and station",
         [](Rig& r) {
             r.Select("bt", 6);
             r.Taken("Command6", "01 06 00 1F 00 06");
             r.SetText("fhGPRSaddr", "2");
             r.Taken("Command21", "01 06 00 1E 00 02");
         },
         "模块将在重启后使用 19200 8N1, 站 2 — 跟随?", 19200, 0, 0, "2"},
        {"parity and stop bits",
         [](Rig& r) {
             r.Select("usart_PS", 2);
             r.Taken("Command60", "01 06 00 23 00 02");
             r.Select("usart_stop", 2);
             r.Taken("Command64", "01 06 00 22 00 02");
         },
         "模块将在重启后使用 9600 8E2, 站 1 — 跟随?", 9600, 1, 2, "1"},
        {"the last rate written counts",
         [](Rig& r) {
             // Two rates are taken before one restart. The offer must name 4800 from the second
             // write and not mention 19200.
             r.Select("bt", 6);
             r.Taken("Command6", "01 06 00 1F 00 06");
             r.Select("bt", 4);
             r.Taken("Command6", "01 06 00 1F 00 04");
         },
         "模块将在重启后使用 4800 8N1, 站 1 — 跟随?", 4800, 0, 0, "1"},
    };
    for (const auto& c : cases) {
        for (const bool yes : {false, true}) {
            Rig rig;
            c.writes(rig);
            rig.boxes.answers = {yes};
            rig.Taken("Command59", "01 06 00 25 5A A5");
            // Exactly one offer, however many line writes came before the restart, and it names
            // the complete line, including the settings that were not written.
            EXPECT_EQ(rig.Offers(), std::vector<std::string>{c.question}) << c.name;
            EXPECT_TRUE(rig.boxes.shown.empty()) << c.name;
            EXPECT_TRUE(rig.w->Comm().PortOpen()) << c.name;
            // Checked on the port itself and again in the panel's lists below, since after Yes the
            // two must agree. After No both stay at 9600 8N1 and station 1.
            EXPECT_EQ(rig.lib.baud[1], yes ? c.baud : 9600) << c.name;
            EXPECT_EQ(rig.Row("StopBit"), yes ? c.stopRow : 0) << c.name;
            EXPECT_EQ(rig.Row("Parity"), yes ? c.parityRow : 0) << c.name;
            EXPECT_EQ(rig.w->List("Combt")->currentText().toLong(), yes ? c.baud : 9600) << c.name;
            EXPECT_EQ(rig.Text("Slaveaddr"), yes ? c.station : "1") << c.name;
        }
    }
}

// Only a module the window knows it moved is offered: its own line write
// taken, at the station and line the restart went to, since the last
// restart or reset.
TEST(Follow, NoOfferWithoutALineWriteTakenForThatModule) {
    const struct {
        const char* name;
        std::function<void(Rig&)> before;
        // The station the restart is sent to. It selects the address in the module's answer, where
        // anything but 1 is taken as 3, and it is also what the address box must still hold at the
        // end.
        int restartStation;
    } cases[] = {
        {"restart alone", {}, 1},
        {"an offset written",
         [](Rig& r) {
             r.SetText("just1", "1.5");
             r.Taken("Command3", "01 06 02 F8 00 0F");
         },
         1},
        {"the station it has already",
         [](Rig& r) {
             r.SetText("fhGPRSaddr", "1");
             r.Taken("Command21", "01 06 00 1E 00 01");
         },
         1},
        {"station write refused",
         [](Rig& r) {
             r.SetText("fhGPRSaddr", "2");
             // Function 06 with its high bit set is a Modbus exception reply, so the station was
             // not changed and a restart moves nothing.
             r.Taken("Command21", "01 86 04");
         },
         1},
        {"station write unanswered",
         [](Rig& r) {
             r.SetText("fhGPRSaddr", "2");
             r.Click("Command21");
             // Runs past the point where the pipeline gives up, so the unanswered write is
             // finished before the restart is clicked.
             r.vt.Advance(RequestPipeline::kGiveUpMs + 1000);
         },
         1},
        {"restart of another station",
         [](Rig& r) {
             r.SetText("fhGPRSaddr", "2");
             r.Taken("Command21", "01 06 00 1E 00 02");
             // Station 1 took the write, but the restart goes to station 3, which the window has
             // no reason to think has moved.
             r.SetText("Slaveaddr", "3");
         },
         3},
        {"reset taken since",
         [](Rig& r) {
             r.SetText("fhGPRSaddr", "2");
             r.Taken("Command21", "01 06 00 1E 00 02");
             r.Taken("Command61", "01 06 01 09 A5 5A");
             // Cleared so that the check for message boxes below sees just what the restart brings
             // up.
             r.boxes.shown.clear();  // the reset's own message
         },
         1},
        {"port reopened at another rate since",
         [](Rig& r) {
             r.SetText("fhGPRSaddr", "2");
             r.Taken("Command21", "01 06 00 1E 00 02");
             // The write was taken on the old line. Once the port is open at another rate, a
             // station 1 answering there need not be the same module.
             r.Click("cmdClosePort");
             r.Select("Combt", 6);
             r.Open();
         },
         1},
        {"a rate the tool cannot open, insisted on",
         [](Rig& r) {
             r.Select("bt", 9);
             // Answers the question about the forced rate. The write is then taken, yet there must
             // be no offer, because the port could not follow to 56000.
             r.boxes.answers = {true};
             r.Taken("Command6", "01 06 00 1F 00 09");
         },
         1},
    };
    for (const auto& c : cases) {
        Rig rig;
        if (c.before)
            c.before(rig);
        rig.Taken("Command59", std::string(c.restartStation == 1 ? "01" : "03") + " 06 00 25 5A A5");
        // Looks at offers rather than at all questions, since the case with the forced rate has
        // already asked one.
        EXPECT_TRUE(rig.Offers().empty()) << c.name;
        EXPECT_TRUE(rig.boxes.shown.empty()) << c.name;
        EXPECT_EQ(rig.Text("Slaveaddr"), std::to_string(c.restartStation)) << c.name;
    }
}

// The offer follows one restart: a restart with no answer keeps the writes
// for the next one, and a restart answered uses them up, Yes or No.
TEST(Follow, OneOfferForTheRestartThatWasAnswered) {
    Rig rig;
    rig.SetText("fhGPRSaddr", "2");
    rig.Taken("Command21", "01 06 00 1E 00 02");
    rig.Click("Command59");
    // Nothing answers this restart, so the window cannot know whether it happened. It makes no
    // offer but must remember the station write.
    rig.vt.Advance(RequestPipeline::kGiveUpMs + 1000);
    EXPECT_TRUE(rig.Offers().empty());
    rig.Taken("Command59", "01 06 00 25 5A A5");
    EXPECT_EQ(rig.Offers().size(), 1u);
    rig.Taken("Command59", "01 06 00 25 5A A5");
    // The list of questions keeps growing, so a count still at 1 means the second answered restart
    // made no new offer.
    EXPECT_EQ(rig.Offers().size(), 1u);
    // No answer was queued for the offer, and it counts as declined: the address stays at 1.
    EXPECT_EQ(rig.Text("Slaveaddr"), "1");
}

// On the simulator: after the window's own rate and station writes and a
// restart, the module answers only where it was followed to.
TEST(FollowOnTheSimulator, AFollowedModuleAnswersAtItsNewLineAndStation) {
    for (const bool yes : {false, true}) {
        RealWindowRig b;
        SimProcess sim({"--temp", "1=23.5"});
        b.Load();
        ASSERT_TRUE(b.Open(sim.Port()));
        b.w->Box("Slaveaddr")->setText("1");
        b.w->Box("fhGPRSaddr")->setText("9");
        // The module keeps its old station and rate until it restarts. The rate write and the
        // restart below are therefore still sent to station 1 at 9600 and must be answered there.
        ASSERT_TRUE(b.Exchange("Command21"));
        b.List("bt")->setCurrentIndex(6);
        ASSERT_TRUE(b.Exchange("Command6"));
        b.boxes.answers = {yes};
        ASSERT_TRUE(b.Exchange("Command59"));
        ASSERT_EQ(b.boxes.asked.size(), 1u);
        EXPECT_EQ(b.boxes.asked[0].text, "模块将在重启后使用 19200 8N1, 站 9 — 跟随?");
        EXPECT_EQ(b.Text("Slaveaddr"), yes ? "9" : "1");
        // The same read tests both ways: it is answered if the window followed, and goes
        // unanswered if it still talks to station 1 on the old line.
        EXPECT_EQ(b.Exchange("Command8"), yes);
        if (yes) {
            EXPECT_EQ(b.Text("CH1"), "23.5");
        }
        // Holds after No as well: a read that gets no answer must not bring up a message box.
        EXPECT_TRUE(b.boxes.shown.empty());
    }
}

}  // namespace
