// Ports that must not open, ports taken, garbage on the line, corrupt settings and
// anything typed into a number box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QFile>

#include "app/main/decode.h"
#include "app/parts/appearance.h"
#include "app/parts/colours.h"
#include "app/parts/failuretext.h"
#include "engine/request.h"
#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"
#include "tests/support/window.h"

namespace {

// Six ports are mapped to a pseudo-terminal, a plain file, a directory, a missing path, a FIFO and
// /dev/null; of these only the pseudo-terminal, port 1, may open.
TEST(Faults, PortsThatMustNotOpen) {
    PtyMaster pty;
    ASSERT_TRUE(pty.ok());
    QTemporaryDir dir;
    const QString file = dir.filePath("plain.txt");
    QFile(file).open(QIODevice::WriteOnly);
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const std::map<int, std::string> overrides = {
        {1, pty.SlavePath()},    {2, file.toStdString()}, {3, dir.path().toStdString()},
        {4, "/nonexistent/tty"}, {5, fifo.toStdString()}, {6, "/dev/null"},
    };
    // A port outside the map resolves to a path that does not exist, so the test can't reach a
    // real device of the machine it runs on.
    auto lookup = [&](int port) {
        const auto it = overrides.find(port);
        return it == overrides.end() ? std::string("/nonexistent") : it->second;
    };
    // Two objects in one process play two programs, so the exclusive hold must work between
    // objects and not only between processes.
    PosixPComm mine(lookup), theirs(lookup);
    for (int port = 2; port <= 6; ++port)
        EXPECT_NE(mine.sio_open(port), 0) << port;
    // The file was created empty; a size of 0 shows that trying it as a port wrote nothing into
    // it.
    EXPECT_EQ(QFile(file).size(), 0);

    ASSERT_EQ(theirs.sio_open(1), 0);  // another program holds the port
    EXPECT_EQ(mine.sio_open(1), pcomm::kBusy);
    theirs.sio_close(1);
    EXPECT_EQ(mine.sio_open(1), 0);
    EXPECT_EQ(mine.sio_ioctl(1, 12, 3 | 24), 0);  // parity on a pseudo-terminal
    EXPECT_EQ(mine.sio_DTR(1, 1), 0);
    EXPECT_EQ(mine.sio_RTS(1, 1), 0);
    EXPECT_EQ(mine.sio_getbaud(1), 9600);
    mine.sio_close(1);
    // The error has to be negative even for a null buffer of length 0, because 0 would read as an
    // open port with no bytes waiting.
    EXPECT_LT(mine.sio_read(1, nullptr, 0), 0);  // not open
}

TEST(Faults, APortTakenByAnotherProgramInTheWindow) {
    PtyMaster pty;
    ASSERT_TRUE(pty.ok());
    RealWindowRig rig;
    // The path must be saved before the other program's object is built from these settings, or
    // that object would not find port 7 at the pseudo-terminal.
    rig.settings.SaveSetting("Ports", "COM7", pty.SlavePath());
    PosixPComm other(portmap::OverridesFrom(rig.settings));
    frmMain& w = rig.Load();
    ASSERT_EQ(other.sio_open(7), 0);
    EXPECT_FALSE(rig.Open(7));
    EXPECT_TRUE(w.Button("cmdOpenPort")->isEnabled());
    EXPECT_FALSE(w.Button("cmdClosePort")->isEnabled());
    EXPECT_TRUE(rig.boxes.shown.empty());
    other.sio_close(7);
    // The same button is pressed again with nothing reselected: the refused attempt must leave the
    // window ready for a retry once the port is free.
    w.Button("cmdOpenPort")->click();
    EXPECT_TRUE(w.Comm().PortOpen());
}

TEST(Faults, OneMebibyteOfGarbageAt115200) {
    WindowRig rig({1});
    frmMain& w = rig.Load();
    rig.Select("Combt", 11);
    rig.Open();
    // A request is pending when the flood starts, so the garbage arrives where an answer is
    // expected.
    rig.Click("Command8");
    // 115200 baud carries 11.52 bytes a millisecond.
    const size_t total = 1 << 20;
    // One chunk is what the line carries in the 50 ms advanced per round: 11.52 * 50 = 576 bytes.
    // The loop takes 1821 rounds, about 91 seconds of virtual time.
    ByteArray chunk(576);
    uint32_t seed = 1;
    size_t sent = 0;
    int maxStored = 0;
    while (sent < total) {
        // The fixed seed gives the same garbage on each run. Unsigned overflow wraps by
        // definition, and the byte is taken from bit 16 up because the low bits of such a
        // generator repeat after short periods.
        for (auto& b : chunk)
            b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        rig.lib.Deliver(1, chunk);
        sent += chunk.size();
        rig.vt.Advance(50);
        maxStored = std::max(maxStored, w.Comm().DataLen());
        ASSERT_LE(rig.lib.input[1].size(), 2 * chunk.size());  // the poll keeps up
    }
    EXPECT_LE(maxStored, cComm::kRxBufferSize);
    rig.vt.Advance(1000);  // silence: the flood ends as one rejected frame
    EXPECT_EQ(rig.Text("CH1"), " ");
    // After the flood a normal exchange must work again: 01 02 is 258 tenths, shown as 25.8.
    rig.Click("Command8");
    rig.Answer(Framed("00 03 02 01 02"));
    EXPECT_EQ(rig.Text("CH1"), "25.8");
}

TEST(Faults, CorruptSettingsFileGivesTheDefaults) {
    // In turn: text where numbers belong, numbers that are no valid choice, numbers too large for
    // their type, and bytes that are no settings file at all.
    const char* contents[] = {
        "[Config]\nComPort=abc\nBaudrate=xyz\n",
        "[Config]\nComPort=-5\nBaudrate=12\n",
        "[Config]\nComPort=99999999999999999999999\nBaudrate=1e400\n",
        "\x01\x02garbage\xff\xfe\n[[[\n=\n",
    };
    for (const char* content : contents) {
        QTemporaryDir dir;
        const QString path = dir.filePath("trm4820.conf");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // QFile buffers its writes, so the file is closed before the settings store opens the same
        // path.
        f.close();
        QtSettingsStore settings(path);
        FakePComm lib;
        lib.openable = {1, 2};
        VirtualTime vt;
        VirtualClock clock(vt);
        FakeTimer timer1(vt), poll(vt), giveUp(vt);
        VirtualPump pump(vt);
        RecordingBoxes boxes;
        // The window is put together by hand here because it must read its settings through the
        // real store from the corrupt file.
        frmMain w(MainPlatform{lib, clock, timer1, poll, giveUp, pump, boxes, settings, {}, nullptr});
        w.Load();
        EXPECT_EQ(w.List("Combt")->currentIndex(), 0) << content;
        const int port = w.List("ComboPort")->currentIndex();
        // No selection and the first entry both count as a default; what must not happen is an
        // index taken from the corrupt value.
        EXPECT_TRUE(port == -1 || port == 0) << content;
    }
}

TEST(Faults, AnythingTypedIntoANumberBox) {
    // Several of these pass a lenient parser: strtod takes "nan", "inf" and "0x10", and stops at
    // the comma of "1,5" with 1. 10000 sevens overflow a double, as 1e999 does.
    std::vector<std::string> bad = {"",    " ",    "abc", "1e999", "nan",
                                    "inf", "0x10", "1,5", "--1",   std::string(10000, '7')};
    // Each box is paired with a button that reads it; just5 appears twice because two buttons use
    // it.
    const struct {
        const char* box;
        const char* button;
    } boxes[] = {{"Slaveaddr", "Command8"}, {"fhGPRSaddr", "Command21"}, {"just1", "Command3"},  {"just2", "Command13"},
                 {"just3", "Command15"},    {"just4", "Command17"},      {"just5", "Command40"}, {"just6", "Command39"},
                 {"just7", "Command37"},    {"just8", "Command34"},      {"just5", "Command19"}};
    WindowRig rig({1});
    rig.Load();
    rig.Open();
    rig.SetText("fhGPRSaddr", "1");
    for (const auto& b : boxes) {
        for (const auto& text : bad) {
            const std::string before = rig.Text(b.box);
            rig.SetText(b.box, text);
            rig.boxes.shown.clear();
            // The log of writes keeps growing, so a refused click is proved by an unchanged count
            // and not by an empty log.
            const size_t writes = rig.lib.Writes().size();
            rig.Click(b.button);
            EXPECT_EQ(rig.lib.Writes().size(), writes) << b.box << " [" << text.substr(0, 20) << "]";
            ASSERT_EQ(rig.boxes.shown.size(), 1u) << b.box << " [" << text.substr(0, 20) << "]";
            EXPECT_EQ(rig.boxes.shown[0].text, "请先输入正确的数据值\r\n");
            // The old text goes back so that one box at a time is bad; otherwise the next message
            // could be caused by a box tested earlier.
            rig.SetText(b.box, before);
        }
    }
}

// An exception answer of the module is told by Modbus's name of its code in
// the "异常 NN: ..." form; 04 names the module's refusal on a write and a
// server device failure otherwise. The window knows the codes the command
// line knows, and no others.
TEST(Faults, TheModulesExceptionsAreToldByTheirModbusNames) {
    const engine::Request read = engine::Request::Read(1, 0x28, 1);
    // One value is written with function 06 and two with function 10 (hex). An exception answer
    // carries the function with its high bit set, hence 86 and 90 below, and 83 for the read.
    const engine::Request single = engine::Request::Write(1, 0x2F8, {15});
    const engine::Request block = engine::Request::Write(1, 0x2F8, {15, 16});
    const struct {
        const engine::Request& request;
        const char* answer;
        const char* text;
    } cases[] = {
        {read, "01 83 01", "异常 01: 非法功能"},       {read, "01 83 02", "异常 02: 非法数据地址"},
        {read, "01 83 03", "异常 03: 非法数据值"},     {read, "01 83 04", "异常 04: 从站设备故障"},
        {single, "01 86 04", "异常 04: 模块拒绝写入"}, {block, "01 90 04", "异常 04: 模块拒绝写入"},
        {single, "01 86 03", "异常 03: 非法数据值"},   {read, "01 83 05", "异常 05: 已确认, 处理中"},
        {read, "01 83 06", "异常 06: 从站设备忙"},     {read, "01 83 08", "异常 08: 存储奇偶校验错误"},
        {read, "01 83 0A", "异常 0A: 网关路径不可用"}, {read, "01 83 0B", "异常 0B: 网关目标设备无应答"},
        {read, "01 83 07", "异常 07: 未知异常"},       {read, "01 83 FF", "异常 FF: 未知异常"},
    };
    for (const auto& c : cases) {
        const engine::Reply reply = engine::CheckAnswer(c.request, Framed(c.answer));
        ASSERT_EQ(reply.failure, engine::Failure::Exception) << c.answer;
        EXPECT_EQ(failuretext::Of(reply).toStdString(), c.text) << c.answer;
    }
    // Code 07 has no name, as the table above shows, so its text serves as the mark of an unknown
    // code in the sweep below.
    const QString unknown = failuretext::ExceptionMeaning(0x07);
    for (const uint8_t function : {engine::kReadHolding, engine::kWriteSingle, engine::kWriteMultiple}) {
        // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
        for (int code = 0; code < 256; ++code) {
            const auto c = static_cast<uint8_t>(code);
            EXPECT_EQ(failuretext::ExceptionMeaning(c, function) != unknown,
                      engine::ExceptionName(c, function) != nullptr)
                << code << " / " << int(function);
        }
    }
}

// A sensor the module reports as failed: the box says "错误" in the alarm
// colour, with a warning icon and the reason in its tool tip, and is itself
// again at the next good value.
struct SensorErrorRig : WindowRig {
    // The window is loaded and port 1 open from the start, so a test can begin with Read.
    SensorErrorRig() : WindowRig({1}) {
        Load();
        Open();
    }
    // Framed completes the text to a valid frame; the overload below delivers its bytes untouched,
    // which lets a test send a wrong CRC.
    void Read(const char* button, const std::string& answer) { Read(button, Framed(answer)); }
    void Read(const char* button, const ByteArray& answer) {
        Click(button);
        Answer(answer);
    }
    QLineEdit* BoxOf(const char* name) { return w->Box(name); }
    // Icon, tool tip and colour must come and go together: a half-marked box fails the test here,
    // even where the caller expects false. The colour is compared with the window's present
    // palette, so one left from an earlier palette does not count.
    bool Marked(const char* name) {
        QLineEdit* box = BoxOf(name);
        const bool iconShown = !box->actions().isEmpty() && !box->actions().first()->icon().isNull();
        const bool reasonFirst = box->toolTip().startsWith(QString::fromStdString(decode::SensorErrorReason()));
        const bool red = box->palette().color(QPalette::Text) == colours::Alarm(w->palette());
        EXPECT_EQ(iconShown, reasonFirst) << name;
        EXPECT_EQ(iconShown, red) << name;
        return iconShown && reasonFirst && red;
    }
};

TEST(SensorErrors, AreMarkedInTheirBoxUntilTheNextGoodValue) {
    SensorErrorRig rig;
    // The box's own tip and colour are kept from before the first error, to compare with once the
    // marks are gone.
    const QString ownTip = rig.BoxOf("NtcTemp")->toolTip();
    const QColor text = rig.BoxOf("CH1")->palette().color(QPalette::Text);

    rig.Read("Command8", "00 03 02 F8 00");
    EXPECT_EQ(rig.Text("CH1"), "错误");
    EXPECT_TRUE(rig.Marked("CH1"));
    EXPECT_EQ(rig.BoxOf("CH1")->actions().size(), 1);
    rig.Read("Command8", "00 03 02 F8 00");  // again: still one icon
    EXPECT_TRUE(rig.Marked("CH1"));
    EXPECT_EQ(rig.BoxOf("CH1")->actions().size(), 1);

    rig.Read("Command25", "00 03 02 F8 00");
    EXPECT_TRUE(rig.Marked("NtcTemp"));
    // The reason goes in front of the box's own tip and does not replace it, so the tip can be
    // given back later.
    EXPECT_EQ(rig.BoxOf("NtcTemp")->toolTip(), QString::fromStdString(decode::SensorErrorReason()) + "\n" + ownTip);

    // All eight at once: only the failed one is marked.
    rig.Read("Command12", "00 03 10 00 EB 00 FA FF FB F8 00 00 00 00 01 7F FF 80 00");
    // The sixteen data bytes are eight registers, CH1 first, and F8 00 is the fourth. Negative FF
    // FB and the extremes 7F FF and 80 00 are ordinary values, and the good 00 EB also clears the
    // mark CH1 had from before.
    for (const char* box : {"CH1", "CH2", "CH3", "CH5", "CH6", "CH7", "CH8"})
        EXPECT_FALSE(rig.Marked(box)) << box;
    EXPECT_TRUE(rig.Marked("CH4"));

    rig.Read("Command25", "00 03 02 00 FA");
    EXPECT_EQ(rig.Text("NtcTemp"), "25");
    EXPECT_FALSE(rig.Marked("NtcTemp"));
    EXPECT_EQ(rig.BoxOf("NtcTemp")->toolTip(), ownTip);
    EXPECT_TRUE(rig.BoxOf("NtcTemp")->actions().isEmpty());
    EXPECT_EQ(rig.BoxOf("CH1")->palette().color(QPalette::Text), text);
    // An equal colour is not enough: a palette set on the box itself could hold the same colour
    // and yet not follow a later change of the window's.
    EXPECT_FALSE(rig.BoxOf("CH1")->testAttribute(Qt::WA_SetPalette)) << "the window's palette again";
}

// A failed request and a failed sensor are two marks: each comes and goes
// on its own, and the box is given back whole once neither is left.
TEST(SensorErrors, AndAFailedRequestAreMarkedApart) {
    SensorErrorRig rig;
    QLineEdit* ch1 = rig.BoxOf("CH1");
    rig.Read("Command8", Hex("00 03 02 F8 00 12 34"));  // a bad CRC
    ASSERT_EQ(rig.w->FailureOf("CH1").toStdString(), "CRC错误");
    EXPECT_FALSE(ch1->styleSheet().isEmpty());
    // The rejected frame carries F8 00, but data with a bad CRC must not be taken as a sensor
    // error.
    EXPECT_FALSE(rig.Marked("CH1"));

    // A valid frame ends the request's failure and brings the sensor's in one step, so one mark
    // must go while the other appears.
    rig.Read("Command8", "00 03 02 F8 00");
    EXPECT_TRUE(rig.w->FailureOf("CH1").isEmpty());
    EXPECT_TRUE(ch1->styleSheet().isEmpty());
    EXPECT_TRUE(rig.Marked("CH1"));
    EXPECT_EQ(ch1->toolTip().toStdString(), decode::SensorErrorReason()) << "the failure's reason is gone";

    rig.Read("Command8", "00 03 02 00 EB");
    EXPECT_FALSE(rig.Marked("CH1"));
    EXPECT_TRUE(ch1->toolTip().isEmpty());
    EXPECT_TRUE(ch1->accessibleDescription().isEmpty());
}

// The alarm colour is made for the window's palette: it reads on the box
// in light and in dark, and follows a change of palette at once.
TEST(SensorErrors, ReadInLightAndDark) {
    SensorErrorRig rig;
    rig.Read("Command8", "00 03 02 F8 00");
    // No new answer is read in this loop; the mark from the single reading above has to be
    // recoloured by the palette change alone.
    for (const QPalette& palette : {appearance::DarkPalette(), QApplication::palette()}) {
        rig.w->setPalette(palette);
        QCoreApplication::processEvents();
        const QPalette shown = rig.BoxOf("CH1")->palette();
        EXPECT_TRUE(rig.Marked("CH1")) << colours::IsDark(palette);
        // Contrast is measured against Base, the background a text box draws behind its text, and
        // not against the window's own background.
        EXPECT_GE(colours::Contrast(shown.color(QPalette::Text), shown.color(QPalette::Base)), colours::kTextContrast)
            << colours::IsDark(palette);
    }
}

}  // namespace
