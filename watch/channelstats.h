// Per channel since the watch started: the last reading, and the lowest,
// highest and mean of the values that came (sensor errors and missed answers
// leave min, max and mean alone).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "watch/sample.h"

namespace watch {

struct ChannelStats {
    int16_t last = kMissed;  // the last sample's reading, a marker included
    int16_t min = 0;
    int16_t max = 0;
    int64_t sum = 0;
    int64_t count = 0;  // values that came

    void Add(int16_t tenths);
    std::optional<double> MeanTenths() const;
};

class Statistics {
public:
    void Add(const Sample& sample);
    void Clear() { *this = Statistics(); }
    const ChannelStats& Of(int channel) const { return channels_[static_cast<size_t>(channel)]; }

private:
    std::array<ChannelStats, kValues> channels_{};
};

}  // namespace watch
