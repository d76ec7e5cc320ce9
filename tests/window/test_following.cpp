// Every window follows the module: a commissioning apply that moves it to
// another line and station, and the main window's own address box and line,
// take the trend's polls and the main window's requests along, and the
// trend's figures run on; what the main window showed of the module before
// an apply is not passed off as its values afterwards.
#include <QDoubleSpinBox>

#include "commission/settings.h"
#include "module/registers.h"
#include "tests/support/commissionrig.h"
#include "tests/window/trendrig.h"

namespace {

// ---- against the simulator ----

// The module at station 1, 9600 baud, is moved to station 3 at 19200 by an
// apply that follows it, while the trend window polls it.
TEST(Following, AFollowedApplyTakesTheTrendAndTheMainWindowToTheModulesNewPlace) {
    SimRig s({"--temp", "1=20.0"});
    ASSERT_TRUE(s.Start());
    QtTimer poll, display;
    TrendPlatform platform{poll, display, s.rig.clock, watch::SystemWallClockMs, {}};
    TrendWindow tw(TrendWindow::Line{s.rig.w->Pipeline(), s.rig.w->Place()}, platform);
    tw.findChild<QDoubleSpinBox*>("interval")->setValue(0.5);
    tw.findChild<QPushButton*>("cmdStart")->click();
    ASSERT_TRUE(WaitUntil([&] { return tw.Ring().Size() >= 2; }, 10000));
    ASSERT_EQ(tw.Ring().At(tw.Ring().Size() - 1).Channel(0), 200);

    // Whatever the module reads at its new place is above what it read here.
    ASSERT_TRUE(s.sim.Command("temp 1 25.0"));
    s.Load(WriteProfile(s.home, "line.json", {{"baud_rate", 6}, {"station", 3}}));  // 19200
    s.rig.boxes.answers = {true};
    ASSERT_TRUE(s.Run("cmdApply")) << s.dialog->Status().toStdString();
    ASSERT_EQ(s.rig.boxes.asked.size(), 1u);
    EXPECT_NE(s.rig.boxes.asked[0].text.find("19200 8N1, 站 3"), std::string::npos) << s.rig.boxes.asked[0].text;
    ASSERT_EQ(s.Text("station", Col::kResultColumn), "✓") << s.dialog->Status().toStdString();
    // The header names where the module answers now.
    EXPECT_NE(s.Label("lblModule").find("19200 8N1, 站 3"), std::string::npos) << s.Label("lblModule");
    EXPECT_EQ(s.rig.Text("Slaveaddr"), "3");
    EXPECT_EQ(s.rig.w->Place().Station(), std::optional<uint8_t>(3));
    EXPECT_EQ(s.rig.w->Place().CurrentLine().baud, 19200);

    // A new reading comes only from the module where it is now: it listens
    // at its own rate and station alone.
    const size_t before = tw.Ring().Size();
    ASSERT_TRUE(s.sim.Command("temp 1 30.0"));
    ASSERT_TRUE(WaitUntil([&] { return tw.Ring().At(tw.Ring().Size() - 1).Channel(0) == 300; }, 15000))
        << tw.findChild<QLabel*>("lblState")->text().toStdString();
    EXPECT_TRUE(tw.Polling());
    EXPECT_GT(tw.Ring().Size(), before);
    // The figures count from the start, not from the follow.
    tw.Refresh();
    EXPECT_EQ(tw.findChild<QLabel*>("lblMin0")->text(), "20.0");
    EXPECT_EQ(tw.findChild<QLabel*>("lblMax0")->text(), "30.0");
    EXPECT_TRUE(tw.findChild<QLabel*>("lblState")->text().contains("站 3"))
        << tw.findChild<QLabel*>("lblState")->text().toStdString();

    ASSERT_TRUE(s.rig.Exchange("Command36"));
    EXPECT_EQ(s.rig.Text("random_ID"), "4660");
}

// ---- on the fake line ----

// The polls follow whatever moves the module in the main window: its
// address box, as typed or set, and its port reopened at another line;
// the figures run on across either.
TEST(Following, TheTrendsPollsGoWhereTheMainWindowSendsThem) {
    const struct {
        const char* what;
        std::function<void(TrendRig&)> move;
        uint8_t station;  // polled afterwards
        long baud;        // the port's rate afterwards; 0: the rate it was opened at
    } cases[] = {
        {"station typed", [](TrendRig& r) { r.SetText("Slaveaddr", "3"); }, 3, 0},
        {"line reopened", [](TrendRig& r) { EXPECT_EQ(r.w->ReopenPort(19200, 0, 0), ""); }, 1, 19200},
        {"both, as a follow moves them",
         [](TrendRig& r) {
             EXPECT_EQ(r.w->ReopenPort(19200, 0, 0), "");
             r.SetText("Slaveaddr", "3");
         },
         3, 19200},
        // Half typed: the box names no station for a moment.
        {"station cleared", [](TrendRig& r) { r.SetText("Slaveaddr", ""); }, 1, 0},
    };
    for (const auto& c : cases) {
        TrendRig rig;
        TrendWindow& tw = rig.Start();
        FakeModule module(rig, 20);
        rig.Press("cmdStart");
        rig.vt.Advance(5000);
        ASSERT_GE(tw.Ring().Size(), 2u) << c.what;
        const int16_t firstLow = tw.Ring().At(0).Channel(0);
        const long openedAt = rig.lib.baud[rig.Port()];

        c.move(rig);
        // A poll begun before the move may end where it began.
        rig.vt.Advance(1500);
        rig.lib.calls.clear();
        rig.vt.Advance(5000);
        EXPECT_TRUE(tw.Polling()) << c.what;
        const auto writes = rig.lib.Writes();
        ASSERT_FALSE(writes.empty()) << c.what;
        for (const auto& w : writes) {
            const bool polled = w == WriteOf(rig.Port(), watch::TemperaturesRead(c.station)) ||
                                w == WriteOf(rig.Port(), watch::ModuleTemperatureRead(c.station));
            EXPECT_TRUE(polled) << c.what << ": " << w;
        }
        EXPECT_EQ(rig.lib.baud[rig.Port()], c.baud ? c.baud : openedAt) << c.what;
        // The module's readings rise with every request: a minimum that
        // still is the first sample's was not started afresh.
        tw.Refresh();
        EXPECT_EQ(rig.Find<QLabel>("lblMin0")->text().toStdString(), numbers::TenthsText(firstLow)) << c.what;
        EXPECT_EQ(rig.Find<QLabel>("lblStatus0")->text(), "正常") << c.what;
        EXPECT_TRUE(rig.Find<QLabel>("lblState")->text().contains("站 " + QString::number(c.station)))
            << c.what << ": " << rig.Find<QLabel>("lblState")->text().toStdString();
    }
}

// What an apply wrote the main window no longer shows as the module's: its
// values are blanked as before a read; the failure mark of a setting the
// apply wrote goes, that of a reading it did not touch stays.
TEST(Following, AfterAnApplyTheMainWindowShowsNoOldValueAndNoOvertakenFailure) {
    ScratchDataHome home;
    ModuleRig rig;
    CommissionDialog& d = rig.StartOn(nullptr);
    rig.Open();
    for (const char* read : {"Command22", "Command12", "Command36", "Command20", "Command7", "Command73"}) {
        rig.Click(read);
        rig.vt.Advance(2000);
    }
    const char* boxes[] = {"just1", "just2", "CH1", "fhGPRSaddr", "random_ID"};
    const char* lists[] = {"bt", "LED_ON"};
    for (const char* box : boxes)
        ASSERT_NE(rig.Text(box), " ") << box;
    for (const char* list : lists)
        ASSERT_GE(rig.Row(list), 0) << list;
    // Two reads that get no answer: an offset the apply will write, and a
    // temperature it will not.
    rig.lost = [](const engine::Request& r) {
        return r.address == reg::kOffset1 + 1 || r.address == reg::kTemperature1;
    };
    rig.Click("Command14");
    rig.vt.Advance(5000);
    rig.Click("Command8");
    rig.vt.Advance(5000);
    ASSERT_FALSE(rig.w->FailureOf("just2").isEmpty());
    ASSERT_FALSE(rig.w->FailureOf("CH1").isEmpty());
    rig.lost = nullptr;

    rig.chosen = WriteProfile(home, "offset.json", {{"offset_ch2", 15}});
    rig.Button("cmdLoadProfile")->click();
    ASSERT_TRUE(rig.Run("cmdApply")) << d.Status().toStdString();
    ASSERT_EQ(rig.Cell("offset_ch2", Col::kResultColumn), "✓");
    EXPECT_TRUE(rig.boxes.asked.empty());  // no line setting changes

    for (const char* box : boxes)
        EXPECT_EQ(rig.Text(box), " ") << box;
    for (const char* list : lists)
        EXPECT_EQ(rig.Row(list), -1) << list;
    EXPECT_TRUE(rig.w->FailureOf("just2").isEmpty());
    EXPECT_FALSE(rig.w->FailureOf("CH1").isEmpty());

    // The window's own read shows what the apply wrote.
    rig.Click("Command14");
    rig.vt.Advance(2000);
    EXPECT_EQ(rig.Text("just2"), "1.5");
}

}  // namespace
