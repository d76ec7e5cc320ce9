// The trend window's chart and memory.
//
//   bench_trend            redraw time with an hour and with a week of 1 s
//                          samples in the span, and the resident size after
//                          start and after a week of samples
//   bench_trend picture F  an hour of polls of a fake module through the real
//                          pipeline, one channel in alarm and one with
//                          sensor errors; the window's picture saved to F
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/module1.h"
#include "app/trend/trendchart.h"
#include "app/trend/trendwindow.h"
#include "engine/request.h"
#include "measure.h"
#include "tests/support/window.h"

namespace {

using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Nine plausible temperatures at second t, in tenths.
int16_t Temperature(int channel, double t) {
    static const double base[] = {235, 251, 450, 182, 300, 352, 214, 271, 250};
    static const double swing[] = {8, 15, 0, 3, 20, 12, 6, 9, 5};
    static const double period[] = {300, 900, 1, 1200, 600, 2400, 450, 1500, 1800};
    double v = base[channel] + swing[channel] * std::sin(t / period[channel] + channel);
    if (channel == 2)  // warms up past its high limit at about 09:50
        v += 210 / (1 + std::exp(-(t - 3000) / 60));
    // A little noise, the same on every run.
    const uint32_t h = static_cast<uint32_t>(t * 7919 + channel * 104729) * 2654435761u;
    v += static_cast<double>(h >> 30) - 1.5;
    return static_cast<int16_t>(std::lround(v));
}

watch::Sample SampleAt(int64_t epochMs, int64_t second) {
    watch::Sample s;
    s.timeMs = epochMs + second * 1000;
    for (int ch = 0; ch < watch::kValues; ++ch)
        s.tenths[static_cast<size_t>(ch)] =
            (ch == 4 && second % 5000 < 40) ? watch::kSensorError : Temperature(ch, static_cast<double>(second));
    return s;
}

struct Rig : WindowRig {
    VirtualTime still;  // the display timer's: never advanced, the program refreshes by hand
    FakeTimer poll{vt};
    FakeTimer display{still};
    int64_t epochMs = QDateTime(QDate(2026, 12, 15), QTime(9, 0)).toMSecsSinceEpoch();
    std::unique_ptr<TrendWindow> tw;

    TrendWindow& Make() {
        OpenMain();
        return MakeTrend();
    }
    void OpenMain() {
        Load();
        Open();
        SetText("Slaveaddr", "1");
    }
    TrendWindow& MakeTrend() {
        TrendPlatform platform{poll, display, clock, [this] { return epochMs + static_cast<int64_t>(vt.now); }, {}};
        tw = std::make_unique<TrendWindow>(TrendWindow::Line{w->Pipeline(), w->Place()}, platform);
        return *tw;
    }
};

// The chart view at width x height, through the window's layout.
void SizeChart(TrendWindow& tw, int width, int height) {
    tw.show();
    QApplication::processEvents();
    // The splitter hands the chart a share of each change: a few rounds.
    for (int i = 0; i < 12 && tw.Chart().size() != QSize(width, height); ++i) {
        const QSize have = tw.Chart().size();
        tw.resize(tw.size() + QSize(width - have.width(), height - have.height()));
        QApplication::processEvents();
    }
}

struct RedrawFigures {
    double redraw = 0;    // one new sample, then the redraw and the rendering
    double decimate = 0;  // of it: the redraw without the rendering
};

// ratio: device pixels to a pixel of the image rendered to, as on a screen
// scaled by that much.
RedrawFigures MeasureRedraws(Rig& rig, int64_t spanMs, int64_t& nextSecond, qreal ratio = 1) {
    TrendWindow& tw = *rig.tw;
    trend::TrendChart& chart = tw.Chart();
    QImage image(chart.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    auto render = [&] {
        QPainter painter(&image);
        chart.QWidget::render(&painter);
    };
    constexpr int kRuns = 20;
    std::vector<double> redraw, decimate;
    tw.RedrawAt(spanMs);
    render();
    for (int i = 0; i < kRuns; ++i) {
        tw.Feed(SampleAt(rig.epochMs, nextSecond++));
        const auto t0 = Steady::now();
        tw.RedrawAt(spanMs);
        const auto t1 = Steady::now();
        render();
        redraw.push_back(Ms(Steady::now() - t0));
        decimate.push_back(Ms(t1 - t0));
    }
    return {Median(redraw), Median(decimate)};
}

int Figures() {
    const double atStartMiB = ResidentMiB();
    Rig rig;
    rig.OpenMain();
    const double mainMiB = ResidentMiB();
    TrendWindow& tw = rig.MakeTrend();
    SizeChart(tw, 1200, 500);
    tw.RedrawAt(trend::kHourMs);
    QApplication::processEvents();
    const double windowMiB = ResidentMiB();

    const int64_t week = static_cast<int64_t>(watch::SampleRing::kWeekAtOneSecond);
    const auto feedStart = Steady::now();
    for (int64_t s = 0; s < week; ++s)
        tw.Feed(SampleAt(rig.epochMs, s));
    const double feedMs = Ms(Steady::now() - feedStart);
    tw.Refresh();
    const double weekMiB = ResidentMiB();

    int64_t next = week;
    const RedrawFigures hour = MeasureRedraws(rig, trend::kHourMs, next);
    const RedrawFigures days = MeasureRedraws(rig, 7 * trend::kDayMs, next);
    const RedrawFigures hourAt2 = MeasureRedraws(rig, trend::kHourMs, next, 2);
    const RedrawFigures daysAt2 = MeasureRedraws(rig, 7 * trend::kDayMs, next, 2);

    const QSize size = tw.Chart().size();
    std::printf("chart view %dx%d, %d columns; medians of 20 redraws, each rendered to a QImage of that size\n",
                size.width(), size.height(), tw.Chart().CurrentView().columns);
    std::printf("%-28s %12s %12s %8s\n", "", "1 h in span", "7 d in span", "ratio");
    std::printf("%-28s %9.2f ms %9.2f ms %8.2f\n", "redraw (a new sample each)", hour.redraw, days.redraw,
                days.redraw / hour.redraw);
    std::printf("%-28s %9.2f ms %9.2f ms %8.2f\n", "  of which decimation+axes", hour.decimate, days.decimate,
                days.decimate / hour.decimate);
    std::printf("%-28s %9.2f ms %9.2f ms %8.2f\n", "redraw, rendered at 2x", hourAt2.redraw, daysAt2.redraw,
                daysAt2.redraw / hourAt2.redraw);
    std::printf("feeding %lld samples: %.0f ms (%.2f us each)\n", static_cast<long long>(week), feedMs,
                feedMs * 1000.0 / static_cast<double>(week));
    const double ringMiB =
        static_cast<double>(tw.Ring().Capacity() * (sizeof(int64_t) + watch::kValues * sizeof(int16_t))) /
        (1024.0 * 1024.0);
    std::printf(
        "resident size: %.1f MiB at start, %.1f MiB with the main window, %.1f MiB with the trend window shown\n"
        "               (its ring of %zu samples, %.1f MiB, is allocated with it), %.1f MiB after %lld samples "
        "(+%.1f MiB)\n",
        atStartMiB, mainMiB, windowMiB, tw.Ring().Capacity(), ringMiB, weekMiB, static_cast<long long>(week),
        weekMiB - windowMiB);
    return 0;
}

// ---- the picture ----

// A module on the fake line that answers every read at once with the
// temperatures of the moment, keeps silent three times and garbles one
// answer, as a real line now and then does.
void AnswerAsModule(Rig& rig) {
    rig.lib.onWrite = [&rig](int port, const ByteArray& bytes) {
        const auto request = engine::Decode(ByteArray(bytes.begin(), bytes.end() - 2));
        const double t = static_cast<double>(rig.vt.now) / 1000.0;
        if (!request || (t >= 1800 && t < 1803))
            return;
        std::string hex = "01 03 " + rtu::HexByte(request->count * 2);
        for (uint16_t i = 0; i < request->count; ++i) {
            const int channel = request->address == reg::kModuleTemperature ? watch::kModuleChannel
                                                                            : request->address - reg::kTemperature1 + i;
            int16_t v = Temperature(channel, t);
            if (channel == 4 && ((t >= 1200 && t < 1560) || (t >= 2500 && t < 2530)))
                v = watch::kSensorError;
            hex += " " + rtu::HexByte((v >> 8) & 0xFF) + " " + rtu::HexByte(v & 0xFF);
        }
        ByteArray answer = Framed(hex);
        if (t >= 2400 && t < 2401)
            answer.back() ^= 0x5A;
        rig.lib.Deliver(port, answer);
    };
}

int Picture(const char* file) {
    Rig rig;
    TrendWindow& tw = rig.Make();
    AnswerAsModule(rig);
    auto limit = [&](const char* name, const char* text) {
        auto* box = tw.findChild<QLineEdit*>(name);
        box->setText(text);
        emit box->editingFinished();
    };
    limit("txtHigh2", "60");
    limit("txtLow2", "40");
    limit("txtHigh0", "30");
    tw.StartPolling();
    rig.vt.Advance(3600 * 1000);
    tw.show();
    tw.resize(1180, 820);
    QApplication::processEvents();
    tw.RedrawAt(trend::kHourMs);
    const int64_t cursorMs = rig.epochMs + 1380 * 1000;
    tw.Chart().SetCursorMs(cursorMs);
    emit tw.Chart().cursorMoved(cursorMs);
    tw.Refresh();
    tw.Chart().setFocus();
    QApplication::processEvents();
    if (!tw.grab().save(file, "PNG")) {
        std::fprintf(stderr, "bench_trend: cannot write %s\n", file);
        return 1;
    }
    std::printf("%s: %zu samples, window %dx%d\n", file, tw.Ring().Size(), tw.width(), tw.height());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Module1::MapFonts();
    if (argc == 3 && std::strcmp(argv[1], "picture") == 0)
        return Picture(argv[2]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: bench_trend [picture FILE]\n");
        return 2;
    }
    return Figures();
}
