/*
 * Walks the columns left to right, turning each boundary time into a ring index and asking the
 * ring for the extents between neighbouring indexes.
 */
#include "watch/decimate.h"

#include <algorithm>

namespace watch {

Columns Decimate(const SampleRing& ring, int64_t fromMs, int64_t toMs, int columns) {
    Columns out;
    for (auto& channel : out)
        channel.resize(static_cast<size_t>(std::max(columns, 0)));
    if (columns <= 0 || toMs <= fromMs)
        return out;
    const int64_t span = toMs - fromMs;
    // Column k begins at the first whole millisecond t with
    // (t - fromMs) * columns / span >= k.
    auto begins = [&](int64_t k) { return fromMs + (k * span + columns - 1) / columns; };
    size_t first = ring.LowerBound(fromMs);
    for (int64_t k = 0; k < columns; ++k) {
        // Rounding up puts boundaries on whole milliseconds: a span of 10 in 3 columns gives
        // offsets 0-3, 4-6 and 7-9.
        const size_t end = k + 1 == columns ? ring.LowerBound(toMs) : ring.LowerBound(begins(k + 1));
        const SampleRing::Extents extents = ring.ExtentsOf(first, end);
        for (size_t c = 0; c < kValues; ++c)
            out[c][static_cast<size_t>(k)] = extents[c];
        first = std::max(first, end);
    }
    return out;
}

}  // namespace watch
