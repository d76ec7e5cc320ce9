// The trend window: polls sharing the line with the main window's buttons,
// alarm crossings and their dead band, and what the states and events tell
// of a module that stops answering, a sensor error and a lost port.
#include "tests/window/trendrig.h"

namespace {

using watch::kMissed;
using watch::kSensorError;

// ---- the line ----

TEST(TrendWindow, PollsAndButtonClicksTakeTurnsOnTheLine) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    FakeModule module(rig, 20);

    rig.Press("cmdStart");  // the first poll goes at once
    ASSERT_TRUE(tw.Polling());
    ASSERT_EQ(rig.lib.Writes().size(), 1u);
    rig.Click("Command8");  // CH1, while the poll awaits its answer
    EXPECT_EQ(rig.lib.Writes().size(), 1u);
    rig.vt.Advance(4000);

    // Whole frames, one at a time: the poll's block read, the button's read
    // queued behind it, then the poll's module temperature.
    const auto writes = rig.lib.Writes();
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[0], WriteOf(rig.Port(), watch::TemperaturesRead(1)));
    EXPECT_EQ(writes[1], WriteOf(rig.Port(), engine::Request::Read(1, 0x28, 1)));
    EXPECT_EQ(writes[2], WriteOf(rig.Port(), watch::ModuleTemperatureRead(1)));
    EXPECT_EQ(writes[3], WriteOf(rig.Port(), watch::TemperaturesRead(1)));  // the next poll
    EXPECT_EQ(module.writtenWhileAwaiting, 0);

    // The button's control shows the second request's answer, the trend's
    // first sample the first and third.
    EXPECT_EQ(rig.Text("CH1"), "20");
    ASSERT_GE(tw.Ring().Size(), 1u);
    const watch::Sample first = tw.Ring().At(0);
    EXPECT_EQ(first.Channel(0), 100);
    EXPECT_EQ(first.Channel(7), 107);
    EXPECT_EQ(first.Channel(watch::kModuleChannel), 350);
    EXPECT_EQ(first.timeMs, kEpochMs);

    // The line figures count the window's and the trend's requests alike.
    tw.Refresh();
    EXPECT_EQ(rig.Find<QLabel>("lblRequests")->text().toInt(), static_cast<int>(writes.size()));
    EXPECT_GE(rig.Find<QLabel>("lblAnswers")->text().toInt(), 3);
    EXPECT_NE(rig.Find<QLabel>("lblMedian")->text(), "—");
}

// Closing the port drops the poll on its way, and its second read does not
// slip out before the port closes; polls while it is closed send nothing
// and raise no message box.
TEST(TrendWindow, APollOnItsWayEndsWhenThePortCloses) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    FakeModule module(rig, 20);
    rig.Press("cmdStart");
    ASSERT_EQ(rig.lib.Writes().size(), 1u);
    rig.Click("cmdClosePort");
    rig.vt.Advance(5000);
    EXPECT_EQ(rig.lib.Writes().size(), 1u);
    EXPECT_TRUE(rig.boxes.shown.empty());
    EXPECT_TRUE(tw.Polling());
    ASSERT_GE(tw.Ring().Size(), 2u);
    EXPECT_EQ(tw.Ring().At(tw.Ring().Size() - 1).Channel(0), watch::kMissed);
}

TEST(TrendWindow, PollsReachTheMonitorOnlyWhenAsked) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    FakeModule module(rig, 5);
    const std::string pollRequest = rtu::GetHEXString(engine::Encode(watch::TemperaturesRead(1)));

    rig.Press("cmdStart");
    rig.vt.Advance(3000);
    ASSERT_GE(tw.Ring().Size(), 2u);
    EXPECT_EQ(rig.w->MonitorText().find(pollRequest), std::string::npos);
    EXPECT_EQ(rig.w->MonitorText().find("接收"), std::string::npos);

    rig.Find<QCheckBox>("chkLogPolls")->setChecked(true);
    rig.vt.Advance(3000);
    const std::string monitor = rig.w->MonitorText();
    EXPECT_NE(monitor.find("发送: \r\n" + pollRequest), std::string::npos);
    EXPECT_NE(monitor.find("接收: \r\n01 03 10"), std::string::npos);
}

TEST(TrendWindow, ABadStationTextPollsNothingAndSaysWhy) {
    TrendRig rig;
    TrendWindow& tw = rig.Start("abc");
    rig.Press("cmdStart");
    EXPECT_FALSE(tw.Polling());
    EXPECT_TRUE(rig.lib.Writes().empty());
    EXPECT_TRUE(tw.Notice().contains("abc")) << tw.Notice().toStdString();
}

// ---- alarms ----

// The state is "正常" only while the latest reading is good and inside its
// limits; every crossing is an event, and so is a sensor error that starts
// or ends. Without a dead band, a reading on the limit is inside.
TEST(TrendWindow, OneEventPerCrossingAndRedExactlyWhileOutside) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    rig.Find<QDoubleSpinBox>("deadBand")->setValue(0.0);
    QLineEdit* low = rig.Find<QLineEdit>("txtLow0");
    QLineEdit* high = rig.Find<QLineEdit>("txtHigh0");
    low->setText("20");
    emit low->editingFinished();
    high->setText("30.0");
    emit high->editingFinished();
    QLabel* status = rig.Find<QLabel>("lblStatus0");
    QListWidget* events = rig.Find<QListWidget>("events");
    EXPECT_EQ(status->text(), "—");  // nothing heard yet

    const struct {
        int16_t tenths;
        int events;
        bool red;
        const char* state;
        const char* newEvent;
    } steps[] = {
        {250, 0, false, "正常", nullptr},
        {310, 1, true, "超上限", "CH1 超上限 31.0 (上限 30.0)"},
        {320, 1, true, "超上限", nullptr},
        {kSensorError, 2, true, "传感器错误", "CH1 传感器错误"},  // says nothing of the zone
        {290, 4, false, "正常", "CH1 恢复正常 29.0"},             // after "CH1 传感器恢复 29.0"
        {kMissed, 4, true, "无应答", nullptr},
        {190, 5, true, "超下限", "CH1 超下限 19.0 (下限 20.0)"},
        {200, 6, false, "正常", "CH1 恢复正常 20.0"},  // on the limit is inside
    };
    int second = 0;
    for (const auto& s : steps) {
        // Channel 2 has no limits and never makes an event.
        tw.Feed(At(second, {s.tenths, 990}));
        tw.Refresh();
        ASSERT_EQ(events->count(), s.events) << "step " << second;
        const QColor back = status->palette().color(QPalette::Window);
        EXPECT_EQ(back.red() > 150 && back.green() < 100, s.red) << "step " << second;
        EXPECT_EQ(status->text() != "正常", s.red) << "step " << second;
        EXPECT_EQ(status->text().toStdString(), s.state) << "step " << second;
        if (s.newEvent) {
            const QString text = events->item(s.events - 1)->text();
            EXPECT_TRUE(text.endsWith(s.newEvent)) << text.toStdString();
            EXPECT_TRUE(text.startsWith(
                QDateTime::fromMSecsSinceEpoch(kEpochMs + second * 1000).toString("yyyy-MM-dd hh:mm:ss.zzz")))
                << text.toStdString();
        }
        ++second;
    }
    EXPECT_TRUE(events->item(2)->text().endsWith("CH1 传感器恢复 29.0")) << events->item(2)->text().toStdString();

    // A limit that is no number is refused and the old one stays.
    high->setText("3O");
    emit high->editingFinished();
    EXPECT_FALSE(tw.Notice().isEmpty());
    tw.Feed(At(second, {310}));
    EXPECT_EQ(events->count(), 7);
}

// What the events list holds, without the times.
std::vector<std::string> Events(TrendRig& rig) {
    QListWidget* events = rig.Find<QListWidget>("events");
    std::vector<std::string> texts;
    for (int i = 0; i < events->count(); ++i)
        texts.push_back(events->item(i)->text().section("  ", 1).toStdString());
    return texts;
}

// A reading that hovers at a limit: with the band (0.2 unless changed) its
// alarm ends only once it is back inside by the band.
TEST(TrendWindow, TheDeadBandKeepsAReadingAtALimitFromFiringAgainAndAgain) {
    const std::vector<int16_t> hovering = {300, 301, 300, 299, 301, 299, 301, 298, 301, 297};
    const struct {
        double band;  // nothing below 0: the window's own
        std::vector<std::string> events;
    } cases[] = {
        {-1, {"超上限 30.1", "恢复正常 29.8", "超上限 30.1", "恢复正常 29.7"}},
        {0.0,
         {"超上限 30.1", "恢复正常 30.0", "超上限 30.1", "恢复正常 29.9", "超上限 30.1", "恢复正常 29.8", "超上限 30.1",
          "恢复正常 29.7"}},
        {0.5, {"超上限 30.1"}},
    };
    for (const auto& c : cases) {
        TrendRig rig;
        TrendWindow& tw = rig.Start();
        auto* band = rig.Find<QDoubleSpinBox>("deadBand");
        EXPECT_EQ(band->text(), "0.2");
        if (c.band >= 0)
            band->setValue(c.band);
        QLineEdit* high = rig.Find<QLineEdit>("txtHigh0");
        high->setText("30.0");
        emit high->editingFinished();
        for (size_t i = 0; i < hovering.size(); ++i)
            tw.Feed(At(static_cast<int64_t>(i), {hovering[i]}));
        std::vector<std::string> seen;
        for (const std::string& e : Events(rig)) {
            EXPECT_EQ(e.rfind("CH1 ", 0), 0u) << e;
            seen.push_back(e.substr(4, e.find(" (上限") - 4));
        }
        EXPECT_EQ(seen, c.events) << "band " << c.band;
    }
}

// A module that stops answering and answers again, a sensor error that
// starts and ends, an adapter pulled out and the port opened again: each
// shows in the states while it lasts and is one event when it starts and
// one when it ends, however many polls lie between.
TEST(TrendWindow, StatesAndEventsTellSilenceSensorErrorsAndALostPort) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    FakeModule module(rig, 20);
    auto state = [&](int channel) {
        tw.Refresh();
        return rig.Find<QLabel>(("lblStatus" + std::to_string(channel)).c_str())->text().toStdString();
    };
    rig.Press("cmdStart");
    rig.vt.Advance(3000);
    EXPECT_EQ(state(0), "正常");
    EXPECT_EQ(state(watch::kModuleChannel), "正常");
    EXPECT_TRUE(Events(rig).empty());

    module.silent = true;
    rig.vt.Advance(30000);  // each read is given up after 3 s
    for (int ch = 0; ch < watch::kValues; ++ch)
        EXPECT_EQ(state(ch), "无应答") << ch;
    EXPECT_EQ(Events(rig), (std::vector<std::string>{"站 1 停止应答"}));
    EXPECT_EQ(rig.Find<QLabel>("lblLast0")->text(), "—");
    module.silent = false;
    rig.vt.Advance(8000);
    EXPECT_EQ(state(0), "正常");
    EXPECT_EQ(Events(rig), (std::vector<std::string>{"站 1 停止应答", "站 1 恢复应答"}));

    module.sensorError = 4;
    rig.vt.Advance(5000);
    EXPECT_EQ(state(4), "传感器错误");
    EXPECT_EQ(rig.Find<QLabel>("lblLast4")->text(), "错误");
    EXPECT_EQ(state(3), "正常");
    module.sensorError = -1;
    rig.vt.Advance(3000);
    EXPECT_EQ(state(4), "正常");
    auto events = Events(rig);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2], "CH5 传感器错误");
    EXPECT_EQ(events[3].rfind("CH5 传感器恢复 ", 0), 0u) << events[3];

    rig.lib.gone[rig.Port()] = true;
    rig.vt.Advance(5000);
    EXPECT_EQ(state(0), "串口已断开");
    EXPECT_EQ(state(watch::kModuleChannel), "串口已断开");
    rig.lib.gone[rig.Port()] = false;
    rig.Open();
    rig.vt.Advance(5000);
    EXPECT_EQ(state(0), "正常");
    events = Events(rig);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[4], "站 1 串口已断开");
    EXPECT_EQ(events[5], "站 1 串口已恢复");
    EXPECT_TRUE(tw.Polling());
}

// The status shows how often samples really come, beside the interval set,
// and the line figures the module's own answer time. A poll's answer ends
// at its last byte, so a sample takes the module's two answers and no more
// (not the 400 ms a button's answer waits), and its time is known to the
// millisecond.
TEST(TrendWindow, TheStatusShowsTheMeasuredPeriodAndTheModulesOwnAnswerTime) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    // At 9600 baud, where a request is on the line for 8.3 ms.
    rig.Click("cmdClosePort");
    rig.Select("Combt", rig.w->List("Combt")->findText("9600"));
    rig.Open();
    ASSERT_EQ(rig.w->Comm().Baudrate(), 9600);
    FakeModule module(rig, 80);  // longer than the interval, for two answers
    rig.Find<QDoubleSpinBox>("interval")->setValue(0.1);
    rig.Press("cmdStart");
    rig.vt.Advance(20000);
    tw.Refresh();
    const watch::SampleRing& ring = tw.Ring();
    ASSERT_GE(ring.Size(), TrendWindow::kPeriodSamples);
    const size_t n = ring.Size();
    const double periodS = static_cast<double>(ring.TimeAt(n - 1) - ring.TimeAt(n - TrendWindow::kPeriodSamples)) /
                           static_cast<double>(TrendWindow::kPeriodSamples - 1) / 1000.0;
    // Two answers of 80 ms each, then the interval's next tick.
    EXPECT_GE(periodS, 0.16);
    EXPECT_LE(periodS, 0.2);
    const QString state = rig.Find<QLabel>("lblState")->text();
    EXPECT_TRUE(state.contains(QString("实测每 %1 秒").arg(QString::number(periodS, 'f', 1)))) << state.toStdString();
    EXPECT_TRUE(state.contains("设定间隔 0.1 秒")) << state.toStdString();

    // 80 ms from the write less the request's 8.3 ms on the line, seen at
    // the next millisecond's look.
    const QString median = rig.Find<QLabel>("lblMedian")->text();
    ASSERT_TRUE(median.endsWith(" ms") && !median.startsWith("≤")) << median.toStdString();
    const int ms = median.left(median.size() - 3).toInt();
    EXPECT_GE(ms, 72) << median.toStdString();
    EXPECT_LE(ms, 73) << median.toStdString();
    EXPECT_FALSE(rig.Find<QLabel>("lblMedian")->toolTip().contains("上限"));  // no upper bound
}

// The status line shows one text at a time: a notice takes the state's
// place for a few seconds, a newer notice takes the place of one still
// shown, and then the state is back; while a notice is shown the state
// goes on being kept up to date underneath.
TEST(TrendWindow, TheStatusLineShowsOneNoticeAtATimeThenTheStateAgain) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    FakeModule module(rig, 20);
    QTemporaryDir dir;
    const QString path = dir.filePath("temps.csv");
    rig.chosenFile = path.toStdString();
    QLabel* state = rig.Find<QLabel>("lblState");
    auto shown = [&] { return tw.Notice().isEmpty() ? state->text() : tw.Notice(); };
    rig.Press("cmdStart");
    rig.vt.Advance(1000);
    EXPECT_TRUE(tw.Notice().isEmpty());
    EXPECT_TRUE(state->isVisible());
    EXPECT_TRUE(shown().startsWith("轮询中: 站 1")) << shown().toStdString();

    rig.Press("cmdCsv");
    ASSERT_TRUE(tw.Logging());
    EXPECT_TRUE(tw.Notice().contains(path)) << tw.Notice().toStdString();
    EXPECT_FALSE(state->isVisible());  // not drawn beneath the notice

    const uint64_t replacedAt = rig.vt.now + 2000;
    rig.vt.Advance(2000);
    QLineEdit* high = rig.Find<QLineEdit>("txtHigh0");
    high->setText("3O");
    emit high->editingFinished();
    const QString second = tw.Notice();
    EXPECT_FALSE(second.contains(path)) << second.toStdString();
    EXPECT_TRUE(second.contains("CH1")) << second.toStdString();

    // The second notice lasts its own time, not what was left of the first.
    rig.vt.Advance(replacedAt + TrendWindow::kNoticeMs - 1 - rig.vt.now);
    EXPECT_EQ(tw.Notice(), second);
    EXPECT_FALSE(state->isVisible());
    rig.vt.Advance(TrendWindow::kDisplayMs);
    EXPECT_TRUE(tw.Notice().isEmpty());
    EXPECT_TRUE(state->isVisible());
    EXPECT_TRUE(state->text().contains("记录到 " + path)) << state->text().toStdString();
    EXPECT_TRUE(state->text().startsWith("轮询中: 站 1")) << state->text().toStdString();
}

}  // namespace
