/*
 * Folds each sample into running per-channel figures, so the mean is one division on demand and no
 * samples are kept.
 */
#include "watch/channelstats.h"

#include <algorithm>

namespace watch {

void ChannelStats::Add(int16_t tenths) {
    last = tenths;
    if (!IsValue(tenths))
        return;
    // The first value replaces the initial 0, which would otherwise remain the minimum of
    // all-positive readings.
    min = count == 0 ? tenths : std::min(min, tenths);
    max = count == 0 ? tenths : std::max(max, tenths);
    sum += tenths;
    ++count;
}

std::optional<double> ChannelStats::MeanTenths() const {
    if (count == 0)
        return std::nullopt;
    return static_cast<double>(sum) / static_cast<double>(count);
}

void Statistics::Add(const Sample& sample) {
    for (size_t c = 0; c < channels_.size(); ++c)
        channels_[c].Add(sample.tenths[c]);
}

}  // namespace watch
