// The trend window's chart: gaps in what it draws, zoom, pan and cursor, "."
// in every locale; the CSV log and the picture; the button that opens the
// window; polls against the simulator.
#include "tests/window/trendrig.h"

namespace {

using watch::kMissed;
using watch::kSensorError;

// ---- what the chart draws ----

TEST(TrendWindow, SensorErrorsAndMissedAnswersAreMarkedGapsNeverZero) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    const std::vector<int16_t> ch1 = {200, 210, kSensorError, kSensorError, kMissed, 220, 230};
    for (int64_t i = 0; i < static_cast<int64_t>(ch1.size()); ++i)
        tw.Feed(At(i, {ch1[static_cast<size_t>(i)], kSensorError}));
    tw.RedrawAt(trend::kMinuteMs);

    const trend::View& view = tw.Chart().CurrentView();
    ASSERT_GT(view.columns, 100);
    auto column = [&](int64_t second) { return static_cast<int>(view.ColumnOf(kEpochMs + second * 1000)); };
    const trend::Trace& trace = tw.Chart().Traces()[0];
    ASSERT_EQ(trace.runs.size(), 2u);
    std::vector<std::pair<int, int16_t>> drawn;
    for (const auto& run : trace.runs) {
        for (const auto& c : run) {
            EXPECT_EQ(c.min, c.max);
            drawn.push_back({c.column, c.min});
        }
        drawn.push_back({-1, 0});  // end of a run
    }
    EXPECT_EQ(drawn, (std::vector<std::pair<int, int16_t>>{
                         {column(0), 200}, {column(1), 210}, {-1, 0}, {column(5), 220}, {column(6), 230}, {-1, 0}}));
    ASSERT_EQ(trace.markers.size(), 3u);
    const trend::MarkerKind kinds[] = {trend::MarkerKind::SensorError, trend::MarkerKind::SensorError,
                                       trend::MarkerKind::Missed};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(trace.markers[static_cast<size_t>(i)].column, column(2 + i));
        EXPECT_EQ(trace.markers[static_cast<size_t>(i)].kind, kinds[i]);
        EXPECT_EQ(trace.markers[static_cast<size_t>(i)].levelTenths, std::optional<int16_t>(210));
    }
    // A channel that never had a value draws no line, only markers off the value scale.
    const trend::Trace& broken = tw.Chart().Traces()[1];
    EXPECT_TRUE(broken.runs.empty());
    ASSERT_FALSE(broken.markers.empty());
    EXPECT_FALSE(broken.markers[0].levelTenths.has_value());
    // The value axis spans the values only.
    EXPECT_LE(tw.Chart().AxisMin(), 20.0);
    EXPECT_GT(tw.Chart().AxisMin(), 10.0);

    tw.Refresh();
    EXPECT_EQ(rig.Find<QLabel>("lblLast0")->text(), "23.0");
    EXPECT_EQ(rig.Find<QLabel>("lblMin0")->text(), "20.0");
    EXPECT_EQ(rig.Find<QLabel>("lblMax0")->text(), "23.0");
    EXPECT_EQ(rig.Find<QLabel>("lblMean0")->text(), "21.50");
    EXPECT_EQ(rig.Find<QLabel>("lblLast1")->text(), "错误");
    EXPECT_EQ(rig.Find<QLabel>("lblMin1")->text(), "—");
    tw.Feed(At(7, {kMissed}));
    tw.Refresh();
    EXPECT_EQ(rig.Find<QLabel>("lblLast0")->text(), "—");
    EXPECT_EQ(rig.Find<QLabel>("lblMean0")->text(), "21.50");
}

// What the chart draws of a channel, by time.
struct Drawn {
    int64_t columnMs = 0;
    std::vector<std::vector<int64_t>> runs;
    std::vector<std::pair<int64_t, std::optional<int16_t>>> missed;  // time and level of each marker
};

Drawn DrawnOf(TrendWindow& tw, int channel) {
    tw.RedrawAt(10 * trend::kMinuteMs);
    const trend::View& view = tw.Chart().CurrentView();
    const trend::Trace& trace = tw.Chart().Traces()[static_cast<size_t>(channel)];
    Drawn d;
    d.columnMs = view.columnMs;
    for (const auto& run : trace.runs) {
        d.runs.emplace_back();
        for (const auto& c : run)
            d.runs.back().push_back(view.FromMs() + c.column * view.columnMs);
    }
    for (const auto& m : trace.markers) {
        if (m.kind == trend::MarkerKind::Missed)
            d.missed.push_back({view.FromMs() + m.column * view.columnMs, m.levelTenths});
    }
    return d;
}

// A module silent for two and a half minutes, after answering or from the
// start: no line across the gap, no marker at 0, and the gap's markers stay
// where they were once answers return: at the last value before the gap, or
// off the value scale when there was none, never at the value that came
// after.
TEST(TrendWindow, AnOutageIsAGapAndItsMarkersStayWhereTheyWere) {
    for (const bool answeredBefore : {true, false}) {
        SCOPED_TRACE(answeredBefore ? "answered before" : "silent from the start");
        TrendRig rig;
        TrendWindow& tw = rig.Start();
        FakeModule module(rig, 20);
        module.silent = !answeredBefore;
        rig.Press("cmdStart");
        rig.vt.Advance(20000);
        module.silent = true;
        rig.vt.Advance(150000);

        // Per channel, the last value before the outage and when it began.
        const watch::SampleRing& ring = tw.Ring();
        std::array<std::optional<int16_t>, watch::kValues> before{};
        std::array<int64_t, watch::kValues> gapFromMs{};
        std::array<Drawn, watch::kValues> during;
        for (int ch = 0; ch < watch::kValues; ++ch) {
            const auto i = static_cast<size_t>(ch);
            size_t first = 0;
            while (first < ring.Size() && ring.ValueAt(first, ch) != kMissed)
                ++first;
            ASSERT_EQ(first > 5, answeredBefore) << ch;
            ASSERT_LT(first, ring.Size()) << ch;
            if (first > 0)
                before[i] = ring.ValueAt(first - 1, ch);
            gapFromMs[i] = ring.TimeAt(first);
            during[i] = DrawnOf(tw, ch);
            ASSERT_FALSE(during[i].missed.empty()) << ch;
            for (const auto& [at, level] : during[i].missed)
                EXPECT_EQ(level, before[i]) << ch;  // never 0, never the floor
        }

        module.silent = false;
        rig.vt.Advance(20000);
        const int64_t answeringMs = ring.TimeAt(ring.Size() - 1) - 10000;  // answers came again before this
        for (int ch = 0; ch < watch::kValues; ++ch) {
            const auto i = static_cast<size_t>(ch);
            const Drawn after = DrawnOf(tw, ch);
            ASSERT_NE(ring.ValueAt(ring.Size() - 1, ch), kMissed);
            ASSERT_NE(std::optional<int16_t>(ring.ValueAt(ring.Size() - 1, ch)), before[i]);
            // The markers drawn during the outage are drawn as they were; a
            // poll still on its way then may have added one.
            ASSERT_GE(after.missed.size(), during[i].missed.size()) << ch;
            for (size_t m = 0; m < during[i].missed.size(); ++m) {
                // New axis labels may have moved the plot's edge by a pixel,
                // and the columns with it: a marker may move by a column.
                const auto [wasAt, wasLevel] = during[i].missed[m];
                const auto [at, level] = after.missed[m];
                EXPECT_LE(std::llabs(at - wasAt), std::max(during[i].columnMs, after.columnMs)) << ch;
                EXPECT_EQ(level, wasLevel) << ch;
            }
            for (const auto& [at, level] : after.missed)
                EXPECT_EQ(level, before[i]) << ch;
            // No run reaches across the gap.
            ASSERT_GE(after.runs.size(), answeredBefore ? 2u : 1u) << ch;
            for (const auto& run : after.runs)
                EXPECT_FALSE(run.front() < gapFromMs[i] && run.back() > answeringMs) << ch;
        }
    }
}

TEST(TrendWindow, WheelZoomsDragPansAndTheCursorReadsEveryShownChannel) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    for (int16_t i = 0; i < 600; ++i)
        tw.Feed(At(i, {static_cast<int16_t>(200 + i), 300, kSensorError, 0, 0, 0, 0, 0, 250}));
    rig.Find<QCheckBox>("chkShow1")->setChecked(false);
    tw.RedrawAt(10 * trend::kMinuteMs);
    trend::TrendChart& chart = tw.Chart();
    QWidget* port = chart.viewport();
    // A point of the plot area, in the viewport's coordinates.
    auto at = [&](double share, double dx = 0) {
        const QRectF area = chart.chart()->plotArea();
        const QPointF inChart(area.left() + share * area.width() + dx, area.center().y());
        return QPointF(chart.mapFromScene(chart.chart()->mapToScene(inChart)));
    };
    auto mouse = [&](QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, port->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
    };

    mouse(QEvent::MouseMove, at(0.5), Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(chart.CursorMs().has_value());
    const int64_t second = std::clamp<int64_t>(std::llround((*chart.CursorMs() - kEpochMs) / 1000.0), 0, 599);
    const QString readout = rig.Find<QLabel>("cursor")->text();
    EXPECT_TRUE(readout.contains("CH1</span> " + QString::fromStdString(numbers::TenthsText(200 + second))))
        << readout.toStdString();
    EXPECT_FALSE(readout.contains(">CH2<")) << readout.toStdString();  // hidden
    EXPECT_TRUE(readout.contains("CH3</span> 错误")) << readout.toStdString();
    EXPECT_TRUE(readout.contains("模块</span> 25.0")) << readout.toStdString();

    // One notch in: a shorter span around the time under the pointer.
    const int64_t pivotMs = *chart.CursorMs();
    QWheelEvent wheel(at(0.5), port->mapToGlobal(at(0.5)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &wheel);
    EXPECT_FALSE(chart.Following());
    EXPECT_TRUE(rig.Find<QPushButton>("cmdFollow")->isEnabled());
    EXPECT_EQ(chart.SpanMs(), 8 * trend::kMinuteMs);
    const trend::View zoomed = chart.CurrentView();
    EXPECT_NEAR(static_cast<double>(zoomed.FromMs() + zoomed.ToMs()) / 2, static_cast<double>(pivotMs),
                2.0 * static_cast<double>(zoomed.columnMs));

    // A drag to the right shows earlier times, by whole columns.
    mouse(QEvent::MouseButtonPress, at(0.5), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, at(0.5, 100), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at(0.5, 100), Qt::LeftButton, Qt::NoButton);
    const trend::View panned = chart.CurrentView();
    EXPECT_EQ(panned.columnMs, zoomed.columnMs);
    const double columnWidth = chart.chart()->plotArea().width() / zoomed.columns;
    EXPECT_NEAR(static_cast<double>(zoomed.firstColumn - panned.firstColumn), 100 / columnWidth, 1.0);

    rig.Press("cmdFollow");
    EXPECT_TRUE(chart.Following());
    EXPECT_EQ(chart.CurrentView().ColumnOf(tw.Ring().TimeAt(tw.Ring().Size() - 1)), chart.CurrentView().columns - 1);
}

// The interval, the limits and the figures read and write "." with a
// German default locale as well.
TEST(TrendWindow, NumbersUseDotsWhateverTheLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        TrendRig rig;
        TrendWindow& tw = rig.Start();
        auto* interval = rig.Find<QDoubleSpinBox>("interval");
        EXPECT_EQ(interval->text(), "1.0");
        EXPECT_EQ(interval->valueFromText("0.5"), 0.5);

        QLineEdit* high = rig.Find<QLineEdit>("txtHigh0");
        high->setText("30,5");
        emit high->editingFinished();
        EXPECT_FALSE(tw.Notice().isEmpty());
        tw.Feed(At(0, {310}));
        EXPECT_EQ(rig.Find<QListWidget>("events")->count(), 0);
        high->setText("30.5");
        emit high->editingFinished();
        tw.Feed(At(1, {306}));
        tw.Refresh();
        ASSERT_EQ(rig.Find<QListWidget>("events")->count(), 1);
        EXPECT_TRUE(rig.Find<QListWidget>("events")->item(0)->text().endsWith("超上限 30.6 (上限 30.5)"));
        EXPECT_EQ(rig.Find<QLabel>("lblMean0")->text(), "30.80");
    }
    QLocale::setDefault(saved);
}

// Columns of one trace: a value (v), a sensor error (e), a missed answer
// (m), both a value and an error (E), nothing (.).
std::vector<watch::Column> Columns(const std::string& pattern) {
    std::vector<watch::Column> columns;
    for (char ch : pattern) {
        watch::Column c;
        c.any = ch == 'v' || ch == 'E';
        c.min = c.max = static_cast<int16_t>(100 + columns.size());
        c.sensorError = ch == 'e' || ch == 'E';
        c.missed = ch == 'm';
        columns.push_back(c);
    }
    return columns;
}

TEST(TrendTrace, RunsBreakAtGapsAndLongSilencesOnly) {
    const struct {
        const char* columns;
        int64_t joinLimitColumns;
        std::vector<std::vector<int>> runs;
        std::vector<int> markers;
    } cases[] = {
        {"v..v..v", 5, {{0, 3, 6}}, {}},          // columns narrower than the poll interval are bridged
        {"v......v", 5, {{0}, {7}}, {}},          // polling stopped in between
        {"vvemvv", 5, {{0, 1}, {4, 5}}, {2, 3}},  // each kind of gap is marked
        {"vvEvv", 5, {{0, 1, 2, 3, 4}}, {2}},     // a fault inside a wide column is marked, not a gap
        {"eeeeeeeeeev", 5, {{10}}, {0, 8}},       // a long fault is marked every few columns
        {"ev.ev", 5, {{1}, {4}}, {0, 3}},         // a value between faults ends the spacing
    };
    for (const auto& c : cases) {
        const trend::Trace trace = trend::TraceOf(Columns(c.columns), 1000, c.joinLimitColumns * 1000);
        std::vector<std::vector<int>> runs;
        for (const auto& run : trace.runs) {
            runs.emplace_back();
            for (const auto& column : run)
                runs.back().push_back(column.column);
        }
        std::vector<int> markers;
        for (const auto& m : trace.markers)
            markers.push_back(m.column);
        EXPECT_EQ(runs, c.runs) << c.columns;
        EXPECT_EQ(markers, c.markers) << c.columns;
    }
}

// ---- files ----

std::vector<std::string> Lines(const QString& path) {
    QFile file(path);
    std::vector<std::string> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    }
    return lines;
}

TEST(TrendWindow, WritesCsvAndPngToTheChosenFilesAndStopsLoggingOnAWriteError) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    QTemporaryDir dir;

    rig.chosenFile = "";  // the user cancels
    rig.Press("cmdCsv");
    EXPECT_FALSE(tw.Logging());

    const QString path = dir.filePath("temps.csv");
    rig.chosenFile = path.toStdString();
    rig.Press("cmdCsv");
    ASSERT_TRUE(tw.Logging());
    const watch::Sample a = At(0, {235, kSensorError}), b = At(1, {-12, 0});
    tw.Feed(a);
    tw.Feed(b);
    rig.Press("cmdCsv");
    EXPECT_FALSE(tw.Logging());
    tw.Feed(At(2, {1}));
    EXPECT_EQ(Lines(path), (std::vector<std::string>{watch::CsvHeader(), watch::CsvRow(a), watch::CsvRow(b)}));

    const QString picture = dir.filePath("chart.png");
    rig.chosenFile = picture.toStdString();
    rig.Press("cmdPng");
    EXPECT_EQ(QImage(picture).size(), tw.Chart().grab().size());

    // A file that cannot grow: the row fails, logging stops and says so.
    const QString full = dir.filePath("full.csv");
    rig.chosenFile = full.toStdString();
    rig.Press("cmdCsv");
    ASSERT_TRUE(tw.Logging());
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = static_cast<rlim_t>(QFile(full).size());
    setrlimit(RLIMIT_FSIZE, &small);
    tw.Feed(a);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(tw.Logging());
    EXPECT_TRUE(tw.Notice().contains("写入失败")) << tw.Notice().toStdString();
    EXPECT_EQ(rig.Find<QPushButton>("cmdCsv")->text(), "记录CSV");
}

// A log whose last row a full disk or a crash cut short: the row is removed
// when logging starts again, and the notice says what it held.
TEST(TrendWindow, ACutLastRowOfTheLogIsRemovedAndSaid) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    QTemporaryDir dir;
    const QString path = dir.filePath("temps.csv");
    const watch::Sample a = At(0, {235});
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(watch::CsvHeader() + "\n" + watch::CsvRow(a) + "\n"));
        file.write("2026-12-15T09:30:01.250+01:00,24.5,25.");
    }
    rig.chosenFile = path.toStdString();
    rig.Press("cmdCsv");
    ASSERT_TRUE(tw.Logging());
    EXPECT_TRUE(tw.Notice().contains("2026-12-15T09:30:01.250+01:00,24.5,25.")) << tw.Notice().toStdString();
    EXPECT_TRUE(tw.Notice().contains("不完整")) << tw.Notice().toStdString();
    const watch::Sample b = At(2, {236});
    tw.Feed(b);
    EXPECT_EQ(Lines(path), (std::vector<std::string>{watch::CsvHeader(), watch::CsvRow(a), watch::CsvRow(b)}));
}

// ---- the main window's button ----

TEST(TrendWindow, TheMainWindowOpensOneAndClosesItWithItself) {
    // The buttons added to the window stand in free space: each overlaps no
    // other control of the window.
    for (const std::string name : {"cmdTrend", "cmdCommission"}) {
        const mainlayout::Control* added = nullptr;
        for (const auto& c : mainlayout::Controls()) {
            if (c.name == name)
                added = &c;
        }
        ASSERT_NE(added, nullptr) << name;
        const QRect place(added->left, added->top, added->width, added->height);
        for (const auto& c : mainlayout::Controls()) {
            if (!c.parent && &c != added) {
                EXPECT_FALSE(place.intersects(QRect(c.left, c.top, c.width, c.height))) << name << " " << c.name;
            }
        }
    }

    WindowRig rig;
    rig.Load();
    EXPECT_EQ(rig.w->Button("cmdTrend")->text(), "趋势");
    EXPECT_EQ(rig.w->Trend(), nullptr);
    rig.Click("cmdTrend");
    TrendWindow* opened = rig.w->Trend();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isWindow());
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->parentWidget(), rig.w.get());
    opened->close();
    rig.Click("cmdTrend");
    EXPECT_EQ(rig.w->Trend(), opened);
    EXPECT_TRUE(opened->isVisible());
    rig.w->close();
    EXPECT_EQ(rig.w->Trend(), nullptr);
}

// ---- against the simulator ----

TEST(TrendWindow, PollsBesideButtonsAgainstTheSimulator) {
    SimProcess sim({"--temp", "1=31.2", "--sensor-error", "4", "--ntc", "21.7"});
    ASSERT_GT(sim.Port(), 0);
    RealWindowRig rig;
    rig.Load();
    ASSERT_TRUE(rig.Open(sim.Port()));
    rig.w->Box("Slaveaddr")->setText("1");
    QtTimer poll, display;
    TrendWindow tw({rig.w->Pipeline(), rig.w->Place()}, {poll, display, rig.clock, watch::SystemWallClockMs, {}});
    tw.findChild<QCheckBox*>("chkLogPolls")->setChecked(true);
    tw.findChild<QDoubleSpinBox*>("interval")->setValue(0.1);  // polls back to back
    tw.StartPolling();

    for (int i = 0; i < 3; ++i) {
        rig.w->Button("Command8")->click();
        ASSERT_TRUE(WaitUntil([&] { return rig.Text("CH1") == "31.2"; }, 5000)) << i;
    }
    ASSERT_TRUE(WaitUntil([&] { return tw.Ring().Size() >= 3; }, 5000));
    tw.StopPolling();
    for (size_t i = 0; i < tw.Ring().Size(); ++i) {
        const watch::Sample s = tw.Ring().At(i);
        EXPECT_EQ(s.Channel(0), 312) << i;
        EXPECT_EQ(s.Channel(3), kSensorError) << i;
        EXPECT_EQ(s.Channel(watch::kModuleChannel), 217) << i;
    }
    // Each request in the monitor is followed by its own answer.
    const std::string monitor = rig.w->MonitorText();
    std::vector<std::string> entries;
    for (size_t at = monitor.find(": \r\n"); at != std::string::npos; at = monitor.find(": \r\n", at + 1))
        entries.push_back(monitor.substr(at - 6, 6 + 4 + 8));
    ASSERT_GE(entries.size(), 12u);
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        EXPECT_EQ(entries[i].substr(0, 6), "发送") << i;
        EXPECT_EQ(entries[i + 1].substr(0, 6), "接收") << i;
        EXPECT_EQ(entries[i].substr(10, 5), entries[i + 1].substr(10, 5)) << i;  // station and function
    }
}

}  // namespace
