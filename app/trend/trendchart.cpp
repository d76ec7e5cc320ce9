#include "app/trend/trendchart.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/trend/trendplot.h"
#include "app/trend/trendtexts.h"

namespace trend {

namespace {

// How many ticks the time axis gets: the span cut by a round step (10 s,
// 10 min, 3 h, 1 d ...) into at most `most` intervals. The ticks start at
// the view's left edge, so they are that step apart but need not fall on
// round times.
int TimeTicks(int64_t spanMs, int most) {
    constexpr int64_t s = 1000, m = 60 * s, h = 60 * m;
    const int64_t steps[] = {s,      2 * s,  5 * s,  10 * s, 15 * s, 30 * s, m,     2 * m,  5 * m,
                             10 * m, 15 * m, 30 * m, h,      2 * h,  3 * h,  6 * h, 12 * h, 24 * h};
    for (const int64_t step : steps) {
        // A view is a whole number of columns: its span may fall short of
        // the list's by a few milliseconds.
        const auto intervals = std::llround(static_cast<double>(spanMs) / static_cast<double>(step));
        if (intervals <= most)
            return static_cast<int>(std::max<int64_t>(intervals, 1)) + 1;
    }
    return most + 1;
}

}  // namespace

// ---- the chart ----

TrendChart::TrendChart(const watch::SampleRing& ring, watch::WallClock now, QWidget* parent)
    : QChartView(parent), ring_(ring), now_(std::move(now)) {
    visible_.fill(true);
    // The view's own chart: one set in its place would leave this one behind.
    chart_ = chart();
    chart_->setLocalizeNumbers(false);
    chart_->setLocale(QLocale::c());
    chart_->setBackgroundRoundness(0);
    // Room above the plot for the strip of markers that have no value to stand at.
    chart_->setMargins(QMargins(4, 4 + static_cast<int>(PlotItem::kStripAbove) + 4, 8, 4));
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->setFont(font());
    chart_->legend()->setFont(font());

    timeAxis_ = new QDateTimeAxis(chart_);
    timeAxis_->setLabelsFont(font());
    valueAxis_ = new QValueAxis(chart_);
    valueAxis_->setLabelFormat("%.1f");
    valueAxis_->setLabelsFont(font());
    valueAxis_->setTitleText("℃");
    valueAxis_->setTitleFont(font());
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    for (int ch = 0; ch < watch::kValues; ++ch) {
        auto* series = new QLineSeries(chart_);
        series->setName(ChannelName(ch));
        chart_->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(valueAxis_);
        legend_[static_cast<size_t>(ch)] = series;
    }
    setRenderHint(QPainter::Antialiasing, true);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // Tall enough for the value axis to label its ticks; the window scrolls
    // rather than squeeze it below that.
    setMinimumSize(320, 280);

    plot_ = new PlotItem(*this, chart_);
    ApplyColours();
    connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        plot_->SetArea(area);
        // Wider or narrower labels moved the plot's edge: its columns follow.
        if (PlotColumns() != view_.columns)
            QTimer::singleShot(0, this, [this] {
                if (PlotColumns() != view_.columns)
                    Redraw();
            });
    });
}

TrendChart::~TrendChart() = default;

static_assert(colours::kChannels == watch::kValues, "a colour for each channel");

void TrendChart::ApplyColours() {
    colours_ = colours::ChartOf(palette());
    chart_->setBackgroundBrush(colours_.back);
    chart_->setBackgroundPen(Qt::NoPen);
    chart_->setPlotAreaBackgroundBrush(colours_.plot);
    chart_->setPlotAreaBackgroundVisible(true);
    chart_->setTitleBrush(colours_.text);
    chart_->legend()->setLabelColor(colours_.text);
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(timeAxis_), static_cast<QAbstractAxis*>(valueAxis_)}) {
        axis->setLabelsBrush(colours_.text);
        axis->setTitleBrush(colours_.text);
        axis->setLinePenColor(colours_.axis);
        axis->setGridLineColor(colours_.grid);
        axis->setMinorGridLineColor(colours_.grid);
    }
    for (int ch = 0; ch < watch::kValues; ++ch) {
        legend_[static_cast<size_t>(ch)]->setPen(QPen(ChannelColour(ch), 2));
        ColourLegend(ch);
    }
    plot_->update();
}

void TrendChart::ColourLegend(int channel) {
    // The legend keeps every entry, so the plot keeps its width; a hidden
    // channel's entry is greyed.
    const bool visible = visible_[static_cast<size_t>(channel)];
    for (QLegendMarker* marker : chart_->legend()->markers(legend_[static_cast<size_t>(channel)])) {
        marker->setLabelBrush(visible ? colours_.text : colours_.hiddenText);
        marker->setBrush(visible ? ChannelColour(channel) : colours_.hiddenMark);
    }
}

void TrendChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        ApplyColours();
    QChartView::changeEvent(event);
}

QString TrendChart::ChannelName(int channel) {
    return channel == watch::kModuleChannel ? Tr::tr("模块") : Tr::tr("CH%1").arg(channel + 1);
}

void TrendChart::SetSpanMs(int64_t spanMs) {
    spanMs_ = std::clamp(spanMs, kShortestSpanMs, kLongestSpanMs);
    Redraw();
}

void TrendChart::SetFollowing(bool on) {
    if (on == following_)
        return;
    following_ = on;
    if (!on)
        rightEdgeMs_ = view_.columns > 0 ? view_.ToMs() - 1 : now_();
    emit followingChanged(on);
    Redraw();
}

void TrendChart::Pause() {
    if (following_)
        SetFollowing(false);
}

void TrendChart::SetChannelVisible(int channel, bool visible) {
    visible_[static_cast<size_t>(channel)] = visible;
    ColourLegend(channel);
    Redraw();
}

void TrendChart::SetLimits(int channel, const watch::Limits& limits) {
    limits_[static_cast<size_t>(channel)] = limits;
    plot_->update();
}

void TrendChart::SetCursorMs(std::optional<int64_t> timeMs) {
    cursorMs_ = timeMs;
    plot_->update();
}

// One column a pixel, give or take two: new axis labels move the plot's edge
// by a pixel or so, and a new column count is a new grid that throws away
// every decimated column.
int TrendChart::PlotColumns() const {
    const int width = std::max(1, static_cast<int>(std::floor(chart_->plotArea().width())));
    return view_.columns > 0 && std::abs(width - view_.columns) <= 2 ? view_.columns : width;
}

View TrendChart::ViewFor(int columns) const {
    View view;
    view.columns = columns;
    view.columnMs = std::max<int64_t>(1, spanMs_ / columns);
    const int64_t edgeMs = following_ ? (ring_.Empty() ? now_() : ring_.TimeAt(ring_.Size() - 1)) : rightEdgeMs_;
    view.firstColumn = FloorDiv(edgeMs, view.columnMs) - columns + 1;
    return view;
}

void TrendChart::Decimate() {
    const watch::Columns columns = watch::Decimate(ring_, view_.FromMs(), view_.ToMs(), view_.columns);
    int16_t low = INT16_MAX, high = INT16_MIN;
    for (size_t ch = 0; ch < traces_.size(); ++ch) {
        traces_[ch] = visible_[ch] ? TraceOf(columns[ch], view_.columnMs, joinLimitMs_) : Trace();
        for (const auto& run : traces_[ch].runs) {
            for (const auto& c : run) {
                low = std::min(low, c.min);
                high = std::max(high, c.max);
            }
        }
    }
    if (low > high)
        return;  // nothing shown: the value axis stays as it was
    const double lo = low / 10.0, hi = high / 10.0;
    const double pad = std::max((hi - lo) * 0.08, 0.5);
    yMin_ = lo - pad;
    yMax_ = hi + pad;
}

void TrendChart::SetAxes() {
    valueAxis_->setRange(yMin_, yMax_);
    valueAxis_->applyNiceNumbers();
    yMin_ = valueAxis_->min();
    yMax_ = valueAxis_->max();

    const int64_t spanMs = view_.ToMs() - view_.FromMs();
    timeAxis_->setFormat(spanMs <= 10 * kMinuteMs ? "hh:mm:ss" : spanMs <= kDayMs ? "hh:mm" : "MM-dd hh:mm");
    timeAxis_->setTickCount(TimeTicks(spanMs, std::clamp(view_.columns / 110, 3, 10)));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(view_.FromMs()), QDateTime::fromMSecsSinceEpoch(view_.ToMs()));
}

void TrendChart::Redraw() {
    // The plot's width sets the columns, and the axes' labels set the width:
    // lay out now, and once more if new labels moved the plot's edge.
    for (int pass = 0; pass < 2; ++pass) {
        if (QGraphicsLayout* layout = chart_->layout())
            layout->activate();
        view_ = ViewFor(PlotColumns());
        Decimate();
        SetAxes();
        if (QGraphicsLayout* layout = chart_->layout())
            layout->activate();
        if (PlotColumns() == view_.columns)
            break;
    }
    plot_->SetArea(chart_->plotArea());
    plot_->update();
}

std::optional<int64_t> TrendChart::TimeAt(const QPointF& viewportPos) const {
    const QPointF at = chart_->mapFromScene(mapToScene(viewportPos.toPoint()));
    const QRectF area = chart_->plotArea();
    if (area.width() <= 0 || at.x() < area.left() || at.x() > area.right())
        return std::nullopt;
    const double share = (at.x() - area.left()) / area.width();
    return view_.FromMs() + static_cast<int64_t>(share * static_cast<double>(view_.ToMs() - view_.FromMs()));
}

// ---- zoom, pan and cursor ----

void TrendChart::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0 || view_.columns <= 0) {
        event->ignore();
        return;
    }
    const int64_t fromMs = view_.FromMs(), toMs = view_.ToMs();
    const int64_t pivotMs = TimeAt(event->position()).value_or((fromMs + toMs) / 2);
    const auto newSpan = std::clamp(static_cast<int64_t>(static_cast<double>(spanMs_) * std::pow(0.8, steps)),
                                    kShortestSpanMs, kLongestSpanMs);
    // The time under the pointer stays under it.
    const double share =
        static_cast<double>(pivotMs - fromMs) / static_cast<double>(std::max<int64_t>(toMs - fromMs, 1));
    const int64_t newFrom = pivotMs - static_cast<int64_t>(share * static_cast<double>(newSpan));
    Pause();
    spanMs_ = newSpan;
    rightEdgeMs_ = newFrom + newSpan - 1;
    Redraw();
    event->accept();
}

void TrendChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragFrom_ = event->position();
    dragEdgeMs_ = view_.ToMs() - 1;
    dragged_ = false;
    event->accept();
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
    if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
        const double dx = event->position().x() - dragFrom_->x();
        if (!dragged_ && std::abs(dx) < 3)
            return;
        dragged_ = true;
        const double columnWidth = chart_->plotArea().width() / std::max(view_.columns, 1);
        const auto columns = static_cast<int64_t>(std::lround(dx / std::max(columnWidth, 1e-9)));
        Pause();
        // Whole columns: the view stays on its grid and keeps its columns.
        rightEdgeMs_ = dragEdgeMs_ - columns * view_.columnMs;
        Redraw();
        return;
    }
    if (const auto at = TimeAt(event->position())) {
        SetCursorMs(at);
        emit cursorMoved(*at);
    }
}

void TrendChart::mouseReleaseEvent(QMouseEvent* event) {
    if (dragFrom_ && !dragged_) {
        if (const auto at = TimeAt(event->position())) {
            SetCursorMs(at);
            emit cursorMoved(*at);
        }
    }
    dragFrom_.reset();
    dragged_ = false;
}

void TrendChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    Redraw();
}

}  // namespace trend
