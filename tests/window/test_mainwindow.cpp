/*
 * Drives the main window as a user would, by choosing rows, typing and clicking, and checks what
 * reaches the port, the boxes and the controls. Each test builds its own WindowRig, which stands
 * in for the port library, the settings, the message boxes and the clock, so no state passes from
 * one test to the next. Settings have to be in place before Load, which reads them, and Open has
 * to come before a click that is expected to write. A read then runs from Click, which blanks a
 * control and writes a frame, through Answer, which feeds the reply bytes in, to the text the
 * control shows.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>

#include "app/main/mainlayout.h"
#include "tests/support/window.h"

namespace {

// Takes the rows alone, in list order. The text in an editable list's field need not be one of its
// rows, so a placeholder such as 请选择 does not appear here.
std::vector<std::string> Entries(QComboBox* list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list->count(); ++i)
        entries.push_back(list->itemText(i).toStdString());
    return entries;
}

// Walks the layout table and compares each built widget with its row, so a control that is
// missing, moved or put in the wrong frame is reported by its name.
TEST(MainWindow, EveryControlOfTheLayoutIsBuiltInPlace) {
    WindowRig rig;
    frmMain& w = rig.Load();
    EXPECT_EQ(w.size(), QSize(657, 718));
    EXPECT_EQ(w.windowTitle().toStdString(), "TRM4820R/P/K 热电阻型 调试软件");  // no web address set
    for (const auto& c : mainlayout::Controls()) {
        QWidget* widget = w.Control(c.name);
        // Has to stop the test, since the lines below use the pointer.
        ASSERT_NE(widget, nullptr) << c.name;
        // The table counts 15 units to a pixel, and the division drops any remainder. A width of
        // 1215 gives 81 pixels. A child's position is measured from its frame, in the table as in
        // the widget.
        EXPECT_EQ(widget->geometry(), QRect(c.left / 15, c.top / 15, c.width / 15, c.height / 15)) << c.name;
        EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), c.fontPt) << c.name;
        if (c.toolTip) {
            EXPECT_EQ(widget->toolTip().toStdString(), c.toolTip) << c.name;
        }
        if (c.kind == mainlayout::Kind::Button && c.caption) {
            EXPECT_EQ(w.Button(c.name)->text().toStdString(), c.caption) << c.name;
        }
        // A row that names no parent sits directly on the window.
        const QWidget* expectedParent = c.parent ? w.Control(c.parent) : &w;
        EXPECT_EQ(widget->parentWidget(), expectedParent) << c.name;
    }
    // Every control lies inside the window.
    for (const auto& c : mainlayout::Controls()) {
        // Only controls placed directly on the window can be compared with its rectangle; the
        // geometry of a control in a frame is relative to that frame.
        if (!c.parent) {
            EXPECT_TRUE(w.rect().contains(w.Control(c.name)->geometry())) << c.name;
        }
    }
    // Twelve rates make 11 the last row that can be restored from the settings.
    EXPECT_EQ(Entries(w.List("Combt")).size(), 12u);
    EXPECT_EQ(Entries(w.List("usart_stop")), (std::vector<std::string>{"1.0", "1.5", "2.0"}));
    EXPECT_EQ(Entries(w.List("Model")), (std::vector<std::string>{"TRM4820R", "TRM4820P", "TRM4820K"}));
    // The prompt is text in the field and not a row, so the list still offers just the three
    // models.
    EXPECT_EQ(w.List("Model")->currentText().toStdString(), "请选择");
    EXPECT_EQ(rig.Row("bt"), -1);
    // Station 0 is what requests carry until a test types another, which is why many frames below
    // begin with 00.
    EXPECT_EQ(rig.Text("Slaveaddr"), "0");
    EXPECT_EQ(rig.Text("just8"), "0");
}

// The saved choices are row numbers, not port numbers or rates: "2" is the third port found,
// COM12, and "5" is the row of 9600.
TEST(MainWindow, LoadListsOpenablePortsAndRestoresChoices) {
    WindowRig rig;
    rig.settings.values["Config/ComPort"] = "2";
    rig.settings.values["Config/Baudrate"] = "5";
    rig.deviceOf = [](int port) { return "/dev/port" + std::to_string(port); };
    frmMain& w = rig.Load();
    EXPECT_EQ(Entries(w.List("ComboPort")), (std::vector<std::string>{"COM1", "COM3", "COM12"}));
    // The device is looked up by port number, so row 2 asks for port 12 and gets /dev/port12.
    EXPECT_EQ(w.List("ComboPort")->itemData(2, Qt::ToolTipRole).toString(), "/dev/port12");
    EXPECT_EQ(rig.Row("ComboPort"), 2);
    EXPECT_EQ(w.List("Combt")->currentText(), "9600");
    EXPECT_EQ(rig.Row("StopBit"), 0);
    EXPECT_EQ(rig.Row("Parity"), 0);
    EXPECT_TRUE(rig.Enabled("ComboPort"));
    EXPECT_TRUE(rig.Enabled("cmdOpenPort"));
    EXPECT_FALSE(rig.Enabled("cmdClosePort"));
    EXPECT_TRUE(rig.boxes.shown.empty());
    EXPECT_EQ(w.MonitorText(),
              "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n8种热电偶类型可选择，\r\n"
              "正负温测量，温度精确到一位小数点\r\n");
}

// A launcher's choices stand over the saved ones; one that cannot be chosen
// is named, and a port that is not there leaves none chosen. The model is kept with the other choices, and its sensor
// list is there at the next start.
TEST(MainWindow, StartChoicesAndTheSavedModel) {
    WindowRig rig;
    rig.settings.values["Config/ComPort"] = "0";
    rig.settings.values["Config/Baudrate"] = "0";
    frmMain& w = rig.Load();
    // Names a port number, a rate and a station, unlike the settings, which hold rows. Both saved
    // rows are 0, so COM12 and 9600 can only have come from this call.
    w.ChooseAtStart({12, 9600, std::string("1")});
    EXPECT_EQ(w.List("ComboPort")->currentText(), "COM12");
    EXPECT_EQ(w.List("Combt")->currentText(), "9600");
    EXPECT_EQ(rig.Text("Slaveaddr"), "1");
    // Neither value is in its list. Each gets a line of its own in the monitor, so one bad choice
    // does not hide the other.
    w.ChooseAtStart({5, 43001, std::nullopt});
    EXPECT_EQ(w.List("ComboPort")->currentIndex(), -1) << "打开 would open a port that was not asked for";
    EXPECT_NE(w.MonitorText().find("COM5 不在串口列表中\r\n"), std::string::npos);
    EXPECT_NE(w.MonitorText().find("波特率 43001 不在列表中\r\n"), std::string::npos);

    w.List("Model")->setCurrentIndex(2);
    // Qt sends activated only when a user picks a row, not from setCurrentIndex. The window saves
    // the model and fills the sensor list on this signal, so the test has to send it.
    emit w.List("Model")->activated(2);
    EXPECT_EQ(rig.settings.values["Config/Model"], "2");
    // A second rig with the same settings plays the next start of the program.
    WindowRig next;
    next.settings.values = rig.settings.values;
    frmMain& again = next.Load();
    EXPECT_EQ(again.List("Model")->currentText(), "TRM4820K");
    EXPECT_EQ(again.List("Array_type_CH1")->count(), w.List("Array_type_CH1")->count());
    EXPECT_GT(again.List("Array_type_CH1")->count(), 0);

    // With three models the rows run from 0 to 2. One past the end, a negative row and a text that
    // is no number all leave the prompt standing.
    for (const char* stored : {"3", "-1", "x"}) {
        WindowRig odd;
        odd.settings.values["Config/Model"] = stored;
        EXPECT_EQ(odd.Load().List("Model")->currentText(), "请选择") << stored;
    }
}

// The two lists fall back differently. A saved port row that is out of range or unreadable leaves
// no port chosen, while such a rate row becomes row 0. With nothing saved both start at row 0.
TEST(MainWindow, SavedChoicesThatDoNotFit) {
    const struct {
        std::vector<int> ports;
        const char* comPort;
        const char* baudrate;
        int portRow, rateRow;
    } cases[] = {
        {{1, 3}, "2", "11", -1, 11},  // index 2 with two entries
        {{1, 3, 4}, "abc", "-1", -1, 0},    {{1, 3, 4}, "1", "12", 1, 0},
        {{1}, "99999999999", "1e3", -1, 0}, {{1, 3}, nullptr, nullptr, 0, 0},  // first start
    };
    for (const auto& c : cases) {
        WindowRig rig(c.ports);
        // The first start is played by leaving the keys out altogether, which is not the same as
        // saving an unusable value: the port then is row 0 and not -1.
        if (c.comPort) {
            rig.settings.values["Config/ComPort"] = c.comPort;
            rig.settings.values["Config/Baudrate"] = c.baudrate;
        }
        rig.Load();
        EXPECT_EQ(rig.Row("ComboPort"), c.portRow) << (c.comPort ? c.comPort : "none");
        EXPECT_EQ(rig.Row("Combt"), c.rateRow) << (c.baudrate ? c.baudrate : "none");
    }
}

// Without ports the window warns once, and still restores the rate: row 7 is 38400.
TEST(MainWindow, NoOpenablePort) {
    WindowRig rig(std::vector<int>{});
    rig.settings.values["Config/Baudrate"] = "7";
    rig.Load();
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "未发现串口!");
    EXPECT_EQ(rig.boxes.shown[0].title, "警告");
    EXPECT_EQ(rig.boxes.shown[0].icon, BoxIcon::Information);
    EXPECT_EQ(rig.w->List("ComboPort")->count(), 0);
    EXPECT_EQ(rig.w->List("Combt")->currentText(), "38400");
    rig.Open();  // does nothing
    EXPECT_EQ(rig.lib.Count("ioctl"), 0);
    EXPECT_TRUE(rig.Enabled("Combt"));
    // Asks with count because indexing the map would create the key it is looking for.
    EXPECT_FALSE(rig.settings.values.count("Config/ComPort"));
}

// Opening hands the chosen line to the port, saves the port and rate rows and locks the line
// choices; closing unlocks them and keeps what was chosen.
TEST(MainWindow, OpenAndClose) {
    WindowRig rig;
    rig.Load();
    rig.Select("ComboPort", 2);
    rig.Select("Combt", 6);
    rig.Select("StopBit", 1);
    rig.Select("Parity", 2);
    rig.Open();
    EXPECT_TRUE(rig.w->Comm().PortOpen());
    // The number comes from the entry's name, COM12, and not from its row, 2.
    EXPECT_EQ(rig.w->Comm().PortNo(), 12);
    EXPECT_EQ(rig.lib.Count("ioctl 12 13 31"), 1);  // 19200, even parity, two stop bits
    for (const char* name : {"ComboPort", "cmdOpenPort", "Combt", "StopBit", "Parity", "Command1"})
        EXPECT_FALSE(rig.Enabled(name)) << name;
    EXPECT_TRUE(rig.Enabled("cmdClosePort"));
    // Rows are saved, not the port number or the rate, in the form Load reads them back.
    EXPECT_EQ(rig.settings.values["Config/ComPort"], "2");
    EXPECT_EQ(rig.settings.values["Config/Baudrate"], "6");

    rig.Click("cmdClosePort");
    EXPECT_FALSE(rig.w->Comm().PortOpen());
    for (const char* name : {"ComboPort", "cmdOpenPort", "Combt", "StopBit", "Parity", "Command1"})
        EXPECT_TRUE(rig.Enabled(name)) << name;
    EXPECT_FALSE(rig.Enabled("cmdClosePort"));
    EXPECT_EQ(rig.w->List("Combt")->currentText(), "19200");
}

// A refused rate must not leave the panel half locked: the choices stay enabled and a second try
// with another rate opens the port.
TEST(MainWindow, FailedOpenLeavesTheLineChoicesUsable) {
    WindowRig rig;
    rig.Load();
    rig.Select("Combt", 8);  // 43000, not a rate of the port object
    rig.Open();
    EXPECT_FALSE(rig.w->Comm().PortOpen());
    // The failure brings up no message box, so the button states are what shows that the port is
    // still closed.
    EXPECT_TRUE(rig.boxes.shown.empty());
    // The rate row is saved although the port did not open.
    EXPECT_EQ(rig.settings.values["Config/Baudrate"], "8");
    for (const char* name : {"ComboPort", "cmdOpenPort", "Combt", "StopBit", "Parity", "Command1"})
        EXPECT_TRUE(rig.Enabled(name)) << name;
    EXPECT_FALSE(rig.Enabled("cmdClosePort"));
    rig.Select("Combt", 5);
    rig.Open();
    EXPECT_TRUE(rig.w->Comm().PortOpen());
}

// The cleared monitor holds a single space, not an empty text, so the next line appended follows
// that space.
TEST(MainWindow, ClearLeavesOneSpace) {
    WindowRig rig;
    rig.Load();
    rig.Click("Command23");
    EXPECT_EQ(rig.w->MonitorText(), " ");
    rig.w->AppendMonitor("abc");
    EXPECT_EQ(rig.w->MonitorText(), " abc\r\n");
}

// Follows one read all the way, with its check bytes written out in full. The request names
// station 01, function 03, register 00 28 and a count of 1.
TEST(MainWindow, ReadChannelOneFromClickToDisplay) {
    WindowRig rig;
    rig.Load();
    rig.Open();
    rig.SetText("Slaveaddr", "1");
    rig.Click("Command8");
    // The old value goes at the click, before any answer, so it cannot be taken for the new one.
    EXPECT_EQ(rig.Text("CH1"), " ");
    EXPECT_EQ(rig.w->PendingCmd(), 2);
    EXPECT_EQ(rig.LastWrite(), "write 1 01 03 00 28 00 01 04 02");
    // The answer carries two data bytes, 00 EB, which is 235 tenths and shows as 23.5.
    rig.Answer(Hex("01 03 02 00 EB F8 0B"));
    EXPECT_EQ(rig.Text("CH1"), "23.5");
    const std::string monitor = rig.w->MonitorText();
    // The monitor logs both frames with their check bytes, the request first.
    EXPECT_NE(monitor.find("发送: \r\n01 03 00 28 00 01 04 02\r\n接收: \r\n01 03 02 00 EB F8 0B\r\n"),
              std::string::npos);
}

// The click goes through its usual steps even with the port closed: the box is blanked and the
// pending code set, and only then does the missing port show, as a message.
TEST(MainWindow, PortClosedMessage) {
    WindowRig rig;
    rig.Load();
    rig.Click("Command29");
    EXPECT_EQ(rig.Text("CH5"), " ");
    EXPECT_EQ(rig.w->PendingCmd(), 12);
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "串口未打开!");
    EXPECT_EQ(rig.boxes.shown[0].icon, BoxIcon::Information);
    EXPECT_EQ(rig.boxes.shown[0].title, "TRM4820 调试软件");
}

// An adapter pulled out while its port is open leaves the panel closed, and
// a click afterwards is told so as on any closed port, once per click, with
// the read's box still blanked and nothing written.
TEST(MainWindow, AfterTheAdapterIsPulledOutAClickSaysThePortIsNotOpen) {
    for (const char* button : {"Command29", "Command59"}) {
        SCOPED_TRACE(button);
        WindowRig rig;
        rig.Load();
        rig.Open();
        rig.SetText("Slaveaddr", "1");
        // The rig's first port is COM1, the one Open has just opened with no other row chosen.
        rig.lib.gone[1] = true;
        rig.vt.Advance(200);  // the poll finds the device gone
        ASSERT_FALSE(rig.w->Comm().PortOpen());
        ASSERT_TRUE(rig.Enabled("cmdOpenPort"));
        ASSERT_TRUE(rig.boxes.shown.empty());
        // Counted after the loss was noticed, so a write by the click itself would show up in the
        // comparison below.
        const auto writes = rig.lib.Writes().size();

        rig.Click(button);
        ASSERT_EQ(rig.boxes.shown.size(), 1u);
        EXPECT_EQ(rig.boxes.shown[0].text, "串口未打开!");
        EXPECT_EQ(rig.boxes.shown[0].icon, BoxIcon::Information);
        EXPECT_EQ(rig.lib.Writes().size(), writes);
        // Command59 sends the restart request and has no value box to blank.
        if (std::string(button) == "Command29") {
            EXPECT_EQ(rig.Text("CH5"), " ");
        }
        rig.Click(button);
        EXPECT_EQ(rig.boxes.shown.size(), 2u);
    }
}

// One click of each kind: what reaches the line, the pending code, the blank.
TEST(MainWindow, ButtonsSendTheirRequests) {
    // Values travel as 16-bit numbers, high byte first, and offsets in tenths: -12.8 becomes -128,
    // sent as FF 80. An offset of 4000 would be 40000 tenths, more than a signed 16-bit value
    // holds, and is refused. The station takes one byte of the frame, so 300, which is 01 2C, goes
    // out as 2C.
    const struct {
        const char* name;
        std::function<void(WindowRig&)> setup;
        const char* button;
        // Written without the check bytes, which Framed adds.
        const char* sent;  // nullptr: nothing is written
        // The code of the request whose answer is awaited. It is 0 for the writes here except the
        // reset, and stays 0 when a click is refused.
        int pending;
        // Holds a space after the click. A nullptr only means the case does not look; that reads
        // blank their lists too is tested separately.
        const char* blanked;
        // A nullptr here is a check as well: no message box may have been shown.
        const char* prompt;
    } cases[] = {
        {"temperature", {}, "Command8", "00 03 00 28 00 01", 2, "CH1", nullptr},
        {"station 300", [](WindowRig& r) { r.SetText("Slaveaddr", "300"); }, "Command8", "2C 03 00 28 00 01", 2, "CH1",
         nullptr},
        {"read all", {}, "Command12", "00 03 00 28 00 08", 6, "CH8", nullptr},
        {"offset read", {}, "Command33", "00 03 02 FF 00 01", 38, "just8", nullptr},
        {"offsets read", {}, "Command22", "00 03 02 F8 00 08", 39, "just5", nullptr},
        {"list read", {}, "Command28", "00 03 00 23 00 01", 51, nullptr, nullptr},
        {"sensor read", {}, "Command27", "00 03 00 DC 00 01", 20, nullptr, nullptr},
        {"enable read",
         [](WindowRig& r) {
             // The channel rows count up from register 02 58, so row 2 reads 02 5A.
             r.SetText("Slaveaddr", "1");
             r.Select("CHx", 2);
         },
         "Command44", "01 03 02 5A 00 01", 21, nullptr, nullptr},
        {"enable read, no channel", {}, "Command44", nullptr, 0, nullptr, "请先选择通道"},
        {"bad station", [](WindowRig& r) { r.SetText("Slaveaddr", "abc"); }, "Command8", nullptr, 0, nullptr,
         "请先输入正确的数据值\r\n"},
        {"baud write", [](WindowRig& r) { r.Select("bt", 6); }, "Command6", "00 06 00 1F 00 06", 0, nullptr, nullptr},
        {"baud write, none", {}, "Command6", nullptr, 0, nullptr, "请先选择\r\n"},
        {"backlight", [](WindowRig& r) { r.Select("LED_ON", 1); }, "Command74", "00 06 00 27 00 01", 0, nullptr,
         nullptr},
        {"parity", [](WindowRig& r) { r.Select("usart_PS", 2); }, "Command60", "00 06 00 23 00 02", 0, nullptr,
         nullptr},
        {"offset", [](WindowRig& r) { r.SetText("just1", "-12.8"); }, "Command3", "00 06 02 F8 FF 80", 0, nullptr,
         nullptr},
        {"offset out of range, confirmed",
         [](WindowRig& r) {
             // 20 is 200 tenths, or 00 C8. It fits the register but is beyond the offsets that go
             // out unasked, such as -12.8 and 12.7, so the window asks first.
             r.SetText("just1", "20");
             // Answers the question with yes ahead of time. Questions are not among the shown
             // boxes, so this case still expects none there.
             r.boxes.answers = {true};
         },
         "Command3", "00 06 02 F8 00 C8", 0, nullptr, nullptr},
        {"offset too big", [](WindowRig& r) { r.SetText("just1", "4000"); }, "Command3", nullptr, 0, nullptr,
         "请先输入正确的数据值\r\n"},
        {"all offsets",
         [](WindowRig& r) {
             // Eight offsets go out in one frame: 8 registers, then the byte count 10, which is 16
             // in hex, then the values. 1.5 is 00 0F, -1.5 is FF F1 and 12.7 is 00 7F.
             const char* v[] = {"1.5", "-1.5", "0", "0", "0", "0", "0", "12.7"};
             for (int i = 0; i < 8; ++i)
                 r.SetText("just" + std::to_string(i + 1), v[i]);
         },
         "Command19", "00 10 02 F8 00 08 10 00 0F FF F1 00 00 00 00 00 00 00 00 00 00 00 7F", 0, nullptr, nullptr},
        {"all offsets, one blank", [](WindowRig& r) { r.SetText("just6", " "); }, "Command19", nullptr, 0, nullptr,
         "请先输入正确的数据值\r\n"},
        {"station address, confirmed",
         [](WindowRig& r) {
             // This address is data and fills a whole register, so 300 goes out as 01 2C, where
             // the same number typed as the station to talk to is cut to 2C.
             r.SetText("fhGPRSaddr", "300");
             r.boxes.answers = {true};
         },
         "Command21", "00 06 00 1E 01 2C", 0, nullptr, nullptr},
        {"station address blank", [](WindowRig& r) { r.SetText("fhGPRSaddr", " "); }, "Command21", nullptr, 0, nullptr,
         "请先输入正确的数据值\r\n"},
        {"enable",
         [](WindowRig& r) {
             // The last channel, row 7, is register 02 5F, the end of the block of eight that
             // Command42 writes from 02 58.
             r.Select("CHx", 7);
             r.Select("CH_EN", 0);
         },
         "Command43", "00 06 02 5F 00 00", 0, nullptr, nullptr},
        {"enable, nothing chosen", {}, "Command43", nullptr, 0, nullptr, "请先选择通道"},
        {"enable, no value", [](WindowRig& r) { r.Select("CHx", 1); }, "Command43", nullptr, 0, nullptr,
         "请先选择类型\r\n"},
        {"enable all", [](WindowRig& r) { r.Select("CH_EN", 1); }, "Command42",
         "00 10 02 58 00 08 10 00 01 00 01 00 01 00 01 00 01 00 01 00 01 00 01", 0, nullptr, nullptr},
        {"sensor type K",
         [](WindowRig& r) {
             // The sensor list is empty until a model is picked, so the model has to come before
             // the sensor row.
             r.w->List("Model")->setCurrentIndex(2);
             emit r.w->List("Model")->activated(2);
             r.Select("Array_type_CH1", 0);
         },
         "Command26", "00 06 00 DC 00 10", 0, nullptr, nullptr},
        {"sensor type, none", {}, "Command26", nullptr, 0, nullptr, "请先选择\r\n"},
        {"restart", {}, "Command59", "00 06 00 25 5A A5", 0, nullptr, nullptr},
        {"reset", {}, "Command61", "00 06 01 09 A5 5A", 7, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        WindowRig rig;
        rig.Load();
        rig.Open();
        if (c.setup)
            c.setup(rig);
        // Counted after opening and setup, so only what the click writes is compared.
        const size_t writesBefore = rig.lib.Writes().size();
        rig.Click(c.button);
        if (c.sent) {
            ASSERT_EQ(rig.lib.Writes().size(), writesBefore + 1) << c.name;
            EXPECT_EQ(rig.LastWrite(), "write 1 " + rtu::GetHEXString(Framed(c.sent))) << c.name;
        } else {
            EXPECT_EQ(rig.lib.Writes().size(), writesBefore) << c.name;
        }
        EXPECT_EQ(rig.w->PendingCmd(), c.pending) << c.name;
        if (c.blanked) {
            EXPECT_EQ(rig.Text(c.blanked), " ") << c.name;
        }
        if (c.prompt) {
            ASSERT_EQ(rig.boxes.shown.size(), 1u) << c.name;
            EXPECT_EQ(rig.boxes.shown[0].text, c.prompt) << c.name;
            // Prompts about the input carry no icon, unlike the message for a closed port, which
            // has the information icon.
            EXPECT_EQ(rig.boxes.shown[0].icon, BoxIcon::None) << c.name;
        } else {
            EXPECT_TRUE(rig.boxes.shown.empty()) << c.name;
        }
    }
}

// Each list gets a row before its read, so that a cleared row can be told from one that was never
// set.
TEST(MainWindow, ReadsBlankTheirListsAndAnswersFillThem) {
    WindowRig rig;
    rig.Load();
    rig.Open();
    rig.Select("usart_PS", 1);
    rig.Click("Command28");
    EXPECT_EQ(rig.Row("usart_PS"), -1);
    rig.Answer(Framed("00 03 02 00 03"));  // no such row: stays cleared
    EXPECT_EQ(rig.Row("usart_PS"), -1);

    rig.Select("bt", 2);
    rig.Click("Command7");
    EXPECT_EQ(rig.Row("bt"), 2);  // the rate read blanks nothing
    // Row 8 is the one row this list does not stay on. It moves to row 5 instead, and so an answer
    // of 8 ends up showing 9600.
    rig.Answer(Framed("00 03 02 00 08"));
    EXPECT_EQ(rig.w->List("bt")->currentText(), "9600");

    rig.Select("CHx", 0);
    rig.Select("CH_EN", 0);
    rig.Click("Command44");
    EXPECT_EQ(rig.Row("CH_EN"), -1);
    rig.Answer(Framed("00 03 02 00 01"));
    EXPECT_EQ(rig.Row("CH_EN"), 1);

    rig.SetText("NtcTemp", "30");
    rig.Click("Command25");
    EXPECT_EQ(rig.Text("NtcTemp"), "30");
    // F8 00 is shown as an error word and not as a number; taken as signed tenths it would read
    // -204.8.
    rig.Answer(Framed("00 03 02 F8 00"));
    EXPECT_EQ(rig.Text("NtcTemp"), "错误");
}

// A sensor code means something only together with a model: the same answer, 00 0B, brings up a
// prompt without a model, and names one sensor under TRM4820K and another under TRM4820R.
TEST(MainWindow, SensorTypeFollowsTheChosenModel) {
    WindowRig rig;
    rig.Load();
    rig.Open();
    rig.Click("Command27");
    rig.Answer(Framed("00 03 02 00 0B"));
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "请先选择型号");

    QComboBox* model = rig.w->List("Model");
    model->setCurrentIndex(2);
    emit model->activated(2);
    QComboBox* types = rig.w->List("Array_type_CH1");
    EXPECT_EQ(types->count(), 10);
    // Filling the list chooses nothing, so a sensor is not shown before it was read or picked.
    EXPECT_EQ(types->currentIndex(), -1);
    rig.Click("Command27");
    rig.Answer(Framed("00 03 02 00 0B"));
    EXPECT_EQ(types->currentText().toStdString(), "±75mV");
    rig.Click("Command27");
    // No sensor of this model has code 0, so the sensor shown before is cleared and the field
    // holds the blank's single space.
    rig.Answer(Framed("00 03 02 00 00"));
    EXPECT_EQ(types->currentIndex(), -1);
    EXPECT_EQ(types->currentText(), " ");

    model->setCurrentIndex(0);
    // Refills the list for the other model. Without the signal the rows would still be those of
    // TRM4820K.
    emit model->activated(0);
    rig.Click("Command27");
    rig.Answer(Framed("00 03 02 00 0B"));
    EXPECT_EQ(types->currentText().toStdString(), "PT100+(+300mV)");

    rig.Click("Command56");
    EXPECT_EQ(types->currentIndex(), 0);
}

// The sensor-type write sends the code of the sensor the list shows under
// the model chosen now; a text that names none of that model's sensors is
// refused with the number prompt.
TEST(MainWindow, SensorTypeWriteSendsOnlyASensorOfTheChosenModel) {
    // Picks a model as a user does. The row change alone would leave the sensor list as it was,
    // which the last case below makes use of.
    const auto chooseModel = [](WindowRig& r, int row) {
        r.w->List("Model")->setCurrentIndex(row);
        emit r.w->List("Model")->activated(row);
    };
    const struct {
        const char* name;
        std::function<void(WindowRig&)> setup;
        const char* sent;  // nullptr: nothing goes out, the number prompt comes
    } cases[] = {
        {"K, second row",
         [&](WindowRig& r) {
             chooseModel(r, 2);
             r.Select("Array_type_CH1", 1);
         },
         "00 06 00 DC 00 11"},
        {"R, third row",
         [&](WindowRig& r) {
             chooseModel(r, 0);
             r.Select("Array_type_CH1", 2);
         },
         "00 06 00 DC 00 0B"},
        {"a K sensor's name typed over a row",
         [&](WindowRig& r) {
             chooseModel(r, 2);
             r.Select("Array_type_CH1", 0);
             // Changes the text but not the current row. Row 0 would send 10, so the 17 expected
             // here shows that the text decides.
             r.w->List("Array_type_CH1")->setEditText("N型热电偶");
         },
         "00 06 00 DC 00 17"},
        {"text typed over a row",
         [&](WindowRig& r) {
             chooseModel(r, 2);
             r.Select("Array_type_CH1", 1);
             // Row 1 is still current and would have a code, but the text is not the full name of
             // a sensor, so nothing is sent.
             r.w->List("Array_type_CH1")->setEditText("J型");
         },
         nullptr},
        {"model text typed over",
         [&](WindowRig& r) {
             chooseModel(r, 2);
             r.Select("Array_type_CH1", 1);
             // The sensor row is a good one; it is the model text that names no known model, and
             // without a model there is no code to send.
             r.w->List("Model")->setEditText("TRM4820X");
         },
         nullptr},
        {"rows left from another model",
         [&](WindowRig& r) {
             chooseModel(r, 0);
             r.Select("Array_type_CH1", 0);
             r.w->List("Model")->setCurrentIndex(2);  // chosen without its list being filled
         },
         nullptr},
    };
    for (const auto& c : cases) {
        WindowRig rig;
        rig.Load();
        rig.Open();
        c.setup(rig);
        const size_t writesBefore = rig.lib.Writes().size();
        rig.Click("Command26");
        if (c.sent) {
            EXPECT_EQ(rig.lib.Writes().size(), writesBefore + 1) << c.name;
            EXPECT_EQ(rig.LastWrite(), "write 1 " + rtu::GetHEXString(Framed(c.sent))) << c.name;
            EXPECT_TRUE(rig.boxes.shown.empty()) << c.name;
        } else {
            EXPECT_EQ(rig.lib.Writes().size(), writesBefore) << c.name;
            EXPECT_EQ(rig.boxes.shown.size(), 1u) << c.name;
            // Looks at the list's size again because the check above does not end the test, and
            // reading the first box of an empty list would be undefined.
            EXPECT_TRUE(!rig.boxes.shown.empty() && rig.boxes.shown[0].text == "请先输入正确的数据值\r\n") << c.name;
        }
    }
}

// The restart and reset codes come from the settings file, hex or decimal; a
// value that is not a 16-bit number gives way to the usual code, and the
// monitor says so.
TEST(MainWindow, RestartAndResetCodesFromTheSettings) {
    // 0x1234 and 4660 are the same number. 0x12345 and 65536 are too large for 16 bits. "5AA5"
    // lacks the 0x and is no decimal number either; since the usual code has the same digits, only
    // the warning tells that the setting was not used. Spaces around a value and capitals in it do
    // no harm.
    const struct {
        const char* button;
        const char* key;
        const char* value;  // nullptr: not in the settings
        const char* sent;
        bool warned;
    } cases[] = {
        {"Command59", "RestartCode", nullptr, "00 06 00 25 5A A5", false},
        {"Command59", "RestartCode", "0x1234", "00 06 00 25 12 34", false},
        {"Command59", "RestartCode", "4660", "00 06 00 25 12 34", false},
        {"Command59", "RestartCode", "0x12345", "00 06 00 25 5A A5", true},
        {"Command59", "RestartCode", "5AA5", "00 06 00 25 5A A5", true},
        {"Command61", "ResetCode", nullptr, "00 06 01 09 A5 5A", false},
        {"Command61", "ResetCode", " 0XbeeF ", "00 06 01 09 BE EF", false},
        {"Command61", "ResetCode", "65536", "00 06 01 09 A5 5A", true},
        {"Command61", "ResetCode", "-1", "00 06 01 09 A5 5A", true},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.key) + "=" + (c.value ? c.value : "(none)");
        WindowRig rig;
        // Set before Load, like the other settings. A case without a value leaves the key out, and
        // a missing key must bring no warning.
        if (c.value)
            rig.settings.values[std::string("Device/") + c.key] = c.value;
        rig.Load();
        rig.Open();
        rig.Click(c.button);
        EXPECT_EQ(rig.LastWrite(), "write 1 " + rtu::GetHEXString(Framed(c.sent))) << name;
        const std::string fallback = c.key == std::string("RestartCode") ? "0x5AA5" : "0xA55A";
        // The warning quotes the setting as it stands in the file and names the code used in its
        // place.
        const std::string warning = std::string("设置文件 [Device] ") + c.key + "=" + (c.value ? c.value : "") +
                                    " 不是16位数, 使用默认值 " + fallback;
        const std::string monitor = rig.w->MonitorText();
        // Checks both ways: the warning is there for a bad value and absent for a good or missing
        // one.
        EXPECT_EQ(monitor.find(warning) != std::string::npos, c.warned) << name << "\n" << monitor;
    }

    // The module echoes a reset code of the settings when it took it.
    WindowRig rig;
    // Success is judged against the code that was sent, so with this setting an echo of 12 34
    // counts, and not only one of the usual A5 5A.
    rig.settings.values["Device/ResetCode"] = "0x1234";
    rig.Load();
    rig.Open();
    rig.Click("Command61");
    rig.Answer(Framed("00 06 01 09 12 34"));
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "复位成功");
}

// The module confirms a reset by repeating the request, and that echo brings up the success
// message. The offset button is tested apart from it.
TEST(MainWindow, ResetSuccessAndOffsetReset) {
    WindowRig rig;
    rig.Load();
    rig.Open();
    rig.Click("Command61");
    rig.Answer(Framed("00 06 01 09 A5 5A"));
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "复位成功");
    EXPECT_NE(rig.w->MonitorText().find("接收: \r\n00 06 01 09 A5 5A"), std::string::npos);

    // Text that is no number shows that the button sets the boxes without reading them first.
    rig.SetText("just3", "abc");
    rig.Click("Command24");
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(rig.Text("just" + std::to_string(n)), "0");
}

TEST(MainWindow, BaudListNeverStaysOn43000) {
    WindowRig rig;
    rig.Load();
    // Selecting row 8 lands on row 5, the row the rate read above relies on as well.
    rig.Select("bt", 8);
    EXPECT_EQ(rig.Row("bt"), 5);
}

// A click while another request awaits its answer waits its turn: the first
// answer fills the first request's control, never the second's.
TEST(MainWindow, ClickWhileAwaitingAnswerWaitsItsTurn) {
    WindowRig rig;
    rig.Load();
    rig.Open();
    rig.SetText("Slaveaddr", "1");
    rig.Click("Command8");  // CH1
    rig.Click("Command9");  // CH2, while CH1's answer is awaited
    EXPECT_EQ(rig.lib.Writes().size(), 1u);
    EXPECT_EQ(rig.w->PendingCmd(), 2);
    // The second box is blanked at its click although its request has not gone out yet.
    EXPECT_EQ(rig.Text("CH2"), " ");

    // One answer does two things: it fills CH1 and lets the waiting request go, so the write for
    // register 00 29 follows without another click.
    rig.Answer(Framed("01 03 02 00 EB"));
    EXPECT_EQ(rig.Text("CH1"), "23.5");
    EXPECT_EQ(rig.Text("CH2"), " ");
    EXPECT_EQ(rig.LastWrite(), "write 1 " + rtu::GetHEXString(Framed("01 03 00 29 00 01")));
    EXPECT_EQ(rig.w->PendingCmd(), 3);

    // 00 FA is 250 tenths and shows as 25, since a whole number is written without a decimal.
    rig.Answer(Framed("01 03 02 00 FA"));
    EXPECT_EQ(rig.Text("CH1"), "23.5");
    EXPECT_EQ(rig.Text("CH2"), "25");
    const std::string monitor = rig.w->MonitorText();
    const auto sent2 = monitor.find("发送: \r\n" + rtu::GetHEXString(Framed("01 03 00 29 00 01")));
    const auto got1 = monitor.find("接收: \r\n" + rtu::GetHEXString(Framed("01 03 02 00 EB")));
    ASSERT_NE(sent2, std::string::npos);
    ASSERT_NE(got1, std::string::npos);
    // The log keeps the order on the line: the first answer comes before the second request,
    // though both clicks came before either.
    EXPECT_LT(got1, sent2);
}

// An answer that is not the request's (here a write echo to a read) is
// logged but shows nothing; a request that gets no answer is given up, so
// the next one still goes.
TEST(MainWindow, OnlyTheRequestsOwnAnswerIsDecoded) {
    WindowRig rig;
    rig.Load();
    rig.Open();
    rig.Click("Command8");
    // The echo ends in 00 EB, which would show as 23.5 if it were decoded as the temperature.
    rig.Answer(Framed("00 06 02 F8 00 EB"));
    EXPECT_EQ(rig.Text("CH1"), " ");
    EXPECT_NE(rig.w->MonitorText().find("接收: \r\n" + rtu::GetHEXString(Framed("00 06 02 F8 00 EB"))),
              std::string::npos);

    rig.Click("Command8");
    rig.Click("Command36");  // hardware ID, queued behind a read that gets no answer
    // Two writes are the two clicks on Command8. The second went out at once, so the first was no
    // longer being waited for, and Command36 is the one held back.
    EXPECT_EQ(rig.lib.Writes().size(), 2u);
    // The time has to pass in full before the unanswered read is dropped and the queued request is
    // written.
    rig.vt.Advance(RequestPipeline::kGiveUpMs);
    ASSERT_EQ(rig.lib.Writes().size(), 3u);
    EXPECT_EQ(rig.LastWrite(), "write 1 " + rtu::GetHEXString(Framed("00 03 00 21 00 01")));
    EXPECT_EQ(rig.w->PendingCmd(), 11);
    // 12 34 is 4660 and shows as a plain number, not in tenths. CH1 stays blank, since its read
    // was given up and this answer belongs to the ID.
    rig.Answer(Framed("00 03 02 12 34"));
    EXPECT_EQ(rig.Text("random_ID"), "4660");
    EXPECT_EQ(rig.Text("CH1"), " ");
}

}  // namespace
