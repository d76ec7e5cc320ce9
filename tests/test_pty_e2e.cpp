// The real window, serial library, timers and clock over a pseudo-terminal.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/frmmain.h"
#include "app/qtplatform.h"
#include "serial/pcomm_posix.h"
#include "tests/support/fakes.h"
#include "tests/support/pty.h"

namespace {

// The test plays the module at the master end while the window drives the other end as COM42.
// Locals are destroyed in reverse order, so the window goes before the library, timers and
// settings it was given.
TEST(PtyEndToEnd, ReadChannelOneOverAPseudoTerminal) {
    PtyMaster pty;
    ASSERT_TRUE(pty.ok());
    QTemporaryDir dir;
    QtSettingsStore settings(dir.filePath("trm4820.conf"));
    // Has to be stored before the library is built, since the overrides are taken from the
    // settings at that point.
    settings.SaveSetting("Ports", "COM42", pty.SlavePath());

    PosixPComm library(settings.PortOverrides());
    SystemClock clock;
    QtTimer timer1, poll;
    QtEventPump pump;
    RecordingBoxes boxes;
    frmMain w(MainPlatform{library, clock, timer1, poll, pump, boxes, settings, {}});
    w.Load();

    QComboBox* ports = w.List("ComboPort");
    const int row = ports->findText("COM42");
    ASSERT_GE(row, 0);
    ports->setCurrentIndex(row);
    w.List("Combt")->setCurrentIndex(5);  // 9600
    w.Button("cmdOpenPort")->click();
    ASSERT_TRUE(w.Comm().PortOpen());

    w.Button("Command8")->click();
    // Reading also runs the event loop, which lets the window send; it takes the full 300 ms even
    // when the request comes sooner.
    const ByteArray request = pty.ReadFor(300);
    const std::string requestHex = rtu::GetHEXString(Framed("00 03 00 28 00 01"));
    EXPECT_EQ(rtu::GetHEXString(request), requestHex);
    // 00 EB is 235 tenths, hence the 23.5 awaited below.
    pty.Write(Framed("00 03 02 00 EB"));
    ASSERT_TRUE(WaitUntil([&] { return w.Box("CH1")->text() == "23.5"; }, 3000));
    const std::string monitor = w.MonitorText();
    EXPECT_NE(monitor.find("发送: \r\n" + requestHex + "\r\n"), std::string::npos);
    // The search text stops after the data bytes, so whatever the monitor prints behind them is
    // not compared.
    EXPECT_NE(monitor.find("接收: \r\n00 03 02 00 EB "), std::string::npos);
    EXPECT_TRUE(boxes.shown.empty());

    w.Button("cmdClosePort")->click();
    EXPECT_FALSE(w.Comm().PortOpen());
}

}  // namespace
