// Light and dark: the stored choice, the menu that makes it, and every
// colour the windows set by hand read on its background under the forced
// light and the forced dark palette, also after a change at run time.
#include <QAction>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QValueAxis>

#include <map>

#include "app/parts/appearance.h"
#include "app/parts/colours.h"
#include "app/parts/monitorview.h"
#include "tests/support/commissionrig.h"
#include "tests/window/trendrig.h"

namespace {

using appearance::Mode;

// WCAG 2 contrast ratio, written out here apart from the program's own.
double Luminance(const QColor& c) {
    // Undoes the sRGB gamma of one channel given as 0 to 1. Small values divide, the rest take the
    // power curve: 0.5 becomes about 0.214, while 0 and 1 stay as they are.
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The three weights add up to 1, so white gives 1, black 0 and pure blue only 0.0722.
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The lighter colour goes on top whatever the order of the arguments, so the ratio runs from 1 for
// equal colours to 1.05 / 0.05 = 21 for black and white.
double Ratio(const QColor& a, const QColor& b) {
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The least ratio asked of text; disabled text is held to a lower figure where it is checked.
constexpr double kText = 4.5;
// The least ratio for what is seen but not read as text: the chart's curves and the frame round a
// failed box.
constexpr double kLine = 3.0;

// A macro and not a function, so that a failure names the line of the calling test and the caller
// can stream more words after it.
#define EXPECT_READS(fore, back, least) \
    EXPECT_GE(Ratio(fore, back), least) << (fore).name().toStdString() << " on " << (back).name().toStdString()

// A new application palette reaches the open windows through the event loop.
void Switch(Mode mode) {
    appearance::Apply(mode);
    QCoreApplication::processEvents();
}

// Each test forces its mode and leaves the program as it found it.
class Forced : public ::testing::TestWithParam<Mode> {
protected:
    // No event loop run is needed here: the test body builds its windows later, so they start out
    // with the forced palette.
    void SetUp() override { appearance::Apply(GetParam()); }
    void TearDown() override { Switch(Mode::System); }
    bool Dark() const { return GetParam() == Mode::Dark; }
};

// Runs each TEST_P of the fixture twice, and ends the test's name in Light or Dark so that a
// failure tells which palette it came from.
INSTANTIATE_TEST_SUITE_P(LightAndDark, Forced, ::testing::Values(Mode::Light, Mode::Dark),
                         [](const auto& info) { return info.param == Mode::Dark ? "Dark" : "Light"; });

// The colour that most pixels of a rectangle of an image have.
QColor MostCommon(const QImage& image, const QRect& area) {
    // Looks at every second pixel both ways, about a quarter of them. That is enough to find a
    // background, which covers more of the area than the text or lines on it.
    std::map<QRgb, int> counts;
    // QRect's bottom and right are the last row and column inside it, hence <=. The area must lie
    // within the image.
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2)
            ++counts[image.pixel(x, y)];
    }
    // The map is ordered by colour value, so of two equally common colours the smaller value is
    // taken, and the result does not vary from run to run.
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // An empty rectangle counts nothing and gives an invalid colour instead of reading past the
    // end of the map.
    return most == counts.end() ? QColor() : QColor(most->first);
}

// ---- the stored choice ----

TEST(Appearance, TheStoredValueChoosesLightDarkOrTheSystem) {
    // Only the exact lower-case words force a mode. A capital, as in "Dark", or a leading space
    // falls back to the system's, as does an unknown word.
    const struct {
        const char* stored;  // nullptr: no such key
        Mode mode;
    } cases[] = {
        {"light", Mode::Light}, {"dark", Mode::Dark},    {nullptr, Mode::System},   {"", Mode::System},
        {"Dark", Mode::System}, {" dark", Mode::System}, {"garbage", Mode::System}, {"system", Mode::System},
    };
    for (const auto& c : cases) {
        MemorySettings settings;
        if (c.stored)
            settings.values["Config/Appearance"] = c.stored;
        EXPECT_EQ(appearance::Saved(settings), c.mode) << (c.stored ? c.stored : "(absent)");
    }
    // What Save writes, Saved reads back. Each mode gets fresh settings, so a value left by the
    // one before cannot make it pass.
    for (Mode mode : {Mode::Light, Mode::Dark, Mode::System}) {
        MemorySettings settings;
        appearance::Save(settings, mode);
        EXPECT_EQ(appearance::Saved(settings), mode);
    }
}

TEST(Appearance, TheMenuShowsTheSavedChoiceAndAChoiceIsSavedAndAppliedAtOnce) {
    // Declared before the menu and so destroyed after it: the menu's actions write their choice
    // here when triggered.
    MemorySettings settings;
    settings.values["Config/Appearance"] = "dark";
    QMenu menu;
    appearance::AddMenu(menu, settings);
    ASSERT_EQ(menu.actions().size(), 1);
    QMenu* sub = menu.actions()[0]->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->title(), "外观");
    std::map<QString, QAction*> byText;
    for (QAction* a : sub->actions()) {
        EXPECT_TRUE(a->isCheckable());
        byText[a->text()] = a;
    }
    // Counted before the look-ups below, because operator[] adds a null entry for a caption that
    // is not there. The ASSERT_TRUE after them stops on such a null.
    ASSERT_EQ(byText.size(), 3u);
    QAction* system = byText["跟随系统"];
    QAction* light = byText["浅色"];
    QAction* dark = byText["深色"];
    ASSERT_TRUE(system && light && dark);
    EXPECT_TRUE(dark->isChecked());
    EXPECT_FALSE(light->isChecked() || system->isChecked());

    light->trigger();
    EXPECT_EQ(settings.values["Config/Appearance"], "light");
    EXPECT_TRUE(light->isChecked());
    EXPECT_FALSE(dark->isChecked());
    EXPECT_FALSE(colours::IsDark(QApplication::palette()));
    // A forced mode also brings Qt's Fusion style, which paints from the palette. The name is
    // compared in lower case, so its spelling does not matter.
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");

    dark->trigger();
    EXPECT_EQ(settings.values["Config/Appearance"], "dark");
    EXPECT_TRUE(colours::IsDark(QApplication::palette()));

    // Read back through Saved and not as raw text, since many stored values mean the system's
    // choice. Coming last, this step also takes the application out of the forced dark palette.
    system->trigger();
    EXPECT_EQ(appearance::Saved(settings), Mode::System);
    EXPECT_TRUE(system->isChecked());
}

TEST(Appearance, TheDarkPaletteSetsEveryRoleAndReadsInEveryGroup) {
    const QPalette dark = appearance::DarkPalette();
    // Runs to Qt's own count of roles, so a role that a newer Qt adds is checked too. NoRole lies
    // within that range but stands for no colour.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        if (role == QPalette::NoRole)
            continue;
        // isBrushSet tells a colour set on purpose from one filled in by default, which a
        // comparison of colours could not.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_TRUE(dark.isBrushSet(group, static_cast<QPalette::ColorRole>(role))) << role << " in " << group;
    }
    EXPECT_TRUE(colours::IsDark(dark));
    // Each text role stands with the background role it is drawn on; a colour changed on one side
    // has to be weighed against the other.
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},         {QPalette::Text, QPalette::Base},
        {QPalette::ButtonText, QPalette::Button},         {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::Link, QPalette::Base},
    };
    for (const auto& [text, back] : pairs)
        EXPECT_READS(dark.color(QPalette::Active, text), dark.color(QPalette::Active, back), kText);
    // Disabled text is dimmed, but still there.
    EXPECT_READS(dark.color(QPalette::Disabled, QPalette::Text), dark.color(QPalette::Disabled, QPalette::Base), 2.0);
    // The upper bound to the 2.0 above: disabled text must also stand out less than active text,
    // or nobody could tell the two apart.
    EXPECT_LT(Ratio(dark.color(QPalette::Disabled, QPalette::Text), dark.color(QPalette::Disabled, QPalette::Base)),
              Ratio(dark.color(QPalette::Active, QPalette::Text), dark.color(QPalette::Active, QPalette::Base)));
}

// ---- the windows under each palette ----

TEST_P(Forced, TheMainWindowsTitleCaptionsMonitorAndFailedFramesRead) {
    WindowRig rig;
    frmMain& w = rig.Load();
    w.resize(w.sizeHint());
    w.show();
    const QColor window = w.palette().color(QPalette::Window);
    EXPECT_EQ(colours::IsDark(w.palette()), Dark());
    for (const char* name : {"Label5", "Frame9", "Frame10"}) {
        const QColor text = w.Control(name)->palette().color(QPalette::WindowText);
        EXPECT_READS(text, window, kText) << name;
        if (!Dark()) {
            // Light mode keeps pure blue exactly.
            EXPECT_EQ(text, QColor(0, 0, 255)) << name;
        } else {
            // Pure blue cannot serve on dark: even on black it reaches only (0.0722 + 0.05) / 0.05
            // = 2.4, short of 4.5. So a lighter shade is accepted here as long as blue outweighs
            // red.
            EXPECT_GT(text.blue(), text.red()) << name << ": still blue";
        }
    }

    auto* monitor = w.findChild<MonitorView*>();
    ASSERT_NE(monitor, nullptr);
    monitor->AppendText("发送: \r\n01 03 00 28 00 08 C4 04\r\n");
    const QPalette& mp = monitor->palette();
    EXPECT_READS(mp.color(QPalette::Active, QPalette::Text), mp.color(QPalette::Active, QPalette::Base), kText);
    // Drawn, the monitor's background is the palette's, not a white block.
    const QImage shot = monitor->viewport()->grab().toImage();
    // Two pixels are cut off on each side to keep the edge out of the count.
    const QColor back = MostCommon(shot, shot.rect().adjusted(2, 2, -2, -2));
    EXPECT_EQ(back, mp.color(QPalette::Base));
    EXPECT_EQ(Luminance(back) < 0.2, Dark()) << back.name().toStdString();
    // Selected text reads on the selection, in the window and out of it.
    monitor->SelectAll();
    const int last = monitor->LineCount() - 2;  // the frame's line; an open empty line follows
    for (bool focused : {true, false}) {
        if (focused)
            monitor->setFocus();
        else
            monitor->clearFocus();
        const QImage selected = monitor->viewport()->grab().toImage();
        // Characters 0 and 10 are the ends of "01 03 00 28", so the union is a strip across
        // selected text, in which the selection's colour outnumbers the letters.
        const QRect line = monitor->CharacterRect({last, 0}).united(monitor->CharacterRect({last, 10}));
        ASSERT_FALSE(line.isEmpty());
        const QColor selection = MostCommon(selected, line);
        EXPECT_NE(selection, back);
        // Asks the widget itself and not the loop's flag: setFocus has no effect until the window
        // is active, and the selection is then painted with the inactive colours.
        const auto group = monitor->hasFocus() ? QPalette::Active : QPalette::Inactive;
        EXPECT_READS(mp.color(group, QPalette::HighlightedText), selection, kText) << "focused " << focused;
    }

    // A read that gets no answer frames its box in red.
    rig.Open();
    // Nobody answers for this address, so four seconds of virtual time let the read fail and leave
    // its reason on the box.
    rig.SetText("Slaveaddr", "1");
    rig.Click("Command8");
    rig.vt.Advance(4000);
    ASSERT_FALSE(w.FailureOf("CH1").isEmpty());
    const QColor frame = colours::FailedFrame(w.palette());
    const QString style = w.Control("CH1")->styleSheet();
    EXPECT_TRUE(style.contains(frame.name())) << style.toStdString();
    EXPECT_READS(frame, window, kLine);
    // The exact shade may differ between the palettes, but it has to stay plainly red.
    EXPECT_GT(frame.red(), 2 * frame.green());
}

TEST_P(Forced, TheTrendChartStatesEventsAndCursorRead) {
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    QLineEdit* high = rig.Find<QLineEdit>("txtHigh2");
    // setText does not emit editingFinished, so the signal is sent by hand, as leaving the field
    // would do.
    high->setText("40");
    emit high->editingFinished();
    QLineEdit* refused = rig.Find<QLineEdit>("txtLow3");
    // Not a number, so the field refuses it; the colours it then shows are checked further down.
    refused->setText("abc");
    emit refused->editingFinished();
    // CH3 climbs from 38.0 to 40.9 degrees and so ends above its limit of 40, while CH5 reports a
    // sensor error throughout. CH1 stays ordinary for comparison.
    for (int64_t s = 0; s < 30; ++s)
        tw.Feed(At(s, {231, 245, static_cast<int16_t>(380 + s), 180, watch::kSensorError, 300, 310, 320, 250}));
    tw.Refresh();
    tw.RedrawAt(trend::kMinuteMs);
    const QPalette& wp = tw.palette();
    const QColor window = wp.color(QPalette::Window);

    // The states out of the ordinary: above the limit, a sensor error.
    for (const char* name : {"lblStatus2", "lblStatus4"}) {
        const QLabel* status = rig.Find<QLabel>(name);
        // Makes sure the channel really is out of the ordinary before its colours are judged.
        ASSERT_NE(status->text(), "正常") << name;
        const QColor back = status->palette().color(QPalette::Window);
        EXPECT_GT(back.red(), 2 * back.green()) << name << ": red";
        EXPECT_READS(status->palette().color(QPalette::WindowText), back, kText) << name;
    }
    const QLabel* normal = rig.Find<QLabel>("lblStatus0");
    EXPECT_EQ(normal->text(), "正常");
    EXPECT_EQ(normal->palette().color(QPalette::Window), window);
    EXPECT_READS(normal->palette().color(QPalette::WindowText), window, kText);
    EXPECT_READS(refused->palette().color(QPalette::Text), refused->palette().color(QPalette::Base), kText);

    const QListWidget* events = rig.Find<QListWidget>("events");
    // At least the crossing of CH3 and the sensor error of CH5; an empty list would let the loop
    // below pass without checking anything.
    ASSERT_GE(events->count(), 2);
    for (int i = 0; i < events->count(); ++i)
        EXPECT_READS(events->item(i)->foreground().color(), events->palette().color(QPalette::Base), kText)
            << events->item(i)->text().toStdString();

    // The chart: its labels, grid and lines on its own background.
    QChart* chart = tw.Chart().chart();
    // Labels, titles and legend stand on the chart's background, the curves and grid on the plot
    // area's. The two brushes are separate, so each is measured against its own.
    const QColor chartBack = chart->backgroundBrush().color();
    const QColor plotBack = chart->plotAreaBackgroundBrush().color();
    // Qt paints the plot area's brush only while this flag is set; without it the checks against
    // plotBack would measure a colour that is never drawn.
    EXPECT_TRUE(chart->isPlotAreaBackgroundVisible());
    for (QAbstractAxis* axis : chart->axes()) {
        EXPECT_READS(axis->labelsBrush().color(), chartBack, kText);
        EXPECT_READS(axis->titleBrush().color(), chartBack, kText);
        // The grid must merely differ from the plot; no ratio is asked of it.
        EXPECT_NE(axis->gridLineColor(), plotBack);
    }
    for (QLegendMarker* marker : chart->legend()->markers())
        EXPECT_READS(marker->labelBrush().color(), chartBack, kText) << marker->label().toStdString();
    for (int ch = 0; ch < watch::kValues; ++ch)
        EXPECT_READS(tw.Chart().ChannelColour(ch), plotBack, kLine) << "CH" << ch + 1;

    // Drawn: the plot's background is the palette's, not white under dark.
    const QImage shot = tw.Chart().grab().toImage();
    // A grabbed image counts device pixels, the widget logical ones: at a ratio of 2, x = 50 in
    // the view is column 100 of the image.
    const qreal ratio = shot.devicePixelRatio();
    const QRectF area = chart->mapRectToScene(chart->plotArea());
    // From the chart's coordinates to the scene's, then to the view's; the four pixels taken off
    // each side keep the plot's border out.
    const QRect inView = tw.Chart().mapFromScene(area).boundingRect().adjusted(4, 4, -4, -4);
    const QRect pixels(QPoint(static_cast<int>(inView.left() * ratio), static_cast<int>(inView.top() * ratio)),
                       QPoint(static_cast<int>(inView.right() * ratio), static_cast<int>(inView.bottom() * ratio)));
    // MostCommon reads pixels without checking their bounds, so this has to hold first.
    ASSERT_TRUE(shot.rect().contains(pixels)) << "plot outside the picture";
    const QColor drawn = MostCommon(shot, pixels);
    EXPECT_EQ(drawn, plotBack);
    EXPECT_EQ(drawn == QColor(Qt::white), !Dark()) << drawn.name().toStdString();
    EXPECT_EQ(Luminance(drawn) < 0.2, Dark()) << drawn.name().toStdString();

    // The cursor's read-out names each channel in its colour, on the window.
    emit tw.Chart().cursorMoved(kEpochMs + 20000);
    const QString readout = rig.Find<QLabel>("cursor")->text();
    const QRegularExpression colour("color:(#[0-9a-fA-F]{6})");
    int named = 0;
    for (auto it = colour.globalMatch(readout); it.hasNext(); ++named)
        EXPECT_READS(QColor(it.next().captured(1)), window, kText);
    // Without the count, a read-out that names no colour at all would pass the loop above.
    EXPECT_EQ(named, watch::kValues) << readout.toStdString();
}

TEST_P(Forced, TheCommissioningRowsThatDifferAndTheirResultsRead) {
    ScratchDataHome home;
    ModuleRig rig;
    CommissionDialog& d = rig.StartOn(nullptr);
    rig.Open();
    d.show();
    // The module's settings are read first, so that the profile loaded next has values to differ
    // from.
    ASSERT_TRUE(rig.Run("cmdRead")) << d.Status().toStdString();
    rig.chosen = WriteProfile(home, "p.json", {{"offset_ch1", 10}});
    rig.Button("cmdLoadProfile")->click();

    auto* table = d.findChild<QTableWidget*>("settings");
    const int row = commission::IndexOfKey("offset_ch1");
    const QTableWidgetItem* mark = table->item(row, Col::kResultColumn);
    ASSERT_EQ(mark->text(), "≠");
    const QColor rowBack = mark->background().color();
    // An item without a background of its own returns a brush with no pattern whose colour is
    // still black, so the colour means something only when the pattern is solid.
    ASSERT_EQ(mark->background().style(), Qt::SolidPattern);
    EXPECT_NE(rowBack, table->palette().color(QPalette::Base));
    if (Dark()) {
        EXPECT_LT(Luminance(rowBack), 0.2) << "a light tint behind light text";
    }
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem* item = table->item(row, column);
        // A cell with no foreground of its own is drawn in the table's text colour, so that is the
        // one to measure.
        const QColor text = item->foreground().style() == Qt::NoBrush ? table->palette().color(QPalette::Text)
                                                                      : item->foreground().color();
        EXPECT_READS(text, item->background().color(), kText) << "column " << column;
    }

    // Applied: the row is taken, and its mark reads on the row's colour.
    ASSERT_TRUE(rig.Run("cmdApply")) << d.Status().toStdString();
    // Fetched anew and not taken from mark, so the check does not depend on the table keeping the
    // same item through the apply.
    const QTableWidgetItem* taken = table->item(row, Col::kResultColumn);
    EXPECT_EQ(taken->text(), "✓");
    const QColor back = taken->background().style() == Qt::NoBrush ? table->palette().color(QPalette::Base)
                                                                   : taken->background().color();
    EXPECT_READS(taken->foreground().color(), back, kText);
    EXPECT_GT(taken->foreground().color().green(), taken->foreground().color().red()) << "green";
}

// ---- a change at run time ----

TEST(Appearance, OpenWindowsTakeTheirColoursAgainWhenThePaletteChanges) {
    // Not a Forced test: it sets its own starting palette, and the colours noted below are the
    // light ones to compare with.
    Switch(Mode::Light);
    TrendRig rig;
    TrendWindow& tw = rig.Start();
    QLineEdit* high = rig.Find<QLineEdit>("txtHigh0");
    // A limit of 20 against a reading of 25.0 puts CH1 in alarm and an entry in the event list.
    high->setText("20");
    emit high->editingFinished();
    tw.Feed(At(0, {250}));
    tw.Refresh();
    // The unanswered read gives CH1 its failed frame, so that it too is on show when the palette
    // changes.
    rig.Click("Command8");
    rig.vt.Advance(4000);
    QWidget* ch1 = rig.w->Control("CH1");
    ASSERT_FALSE(rig.w->FailureOf("CH1").isEmpty());
    QWidget* title = rig.w->Control("Label5");
    QChart* chart = tw.Chart().chart();
    ASSERT_EQ(title->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    ASSERT_EQ(chart->plotAreaBackgroundBrush().color(), QColor(Qt::white));
    const QString lightFrame = ch1->styleSheet();
    const QColor lightAlarm = rig.Find<QLabel>("lblStatus0")->palette().color(QPalette::Window);
    const QColor lightEvent = rig.Find<QListWidget>("events")->item(0)->foreground().color();

    // Nothing is fed or clicked from here on, so whatever changes its colour does so because of
    // the palette alone.
    Switch(Mode::Dark);
    const QColor window = rig.w->palette().color(QPalette::Window);
    ASSERT_TRUE(colours::IsDark(rig.w->palette()));
    EXPECT_NE(title->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_READS(title->palette().color(QPalette::WindowText), window, kText);
    EXPECT_READS(rig.w->Control("Frame9")->palette().color(QPalette::WindowText), window, kText);
    EXPECT_EQ(chart->plotAreaBackgroundBrush().color(), tw.palette().color(QPalette::Base));
    EXPECT_READS(tw.Chart().ChannelColour(0), chart->plotAreaBackgroundBrush().color(), kLine);
    EXPECT_NE(rig.Find<QLabel>("lblStatus0")->palette().color(QPalette::Window), lightAlarm);
    const QColor darkEvent = rig.Find<QListWidget>("events")->item(0)->foreground().color();
    // The entry was made under the light palette; it must be coloured again, not just entries
    // added later.
    EXPECT_NE(darkEvent, lightEvent);
    EXPECT_READS(darkEvent, tw.palette().color(QPalette::Base), kText);
    EXPECT_NE(ch1->styleSheet(), lightFrame);
    EXPECT_TRUE(ch1->styleSheet().contains(colours::FailedFrame(rig.w->palette()).name()));

    // Going back must give exactly the first colours. That fails if a colour is worked out from
    // the one before it and not from the palette.
    Switch(Mode::Light);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(chart->plotAreaBackgroundBrush().color(), QColor(Qt::white));
    EXPECT_EQ(rig.Find<QLabel>("lblStatus0")->palette().color(QPalette::Window), lightAlarm);
    EXPECT_EQ(ch1->styleSheet(), lightFrame);
    Switch(Mode::System);
}

}  // namespace
