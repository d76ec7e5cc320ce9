// The real window, serial library, timers and clock over a pseudo-terminal.
#include <gtest/gtest.h>

#include "tests/support/realwindow.h"

namespace {

TEST(PtyEndToEnd, ReadChannelOneOverAPseudoTerminal) {
    PtyMaster pty;
    ASSERT_TRUE(pty.ok());
    RealWindowRig rig;
    // Ties port 42 to the slave side of the pseudo-terminal; the setting is saved before the
    // window loads and before the port is opened.
    rig.settings.SaveSetting("Ports", "COM42", pty.SlavePath());
    frmMain& w = rig.Load();
    ASSERT_TRUE(rig.Open(42));

    w.Button("Command8")->click();
    const ByteArray request = pty.ReadFor(300);
    const std::string requestHex = rtu::GetHEXString(Framed("00 03 00 28 00 01"));
    EXPECT_EQ(rtu::GetHEXString(request), requestHex);
    // The request asked for one register at 0x28. The answer carries two data bytes, 00 EB, which
    // make 235 tenths, so the box must show 23.5.
    pty.Write(Framed("00 03 02 00 EB"));
    ASSERT_TRUE(WaitUntil([&] { return w.Box("CH1")->text() == "23.5"; }, 3000));
    const std::string monitor = w.MonitorText();
    EXPECT_NE(monitor.find("发送: \r\n" + requestHex + "\r\n"), std::string::npos);
    EXPECT_NE(monitor.find("接收: \r\n00 03 02 00 EB "), std::string::npos);
    EXPECT_TRUE(rig.boxes.shown.empty());

    w.Button("cmdClosePort")->click();
    EXPECT_FALSE(w.Comm().PortOpen());
}

}  // namespace
