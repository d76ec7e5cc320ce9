// What a chart draws: for each pixel column of a span of time, the lowest
// and highest value of each channel that fell in it, and whether a sensor
// error or a missed answer fell in it. Drawing columns instead of samples
// keeps a redraw's cost set by the chart's width, not by the span shown.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "watch/ring.h"

namespace watch {

using Column = Extent;
// Per channel (0..7, then kModuleChannel), the columns in order.
using Columns = std::array<std::vector<Column>, kValues>;

// columns equal spans of [fromMs, toMs): a sample at t falls in column
// (t - fromMs) * columns / (toMs - fromMs), rounded down. A column costs a
// search, its runs' summaries and at most two runs' samples, so a week
// costs a few times an hour, not the 168 times its samples would.
Columns Decimate(const SampleRing& ring, int64_t fromMs, int64_t toMs, int columns);

}  // namespace watch
