// The item the trend chart draws its lines, markers, limits and cursor with.
#pragma once

#include <QGraphicsItem>
#include <QPainter>

#include <algorithm>

#include "app/trend/trendchart.h"

namespace trend {

// The lines are drawn by this item rather than by QLineSeries: a series
// joins all its points, so it cannot leave a gap at a sensor error, and
// feeding it a week of samples would cost a week of points per redraw. This
// item draws the decimated columns (a vertical stroke from a column's lowest
// to its highest value, joined to the next), the markers, the alarm limits
// and the cursor. Empty series stand in the legend for the colours.
class PlotItem : public QGraphicsItem {
public:
    explicit PlotItem(TrendChart& owner, QGraphicsItem* parent) : QGraphicsItem(parent), owner_(owner) {
        setZValue(10);
    }

    void SetArea(const QRectF& area) {
        if (area == area_)
            return;
        prepareGeometryChange();
        area_ = area;
    }

    // Above the plot, off the value scale: markers of gaps with no value before them.
    static constexpr double kStripAbove = 9;
    // Lines are one logical pixel wide, so they scale with the grid and the
    // labels on a screen of two device pixels to one; a cosmetic pen of one
    // device pixel would be half as thick as the grid there.
    static constexpr double kLineWidth = 1.0;

    QRectF boundingRect() const override { return area_.adjusted(-6, -kStripAbove - 6, 6, 6); }

    // A data line a logical pixel thick. A pen of one device pixel keeps to
    // the raster engine's fast path; a wider one goes through the stroker
    // and costs about a hundred times as much for a thousand columns (see
    // the trend figures in docs/performance.md). On a screen of more device
    // pixels to one, the one-pixel line is drawn again beside itself, a
    // device pixel further each time, until it is as thick as the grid.
    static void ThickPolyline(QPainter& painter, const QPolygonF& line) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const int strokes = std::max(1, qRound(ratio));
        for (int k = 0; k < strokes; ++k) {
            const qreal step = k / ratio;
            painter.drawPolyline(line.translated(step, step));
        }
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const View& view = owner_.view_;
        if (view.columns <= 0 || area_.isEmpty())
            return;
        painter->save();
        painter->setClipRect(area_.adjusted(-5, -kStripAbove - 5, 5, 5));
        painter->setRenderHint(QPainter::Antialiasing, true);
        const double columnWidth = area_.width() / view.columns;
        const double yMin = owner_.yMin_;
        const double ySpan = std::max(owner_.yMax_ - owner_.yMin_, 1e-9);
        auto x = [&](int column) { return area_.left() + (column + 0.5) * columnWidth; };
        auto y = [&](double tenths) { return area_.bottom() - (tenths / 10.0 - yMin) / ySpan * area_.height(); };

        for (int ch = 0; ch < watch::kValues; ++ch) {
            if (!owner_.visible_[static_cast<size_t>(ch)])
                continue;
            const QColor colour = owner_.ChannelColour(ch);
            const watch::Limits& limits = owner_.limits_[static_cast<size_t>(ch)];
            painter->setPen(QPen(colour, kLineWidth, Qt::DashLine));
            for (const auto& limit : {limits.low, limits.high}) {
                if (limit)
                    painter->drawLine(QPointF(area_.left(), y(*limit)), QPointF(area_.right(), y(*limit)));
            }

            QPen dataPen(colour, 0);  // one device pixel: see ThickPolyline
            painter->setPen(dataPen);
            painter->setBrush(colour);
            const Trace& trace = owner_.traces_[static_cast<size_t>(ch)];
            QPolygonF line;
            for (const auto& run : trace.runs) {
                if (run.size() == 1 && run[0].min == run[0].max) {
                    painter->drawEllipse(QPointF(x(run[0].column), y(run[0].min)), 1.8, 1.8);
                    continue;
                }
                line.clear();
                for (const auto& c : run) {
                    line << QPointF(x(c.column), y(c.min));
                    if (c.max != c.min)
                        line << QPointF(x(c.column), y(c.max));
                }
                ThickPolyline(*painter, line);
            }

            painter->setPen(QPen(colour, kLineWidth));
            painter->setBrush(owner_.colours_.plot);
            for (const auto& m : trace.markers) {
                const QPointF at(x(m.column), m.levelTenths ? y(*m.levelTenths) : area_.top() - kStripAbove);
                if (m.kind == MarkerKind::SensorError) {
                    painter->drawLine(at + QPointF(-4, -4), at + QPointF(4, 4));
                    painter->drawLine(at + QPointF(-4, 4), at + QPointF(4, -4));
                } else {
                    painter->drawEllipse(at, 3.5, 3.5);
                }
            }
        }

        if (owner_.cursorMs_) {
            const double at = static_cast<double>(*owner_.cursorMs_ - view.FromMs()) / view.columnMs;
            if (at >= 0 && at <= view.columns) {
                painter->setPen(QPen(owner_.colours_.cursor, kLineWidth, Qt::DashLine));
                const double cx = area_.left() + at * columnWidth;
                painter->drawLine(QPointF(cx, area_.top()), QPointF(cx, area_.bottom()));
            }
        }
        painter->restore();
    }

private:
    TrendChart& owner_;
    QRectF area_;
};

}  // namespace trend
