// What the chart draws of a channel's columns, and where a time falls in a
// view.
#include "app/trend/trendchart.h"

namespace trend {

namespace {

int16_t Middle(const watch::Column& c) { return static_cast<int16_t>((c.min + c.max) / 2); }

}  // namespace

int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t View::ColumnOf(int64_t timeMs) const { return FloorDiv(timeMs, columnMs) - firstColumn; }

// ---- traces ----

Trace TraceOf(const std::vector<watch::Column>& columns, int64_t columnMs, int64_t joinLimitMs) {
    Trace trace;
    std::vector<DrawnColumn> run;
    auto endRun = [&] {
        if (!run.empty())
            trace.runs.push_back(std::move(run));
        run.clear();
    };
    int emptyColumns = 0;  // no sample at all since the last column that had one
    std::optional<int16_t> lastValue;
    // Last marker column per kind since a column of values only.
    int lastMarked[2] = {INT_MIN / 2, INT_MIN / 2};

    for (size_t i = 0; i < columns.size(); ++i) {
        const watch::Column& c = columns[i];
        const int column = static_cast<int>(i);
        if (!c.any && !c.sensorError && !c.missed) {
            ++emptyColumns;
            continue;
        }
        const bool longSilence = static_cast<int64_t>(emptyColumns) * columnMs > joinLimitMs;
        emptyColumns = 0;

        auto mark = [&](MarkerKind kind) {
            int& last = lastMarked[static_cast<int>(kind)];
            if (column - last < kMarkerSpacingColumns)
                return;
            last = column;
            trace.markers.push_back({column, kind, c.any ? std::optional<int16_t>(Middle(c)) : lastValue});
        };
        if (c.sensorError)
            mark(MarkerKind::SensorError);
        if (c.missed)
            mark(MarkerKind::Missed);

        if (!c.any) {
            // Nothing to draw here: the line stops short of the gap.
            endRun();
            continue;
        }
        if (longSilence)
            endRun();
        run.push_back({column, c.min, c.max});
        lastValue = Middle(c);
        if (!c.sensorError && !c.missed)
            lastMarked[0] = lastMarked[1] = INT_MIN / 2;
    }
    endRun();
    return trace;
}

}  // namespace trend
