// Ports that must not open, ports taken, garbage on the line, corrupt settings and
// anything typed into a number box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>

#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"
#include "tests/support/window.h"

namespace {

// Six port numbers are mapped to different kinds of path. Only port 1, the pseudo-terminal, may
// open; ports 2 to 6 must each be refused.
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
    // A port without an entry gets a path that does not exist, so the lookup can never reach a
    // real device on the machine running the test.
    auto lookup = [&](int port) {
        const auto it = overrides.find(port);
        return it == overrides.end() ? std::string("/nonexistent") : it->second;
    };
    // Two separate objects over the same lookup play two programs, so a port held by one must look
    // busy to the other.
    PosixPComm mine(lookup), theirs(lookup);
    for (int port = 2; port <= 6; ++port)
        EXPECT_NE(mine.sio_open(port), 0) << port;
    // The refused open must also leave the file as it was: still empty, with nothing written to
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
    // The result must be negative, since 0 would read as an open port with no bytes waiting.
    EXPECT_LT(mine.sio_read(1, nullptr, 0), 0);  // not open
}

// A refused open must leave the window ready for another try: the open button stays enabled, no
// message box appears, and once the port is free the same button opens it.
TEST(Faults, APortTakenByAnotherProgramInTheWindow) {
    PtyMaster pty;
    ASSERT_TRUE(pty.ok());
    RealWindowRig rig;
    // Saved before the other program's object is built and before the window loads, so both take
    // port 7 to the same pseudo-terminal.
    rig.settings.SaveSetting("Ports", "COM7", pty.SlavePath());
    PosixPComm other(portmap::OverridesFrom(rig.settings));
    frmMain& w = rig.Load();
    ASSERT_EQ(other.sio_open(7), 0);
    EXPECT_FALSE(rig.Open(7));
    EXPECT_TRUE(w.Button("cmdOpenPort")->isEnabled());
    EXPECT_FALSE(w.Button("cmdClosePort")->isEnabled());
    EXPECT_TRUE(rig.boxes.shown.empty());
    other.sio_close(7);
    w.Button("cmdOpenPort")->click();
    EXPECT_TRUE(w.Comm().PortOpen());
}

TEST(Faults, OneMebibyteOfGarbageAt115200) {
    WindowRig rig({1});
    frmMain& w = rig.Load();
    rig.Select("Combt", 11);
    rig.Open();
    rig.Click("Command8");
    // 115200 baud carries 11.52 bytes a millisecond.
    const size_t total = 1 << 20;
    // One chunk is what the line carries in one 50 ms step: 11.52 * 50 = 576 bytes. The loop ends
    // after 1821 chunks, the first count to reach 1048576 bytes.
    ByteArray chunk(576);
    // The fixed seed makes the garbage the same in every run, so a failure can be repeated.
    uint32_t seed = 1;
    size_t sent = 0;
    int maxStored = 0;
    while (sent < total) {
        for (auto& b : chunk)
            b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        rig.lib.Deliver(1, chunk);
        sent += chunk.size();
        rig.vt.Advance(50);
        maxStored = std::max(maxStored, w.Comm().DataLen());
        // At most two chunks, 1152 bytes, may wait unread; stopping at the first excess spares the
        // rest of the flood.
        ASSERT_LE(rig.lib.input[1].size(), 2 * chunk.size());  // the poll keeps up
    }
    EXPECT_LE(maxStored, cComm::kRxBufferSize);
    rig.vt.Advance(1000);  // silence: the flood ends as one rejected frame
    EXPECT_EQ(rig.Text("CH1"), " ");
    // The next request must work normally after the flood: the data bytes 01 02 are 258, shown as
    // 25.8.
    rig.Click("Command8");
    rig.Answer(Framed("00 03 02 01 02"));
    EXPECT_EQ(rig.Text("CH1"), "25.8");
}

TEST(Faults, CorruptSettingsFileGivesTheDefaults) {
    // In turn: words for numbers, numbers out of range, numbers too large to hold, and bytes that
    // are no settings file at all.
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
        f.close();
        QtSettingsStore settings(path);
        FakePComm lib;
        lib.openable = {1, 2};
        VirtualTime vt;
        VirtualClock clock(vt);
        FakeTimer timer1(vt), poll(vt), giveUp(vt);
        VirtualPump pump(vt);
        RecordingBoxes boxes;
        // Declared last, so the window is destroyed before the fakes and the settings it was
        // given.
        frmMain w(MainPlatform{lib, clock, timer1, poll, giveUp, pump, boxes, settings, {}, nullptr});
        w.Load();
        EXPECT_EQ(w.List("Combt")->currentIndex(), 0) << content;
        const int port = w.List("ComboPort")->currentIndex();
        // No selection (-1) or the first entry passes; the second of the two openable ports would
        // mean the corrupt value had chosen it.
        EXPECT_TRUE(port == -1 || port == 0) << content;
    }
}

TEST(Faults, AnythingTypedIntoANumberBox) {
    std::vector<std::string> bad = {"",    " ",    "abc", "1e999", "nan",
                                    "inf", "0x10", "1,5", "--1",   std::string(10000, '7')};
    const struct {
        const char* box;
        const char* button;
    } boxes[] = {{"Slaveaddr", "Command8"}, {"fhGPRSaddr", "Command21"}, {"just1", "Command3"},  {"just2", "Command13"},
                 {"just3", "Command15"},    {"just4", "Command17"},      {"just5", "Command40"}, {"just6", "Command39"},
                 {"just7", "Command37"},    {"just8", "Command34"},      {"just5", "Command19"}};
    WindowRig rig({1});
    rig.Load();
    rig.Open();
    // A valid number here, put back after this box's own row, keeps this box from causing the
    // message that another row expects.
    rig.SetText("fhGPRSaddr", "1");
    for (const auto& b : boxes) {
        for (const auto& text : bad) {
            const std::string before = rig.Text(b.box);
            rig.SetText(b.box, text);
            // Cleared before each click, so the single box counted below belongs to this text
            // alone.
            rig.boxes.shown.clear();
            const size_t writes = rig.lib.Writes().size();
            rig.Click(b.button);
            EXPECT_EQ(rig.lib.Writes().size(), writes) << b.box << " [" << text.substr(0, 20) << "]";
            // An assertion that stops the test, because the next line reads the first box shown.
            ASSERT_EQ(rig.boxes.shown.size(), 1u) << b.box << " [" << text.substr(0, 20) << "]";
            EXPECT_EQ(rig.boxes.shown[0].text, "请先输入正确的数据值\r\n");
            rig.SetText(b.box, before);
        }
    }
}

}  // namespace
