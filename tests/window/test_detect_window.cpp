#include <gtest/gtest.h>

#include "tests/support/window.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void RunScan(WindowRig& rig) {
    for (int i = 0; i < 300 && rig.w->Detecting(); ++i)
        rig.vt.Advance(100);
}

TEST(DetectInWindow, FindsTheModuleAndSelectsItsPortAndRate) {
    WindowRig rig({3, 4});
    frmMain& w = rig.Load();
    rig.lib.onWrite = [&](int port, const ByteArray&) {
        if (port == 4 && rig.lib.baud[4] == 9600)
            rig.lib.Deliver(4, Framed("00 03 0A 48 20 00 01 00 02 00 03 00 04"));
    };
    rig.Select("ComboPort", 0);
    rig.Select("bt", 3);
    rig.SetText("CH1", "20");
    rig.Click("Command1");
    EXPECT_EQ(rig.Text("CH1"), " ");
    EXPECT_EQ(rig.Text("just1"), " ");
    EXPECT_EQ(rig.Text("fhGPRSaddr"), " ");
    EXPECT_EQ(rig.Row("bt"), 0);
    EXPECT_EQ(w.PendingCmd(), -1);
    EXPECT_FALSE(rig.Enabled("Command1"));
    EXPECT_FALSE(rig.Enabled("cmdOpenPort"));  // nothing may use the port meanwhile
    EXPECT_FALSE(rig.Enabled("Command8"));
    EXPECT_TRUE(w.Detecting());

    RunScan(rig);
    EXPECT_FALSE(w.Detecting());
    EXPECT_TRUE(rig.Enabled("Command1"));
    EXPECT_TRUE(rig.Enabled("cmdOpenPort"));
    EXPECT_TRUE(rig.Enabled("Command8"));
    EXPECT_FALSE(rig.Enabled("cmdClosePort"));
    EXPECT_EQ(w.List("ComboPort")->currentText(), "COM4");
    EXPECT_EQ(w.List("Combt")->currentText(), "9600");
    EXPECT_EQ(w.PendingCmd(), -1);

    const auto lines = Lines(w.MonitorText());
    const auto first = std::find(lines.begin(), lines.end(), "开始检测: COM-1, 波特率 = 300");
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(*(first + 1), "完成检测: COM-1, 波特率 = 300, 通讯超时");
    ASSERT_GE(lines.size(), 5u);
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    const std::string answer = rtu::GetHEXString(Framed("00 03 0A 48 20 00 01 00 02 00 03 00 04"));
    EXPECT_EQ(tail, (std::vector<std::string>{"开始检测: COM-4, 波特率 = 9600", "收到: ", "    " + answer,
                                              "完成检测: COM-4, 波特率 = 9600, 通讯正常", "检测完成!"}));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("接收", 0) == 0; }),
              0);
}

TEST(DetectInWindow, NoModuleAnywhere) {
    WindowRig rig({2});
    frmMain& w = rig.Load();
    rig.Select("Combt", 7);
    rig.Click("Command1");
    RunScan(rig);
    const auto lines = Lines(w.MonitorText());
    int starts = 0, ends = 0;
    for (const auto& l : lines) {
        starts += l.rfind("开始检测: COM-", 0) == 0;
        if (l.rfind("完成检测: COM-", 0) == 0) {
            ++ends;
            EXPECT_NE(l.find("通讯超时"), std::string::npos);
        }
    }
    EXPECT_EQ(starts, 9 + 15);  // port 2 at nine rates, the rest at 300
    EXPECT_EQ(ends, starts);
    EXPECT_EQ(lines.back(), "检测完成!");
    EXPECT_TRUE(rig.Enabled("Command1"));
    EXPECT_EQ(w.List("Combt")->currentText(), "38400");
    EXPECT_EQ(w.List("ComboPort")->currentText(), "COM2");
}

// An answer that pauses longer than the port object's frame gap, but not as
// long as the response wait, is still taken as one frame.
void ExpectAPausingAnswerTakenWhole(WindowRig& rig) {
    rig.Open();
    ASSERT_TRUE(rig.w->Comm().PortOpen());
    rig.Click("Command8");
    const ByteArray answer = Framed("00 03 02 00 EB");
    const int port = rig.w->Comm().PortNo();
    rig.lib.Deliver(port, ByteArray(answer.begin(), answer.begin() + 3));
    rig.vt.Advance(250);
    rig.lib.Deliver(port, ByteArray(answer.begin() + 3, answer.end()));
    rig.vt.Advance(1000);
    EXPECT_EQ(rig.Text("CH1"), "23.5");
}

// A port another program holds is told as held, as opening it by hand
// tells it, and one closed to this user as such; a port that is not there
// stays a time-out.
TEST(DetectInWindow, APortThatWillNotOpenIsNoTimeOut) {
    WindowRig rig({2});
    rig.lib.refusal[3] = pcomm::kBusy;
    rig.lib.refusal[4] = pcomm::kNoPermission;
    frmMain& w = rig.Load();
    rig.Click("Command1");
    RunScan(rig);
    const auto lines = Lines(w.MonitorText());
    const auto ended = [&](int port) {
        const std::string start = "完成检测: COM-" + std::to_string(port) + ", 波特率 = 300, ";
        for (const auto& l : lines)
            if (l.rfind(start, 0) == 0)
                return l.substr(start.size());
        return std::string("(none)");
    };
    EXPECT_EQ(ended(3), "已被其他程序独占");
    EXPECT_EQ(ended(4).rfind("没有权限", 0), 0u) << ended(4);
    EXPECT_EQ(ended(5), "通讯超时");
    EXPECT_EQ(ended(2), "通讯超时");
}

// The scan speeds the response timer up while it runs; whatever it found,
// the timer is the response wait again afterwards.
TEST(DetectInWindow, TheResponseWaitIsBackAfterEveryScan) {
    const struct {
        const char* name;
        bool answers;
    } cases[] = {{"module found", true}, {"nothing found", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig({4});
        frmMain& w = rig.Load();
        rig.lib.onWrite = [&](int port, const ByteArray&) {
            if (c.answers && port == 4 && rig.lib.baud[4] == 9600)
                rig.lib.Deliver(4, Framed("00 03 0A 48 20 00 01 00 02 00 03 00 04"));
        };
        rig.Click("Command1");
        RunScan(rig);
        ASSERT_FALSE(w.Detecting());
        rig.lib.onWrite = nullptr;
        EXPECT_EQ(rig.timer1.Interval(), RequestPipeline::kResponseWaitMs);
        EXPECT_FALSE(rig.timer1.Enabled());
        rig.Select("Combt", 5);
        ExpectAPausingAnswerTakenWhole(rig);
    }
}

// The last rate tried on the last port (38400: the scan cannot open the
// rates after it) hears a line that never falls silent, so its bytes are in
// the port object's store when the scan gives up on it and ends.
TEST(DetectInWindow, BytesLeftFromTheScanAreGoneWhenItEnds) {
    WindowRig rig({16});
    frmMain& w = rig.Load();
    FakeTimer chatter(rig.vt);
    chatter.SetInterval(30);
    chatter.Tick.Listen([&] {
        if (rig.lib.isOpen[16] && rig.lib.baud[16] == 38400)
            rig.lib.Deliver(16, {0x55});
    });
    chatter.SetEnabled(true);
    rig.Click("Command1");
    bool strayBytesSeen = false;
    for (int i = 0; i < 3000 && w.Detecting(); ++i) {
        rig.vt.Advance(10);
        strayBytesSeen = strayBytesSeen || w.Comm().DataLen() > 0;
    }
    ASSERT_FALSE(w.Detecting());
    ASSERT_TRUE(strayBytesSeen);
    EXPECT_EQ(w.Comm().DataLen(), 0);
    chatter.SetEnabled(false);
    rig.lib.input[16].clear();  // what the line itself still held

    rig.Select("ComboPort", 0);
    rig.Select("Combt", 5);
    ExpectAPausingAnswerTakenWhole(rig);
}

TEST(DetectInWindow, AnAnsweringPortMissingFromTheList) {
    WindowRig rig({3});
    frmMain& w = rig.Load();
    rig.lib.openable.push_back(5);  // plugged in after the window loaded
    rig.lib.onWrite = [&](int port, const ByteArray&) {
        if (port == 5 && rig.lib.baud[5] == 19200)
            rig.lib.Deliver(5, Framed("00 03 02 00 00"));
    };
    rig.Click("Command1");
    RunScan(rig);
    EXPECT_EQ(w.List("ComboPort")->currentText(), "COM3");
    EXPECT_EQ(w.List("Combt")->currentText(), "19200");
}

TEST(DetectInWindow, ClosingTheWindowDuringAScan) {
    WindowRig rig({1});
    frmMain& w = rig.Load();
    rig.Click("Command1");
    rig.vt.Advance(1000);
    ASSERT_TRUE(w.Detecting());
    w.close();
    EXPECT_FALSE(rig.timer1.Enabled());
    EXPECT_FALSE(rig.lib.isOpen[1]);
    rig.vt.Advance(5000);  // nothing left to tick
    EXPECT_FALSE(rig.timer1.Enabled());
}

// The window may close while the scan's own tick runs a pass of the event
// loop (the close is one of the events that pass handles): the engine goes
// with the window and its tick leaves it alone.
TEST(DetectInWindow, ClosingTheWindowInsideTheScansEventPass) {
    const struct {
        const char* when;
        int pass;  // of the scan's passes: 1 before a port opens, 2 after its probe went out
    } cases[] = {{"before the port opens", 1}, {"after the probe went out", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        WindowRig rig({1});
        frmMain& w = rig.Load();
        rig.Click("Command1");
        const int passesBefore = rig.pump.passes;
        // A handler due inside the scan's first tick (the response timer was
        // armed first and so ticks first) and again right after the probe is
        // written; it closes the window in the pass the case names.
        FakeTimer closer(rig.vt);
        closer.SetInterval(rig.timer1.Interval());
        closer.SetEnabled(true);
        rig.lib.onWrite = [&](int, const ByteArray&) {
            closer.SetEnabled(true);
            closer.due = rig.vt.now;
        };
        int closedInPass = -1;
        closer.Tick.Listen([&] {
            closer.SetEnabled(false);
            const int pass = rig.pump.passes - passesBefore;
            if (pass == c.pass) {
                closedInPass = pass;
                w.close();
            }
        });
        for (int i = 0; i < 10 && w.Detecting(); ++i)
            rig.vt.Advance(100);
        ASSERT_FALSE(w.Detecting());
        EXPECT_EQ(closedInPass, c.pass);
        EXPECT_FALSE(rig.timer1.Enabled());
        EXPECT_FALSE(rig.lib.isOpen[1]);
        const size_t callsWhenClosed = rig.lib.calls.size();
        rig.vt.Advance(5000);  // nothing left to tick
        EXPECT_EQ(rig.lib.calls.size(), callsWhenClosed);
        EXPECT_FALSE(rig.timer1.Enabled());
    }
}

TEST(DetectInWindow, ClosingTheWindowWithAPortOpen) {
    WindowRig rig({1});
    frmMain& w = rig.Load();
    rig.Open();
    ASSERT_TRUE(rig.lib.isOpen[1]);
    w.close();
    EXPECT_FALSE(rig.lib.isOpen[1]);
    EXPECT_FALSE(rig.timerPCComm.Enabled());
}

}  // namespace
