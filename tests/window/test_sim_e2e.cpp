// The real window against the simulator process over a pseudo-terminal.
#include <gtest/gtest.h>

#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"

namespace {

// sim is constructed before the body calls Load(), so the window loads with the simulator object
// already in place. On the way out the order reverses: sim is destroyed before the RealWindowRig
// base and its window.
struct Bench : RealWindowRig {
    explicit Bench(QStringList simArgs) : sim(std::move(simArgs)) { Load(); }
    // Hides the base's Open() and supplies the simulator's port itself. rateRow is a row of the
    // Combt list, not a baud rate; the detection test passes that list's currentIndex().
    bool Open(int rateRow = 5) { return RealWindowRig::Open(sim.Port(), rateRow); }
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // signal is emitted by hand to run what hangs on it.
    void PickModel(int row) {
        List("Model")->setCurrentIndex(row);
        emit List("Model")->activated(row);
    }
    SimProcess sim;
};

// The simulator starts with values chosen on its command line, and each must turn up in the
// matching control after a read. For example, --offset 2=-1.5 has to appear in just2, while just1,
// given no offset, reads 0.
TEST(SimulatorEndToEnd, EveryReadFillsItsControl) {
    Bench b({"--model", "K",       "--type",         "18",   "--addr",      "7",      "--temp",    "1=23.5",
             "--temp",  "8=-12.3", "--sensor-error", "4",    "--offset",    "2=-1.5", "--id",      "4820",
             "--ntc",   "21.7",    "--parity",       "even", "--backlight", "0",      "--disable", "3"});
    ASSERT_GT(b.sim.Port(), 0);
    ASSERT_TRUE(b.Open());
    // The simulator was started with --addr 7, so the window has to address station 7 before the
    // first request goes out.
    b.w->Box("Slaveaddr")->setText("7");

    ASSERT_TRUE(b.Exchange("Command12"));
    EXPECT_EQ(b.Text("CH1"), "23.5");
    // Channel 4 was started with --sensor-error, so its control shows an error text in place of a
    // number.
    EXPECT_EQ(b.Text("CH4"), "错误");
    EXPECT_EQ(b.Text("CH8"), "-12.3");
    ASSERT_TRUE(b.Exchange("Command32"));
    EXPECT_EQ(b.Text("CH8"), "-12.3");
    ASSERT_TRUE(b.Exchange("Command22"));
    EXPECT_EQ(b.Text("just2"), "-1.5");
    EXPECT_EQ(b.Text("just1"), "0");
    ASSERT_TRUE(b.Exchange("Command14"));
    EXPECT_EQ(b.Text("just2"), "-1.5");
    ASSERT_TRUE(b.Exchange("Command36"));
    EXPECT_EQ(b.Text("random_ID"), "4820");
    ASSERT_TRUE(b.Exchange("Command25"));
    EXPECT_EQ(b.Text("NtcTemp"), "21.7");
    ASSERT_TRUE(b.Exchange("Command20"));
    EXPECT_EQ(b.Text("fhGPRSaddr"), "7");
    ASSERT_TRUE(b.Exchange("Command7"));
    EXPECT_EQ(b.List("bt")->currentText(), "9600");
    ASSERT_TRUE(b.Exchange("Command28"));
    EXPECT_EQ(b.List("usart_PS")->currentText(), "EVEN");
    ASSERT_TRUE(b.Exchange("Command65"));
    EXPECT_EQ(b.List("usart_stop")->currentText(), "1.0");
    ASSERT_TRUE(b.Exchange("Command73"));
    EXPECT_EQ(b.List("LED_ON")->currentText(), "关闭");
    // List rows count from 0 and channels from 1: row 2 is channel 3, the one given to --disable.
    b.List("CHx")->setCurrentIndex(2);
    ASSERT_TRUE(b.Exchange("Command44"));
    EXPECT_EQ(b.List("CH_EN")->currentText(), "关闭");
    // Row 2 goes with --model K here, as row 0 goes with --model R in the write test. It is picked
    // before the read whose type 18 is expected as R型热电偶.
    b.PickModel(2);
    ASSERT_TRUE(b.Exchange("Command27"));
    EXPECT_EQ(b.List("Array_type_CH1")->currentText().toStdString(), "R型热电偶");
    EXPECT_TRUE(b.boxes.shown.empty());
}

// Writes come first and the read-back follows as a second pass, so a later write that spoiled an
// earlier setting would show up too.
TEST(SimulatorEndToEnd, EveryWriteChangesTheModule) {
    Bench b({"--model", "R"});
    ASSERT_TRUE(b.Open());
    b.w->Box("Slaveaddr")->setText("1");

    // Mixes zeros, both signs and the extremes: -12.8 and 12.7 are -128 and 127 in tenths, the
    // ends of a signed 8-bit range.
    const char* offsets[] = {"1.5", "-1.5", "0", "0.3", "0", "0", "-12.8", "12.7"};
    for (int i = 0; i < 8; ++i)
        b.w->Box("just" + std::to_string(i + 1))->setText(offsets[i]);
    ASSERT_TRUE(b.Exchange("Command19"));
    // just8 went out as 12.7 in the first write and now changes to -2. The read-back expects -2
    // there and still -12.8 in just7, so Command34 must leave the neighbouring offset alone.
    b.w->Box("just8")->setText("-2");
    ASSERT_TRUE(b.Exchange("Command34"));
    b.w->Box("fhGPRSaddr")->setText("9");
    ASSERT_TRUE(b.Exchange("Command21"));
    // Rows, not values, are selected for the line settings: row 6 of bt reads back as 19200, row 1
    // of usart_PS as ODD and row 2 of usart_stop as 2.0.
    b.List("bt")->setCurrentIndex(6);
    ASSERT_TRUE(b.Exchange("Command6"));
    b.List("usart_PS")->setCurrentIndex(1);
    ASSERT_TRUE(b.Exchange("Command60"));
    b.List("usart_stop")->setCurrentIndex(2);
    ASSERT_TRUE(b.Exchange("Command64"));
    b.List("LED_ON")->setCurrentIndex(0);
    ASSERT_TRUE(b.Exchange("Command74"));
    b.PickModel(0);
    b.List("Array_type_CH1")->setCurrentIndex(3);
    ASSERT_TRUE(b.Exchange("Command26"));
    // Command42 goes out with CH_EN at row 0, then Command43 with CHx at row 4 and CH_EN at row 1.
    // The read-back finds row 4 enabled and row 5 disabled, though the test selects row 5 only for
    // that read, so Command42 must reach beyond one channel.
    b.List("CH_EN")->setCurrentIndex(0);
    ASSERT_TRUE(b.Exchange("Command42"));
    b.List("CHx")->setCurrentIndex(4);
    b.List("CH_EN")->setCurrentIndex(1);
    ASSERT_TRUE(b.Exchange("Command43"));

    // Read everything back; the line settings written take effect only at a
    // restart, so the module still answers at station 1 and 9600 baud.
    ASSERT_TRUE(b.Exchange("Command22"));
    EXPECT_EQ(b.Text("just1"), "1.5");
    EXPECT_EQ(b.Text("just4"), "0.3");
    EXPECT_EQ(b.Text("just7"), "-12.8");
    EXPECT_EQ(b.Text("just8"), "-2");
    ASSERT_TRUE(b.Exchange("Command20"));
    EXPECT_EQ(b.Text("fhGPRSaddr"), "9");
    ASSERT_TRUE(b.Exchange("Command7"));
    EXPECT_EQ(b.List("bt")->currentText(), "19200");
    ASSERT_TRUE(b.Exchange("Command28"));
    EXPECT_EQ(b.List("usart_PS")->currentText(), "ODD");
    ASSERT_TRUE(b.Exchange("Command65"));
    EXPECT_EQ(b.List("usart_stop")->currentText(), "2.0");
    ASSERT_TRUE(b.Exchange("Command73"));
    EXPECT_EQ(b.List("LED_ON")->currentText(), "关闭");
    ASSERT_TRUE(b.Exchange("Command27"));
    EXPECT_EQ(b.List("Array_type_CH1")->currentText().toStdString(), "PT1000+2V(20MA)");
    b.List("CHx")->setCurrentIndex(4);
    ASSERT_TRUE(b.Exchange("Command44"));
    EXPECT_EQ(b.List("CH_EN")->currentText(), "使能");
    b.List("CHx")->setCurrentIndex(5);
    ASSERT_TRUE(b.Exchange("Command44"));
    EXPECT_EQ(b.List("CH_EN")->currentText(), "关闭");
    EXPECT_TRUE(b.boxes.shown.empty());
}

TEST(SimulatorEndToEnd, ResetOnlyJustAfterPowerUp) {
    Bench b({});
    ASSERT_TRUE(b.Open());
    // Sent after the port is open and directly before the reset, so that time spent opening the
    // window does not use up the short period in which a reset is accepted.
    ASSERT_TRUE(b.sim.Command("power"));
    ASSERT_TRUE(b.Exchange("Command61"));
    // Must be an ASSERT: with no box recorded, the next line would index an empty list.
    ASSERT_EQ(b.boxes.shown.size(), 1u);
    EXPECT_EQ(b.boxes.shown[0].text, "复位成功");

    // The predicate is never true, so this simply waits the full 2100 ms of real time.
    WaitUntil([] { return false; }, 2100);
    ASSERT_TRUE(b.Exchange("Command61"));  // refused: an exception answer, logged only
    EXPECT_EQ(b.boxes.shown.size(), 1u);
}

TEST(SimulatorEndToEnd, LineFaults) {
    Bench b({"--temp", "1=31.2"});
    ASSERT_TRUE(b.Open());

    ASSERT_TRUE(b.sim.Command("fault split"));
    ASSERT_TRUE(b.Exchange("Command8"));
    EXPECT_EQ(b.Text("CH1"), "31.2");
    int logged = b.Answers();

    // A spoiled answer shows nothing but its bytes are logged; silence logs none.
    const struct {
        const char* fault;
        int received;
    } faults[] = {{"fault badcrc", 1}, {"fault silent", 0}};
    // The button is clicked directly and given a fixed second, since a silent module offers no
    // answer to wait for. CH1 must then hold a single blank, not the 31.2 of the earlier good
    // read.
    for (const auto& f : faults) {
        ASSERT_TRUE(b.sim.Command(f.fault));
        b.w->Button("Command8")->click();
        WaitUntil([] { return false; }, 1000);
        EXPECT_EQ(b.Text("CH1"), " ") << f.fault;
        // A running total: from a count of n, badcrc brings it to n+1 and silent leaves it there.
        logged += f.received;
        EXPECT_EQ(b.Answers(), logged) << f.fault;
    }
}

TEST(SimulatorEndToEnd, DetectionFindsThePortAndRate) {
    for (const char* rate : {"2400", "9600", "38400"}) {
        Bench b({"--baud", rate});
        ASSERT_GE(b.sim.Port(), 1);
        ASSERT_LE(b.sim.Port(), 16);
        b.List("Combt")->setCurrentIndex(0);
        b.w->Button("Command1")->click();
        // Detection runs on after the click, so the test waits for it to finish, for up to 30 s
        // per rate, before reading the lists it fills.
        ASSERT_TRUE(WaitUntil([&] { return !b.w->Detecting(); }, 30000)) << rate;
        EXPECT_EQ(b.List("ComboPort")->currentText().toStdString(), "COM" + std::to_string(b.sim.Port())) << rate;
        EXPECT_EQ(b.List("Combt")->currentText().toStdString(), rate);
        EXPECT_NE(b.w->MonitorText().find(std::string(", 波特率 = ") + rate + ", 通讯正常"), std::string::npos) << rate;
        // The port and rate found really work.
        ASSERT_TRUE(b.Open(b.List("Combt")->currentIndex()));
        ASSERT_TRUE(b.Exchange("Command8"));
        // No --temp was given here; 23.5 is the simulator's own value for channel 1.
        EXPECT_EQ(b.Text("CH1"), "23.5");
    }
}

}  // namespace

namespace {

// Waits up to 5 s for a whole line. The line breaks on both sides keep a text that is merely part
// of a longer line from matching.
bool MonitorHas(RealWindowRig& rig, const std::string& line) {
    return WaitUntil([&] { return rig.w->MonitorText().find("\r\n" + line + "\r\n") != std::string::npos; }, 5000);
}

// Every request ends where the user looks: a failure gets its own line and
// marks the control that waited, until that control's next answer; a write
// the module took says so. The "发送: "/"接收: " lines stay as they were.
TEST(SimulatorEndToEnd, EveryRequestTellsHowItEnded) {
    Bench b({"--temp", "1=23.5"});
    ASSERT_GT(b.sim.Port(), 0);
    ASSERT_TRUE(b.Open());
    QWidget* ch1 = b.w->Control("CH1");
    // Kept from before the first failure, because a failure puts its text at the front of the
    // tooltip and the next good answer must restore exactly this one.
    const QString ch1Tip = ch1->toolTip();

    const struct {
        const char* fault;
        const char* line;
    } failures[] = {
        {"silent", "无应答"},
        {"badcrc", "CRC错误"},
    };
    for (const auto& f : failures) {
        ASSERT_TRUE(b.sim.Command(std::string("fault ") + f.fault));
        b.w->Button("Command8")->click();
        // The search covers the whole monitor text, which works because each failure has a
        // different line: the one left by the first round cannot satisfy the second.
        EXPECT_TRUE(MonitorHas(b, f.line)) << f.fault << "\n" << b.w->MonitorText();
        EXPECT_EQ(b.w->FailureOf("CH1").toStdString(), f.line) << f.fault;
        EXPECT_TRUE(ch1->toolTip().startsWith(f.line)) << f.fault;
        EXPECT_FALSE(ch1->styleSheet().isEmpty()) << f.fault;
    }
    ASSERT_TRUE(b.sim.Command("fault none"));
    ASSERT_TRUE(b.Exchange("Command8"));
    EXPECT_EQ(b.Text("CH1"), "23.5");
    EXPECT_TRUE(b.w->FailureOf("CH1").isEmpty());
    EXPECT_EQ(ch1->toolTip(), ch1Tip);
    EXPECT_TRUE(ch1->styleSheet().isEmpty());

    // A refused write: the typed value stays, but the box says it was not taken.
    ASSERT_TRUE(b.sim.Command("refuse 0x2F8"));
    b.w->Box("just1")->setText("1.5");
    // Exchange() succeeds for a refused write too, because an exception is still an answer; the
    // refusal shows only in the monitor and on the box.
    ASSERT_TRUE(b.Exchange("Command3"));
    EXPECT_TRUE(MonitorHas(b, "异常 04: 模块拒绝写入")) << b.w->MonitorText();
    EXPECT_EQ(b.w->FailureOf("just1").toStdString(), "异常 04: 模块拒绝写入");
    ASSERT_TRUE(b.sim.Command("refuse none"));
    ASSERT_TRUE(b.Exchange("Command3"));
    const std::string monitor = b.w->MonitorText();
    EXPECT_NE(monitor.find("\r\n已写入\r\n"), std::string::npos) << monitor;
    // The success line must come after the last logged answer. The check above has already proved
    // that it exists; were it absent, rfind() would give npos, the largest value, and this
    // comparison would pass.
    EXPECT_LT(monitor.rfind("接收: "), monitor.rfind("已写入"));
    EXPECT_TRUE(b.w->FailureOf("just1").isEmpty());

    // Unplugged while an answer is awaited: the loss is told once, by the
    // port's own line, and the control that waited is marked.
    ASSERT_TRUE(b.sim.Command("fault silent"));
    // Clicked without waiting for an answer, so that the request is still open when the adapter is
    // pulled out.
    b.w->Button("Command8")->click();
    ASSERT_TRUE(b.sim.Command("unplug"));
    // The mark on CH1 was cleared by the good read above, so a text here can only come from this
    // request.
    ASSERT_TRUE(WaitUntil([&] { return !b.w->FailureOf("CH1").isEmpty(); }, 3000));
    EXPECT_EQ(b.w->FailureOf("CH1").toStdString(), "串口已断开");
    const std::string afterUnplug = b.w->MonitorText();
    EXPECT_EQ(afterUnplug.find("\r\n串口已断开\r\n"), std::string::npos);
    const size_t lost = afterUnplug.find("已断开: ");
    // Stops the test if the text is absent, since lost + 1 would then wrap round to 0.
    ASSERT_NE(lost, std::string::npos) << afterUnplug;
    EXPECT_EQ(afterUnplug.find("已断开: ", lost + 1), std::string::npos) << afterUnplug;
}

}  // namespace
