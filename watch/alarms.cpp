#include "watch/alarms.h"

namespace watch {

namespace {

Zone ZoneFor(const Limits& limits, int16_t tenths) {
    if (limits.low && tenths < *limits.low)
        return Zone::Low;
    if (limits.high && tenths > *limits.high)
        return Zone::High;
    return Zone::Normal;
}

}  // namespace

void Alarms::SetLimits(int channel, const Limits& limits) { limits_[static_cast<size_t>(channel)] = limits; }

std::vector<Crossing> Alarms::Update(const Sample& sample) {
    std::vector<Crossing> crossings;
    for (size_t c = 0; c < zones_.size(); ++c) {
        const int16_t v = sample.tenths[c];
        if (!IsValue(v))
            continue;
        const Zone now = ZoneFor(limits_[c], v);
        if (now != zones_[c])
            crossings.push_back({sample.timeMs, static_cast<int>(c), zones_[c], now, v});
        zones_[c] = now;
    }
    return crossings;
}

}  // namespace watch
