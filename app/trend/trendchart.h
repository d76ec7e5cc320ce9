// The trend window's chart: the samples of a ring as lines over a date-time
// axis, one colour per channel, with gaps and markers where a sensor error
// or a missed answer left no value. What it draws comes from watch::Decimate
// one pixel column at a time, so a week's redraw costs little more than an
// hour's.
#pragma once

#include <QChartView>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/parts/colours.h"
#include "watch/alarms.h"
#include "watch/decimate.h"
#include "watch/ring.h"

class QChart;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace trend {

constexpr int64_t kMinuteMs = 60 * 1000;
constexpr int64_t kHourMs = 60 * kMinuteMs;
constexpr int64_t kDayMs = 24 * kHourMs;
constexpr int64_t kShortestSpanMs = kMinuteMs;
constexpr int64_t kLongestSpanMs = 7 * kDayMs;

// The columns a view shows: columns of columnMs each, the first beginning at
// firstColumn * columnMs since the epoch. All views of one column width lie
// on one grid, so a sample stays in its column while the view follows or is
// dragged, and the lines do not shimmer as they move.
struct View {
    int64_t firstColumn = 0;
    int64_t columnMs = 1000;
    int columns = 0;

    int64_t FromMs() const { return firstColumn * columnMs; }
    int64_t ToMs() const { return (firstColumn + columns) * columnMs; }
    // The column index in the view of a time; outside [0, columns) when the
    // time lies outside the view.
    int64_t ColumnOf(int64_t timeMs) const;
};

// a / b rounded down, for times before the epoch too.
int64_t FloorDiv(int64_t a, int64_t b);

enum class MarkerKind { SensorError, Missed };

struct DrawnColumn {
    int column = 0;  // in the view
    int16_t min = 0;
    int16_t max = 0;
};

struct Marker {
    int column = 0;
    MarkerKind kind = MarkerKind::SensorError;
    // The height it stands at: the channel's last value before the gap, or
    // in a column that also holds values, their middle; nothing when the
    // view holds no value before it. A later value never sets it, so a
    // marker stays where it was drawn once answers return. A marker without
    // a level stands in a strip above the plot, off the value scale, where
    // it cannot be read as a temperature.
    std::optional<int16_t> levelTenths;
};

// What the chart draws of one channel: runs of columns joined by one line,
// and markers. A run ends at a column that holds a marker and no value, and
// where no sample came for longer than the join limit (a poll stopped); a
// column no sample fell in (narrower than the poll interval) is bridged.
struct Trace {
    std::vector<std::vector<DrawnColumn>> runs;
    std::vector<Marker> markers;
};

// Markers of one kind closer than this many columns are drawn once, so a
// long fault is a row of marks, not a smear.
constexpr int kMarkerSpacingColumns = 8;

Trace TraceOf(const std::vector<watch::Column>& columns, int64_t columnMs, int64_t joinLimitMs);

class PlotItem;

class TrendChart : public QChartView {
    Q_OBJECT
public:
    TrendChart(const watch::SampleRing& ring, watch::WallClock now, QWidget* parent = nullptr);
    ~TrendChart() override;

    // A channel's line, in the chart's palette.
    QColor ChannelColour(int channel) const { return colours_.lines[static_cast<size_t>(channel)]; }
    static QString ChannelName(int channel);  // "CH1" ... "CH8", "模块"

    // Keeps the right edge where it is, or the newest sample there while
    // following.
    void SetSpanMs(int64_t spanMs);
    int64_t SpanMs() const { return spanMs_; }
    void SetFollowing(bool on);
    bool Following() const { return following_; }
    void SetChannelVisible(int channel, bool visible);
    bool ChannelVisible(int channel) const { return visible_[static_cast<size_t>(channel)]; }
    void SetLimits(int channel, const watch::Limits& limits);
    // Samples farther apart than this are not joined by a line.
    void SetJoinLimitMs(int64_t ms) { joinLimitMs_ = ms; }
    void SetCursorMs(std::optional<int64_t> timeMs);
    std::optional<int64_t> CursorMs() const { return cursorMs_; }

    // Decimates what the view shows and lays it out for the next paint.
    void Redraw();

    const View& CurrentView() const { return view_; }
    const std::array<Trace, watch::kValues>& Traces() const { return traces_; }
    double AxisMin() const { return yMin_; }

signals:
    void followingChanged(bool following);
    void cursorMoved(qint64 timeMs);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class PlotItem;

    int PlotColumns() const;
    View ViewFor(int columns) const;
    void Decimate();
    void SetAxes();
    std::optional<int64_t> TimeAt(const QPointF& viewportPos) const;
    void Pause();
    // Background, plot, axes, legend and lines from the palette.
    void ApplyColours();
    void ColourLegend(int channel);

    const watch::SampleRing& ring_;
    watch::WallClock now_;
    QChart* chart_;
    QDateTimeAxis* timeAxis_;
    QValueAxis* valueAxis_;
    std::array<QLineSeries*, watch::kValues> legend_{};
    PlotItem* plot_;
    colours::Chart colours_;

    int64_t spanMs_ = 10 * kMinuteMs;
    bool following_ = true;
    int64_t rightEdgeMs_ = 0;  // while paused
    int64_t joinLimitMs_ = 10000;
    std::array<bool, watch::kValues> visible_{};
    std::array<watch::Limits, watch::kValues> limits_{};
    std::optional<int64_t> cursorMs_;

    View view_;
    std::array<Trace, watch::kValues> traces_;
    double yMin_ = 0;
    double yMax_ = 40;

    std::optional<QPointF> dragFrom_;
    int64_t dragEdgeMs_ = 0;
    bool dragged_ = false;
};

}  // namespace trend
