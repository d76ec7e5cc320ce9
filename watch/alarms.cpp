#include "watch/alarms.h"

namespace watch {

namespace {

// The zone a reading puts a channel in that was in zone `was`: beyond a
// limit enters its zone; an alarm lasts until the reading is back inside by
// the band.
Zone ZoneFor(const Limits& limits, int16_t band, Zone was, int16_t tenths) {
    if (limits.low && tenths < *limits.low)
        return Zone::Low;
    if (limits.high && tenths > *limits.high)
        return Zone::High;
    const int v = tenths;
    if (was == Zone::High && limits.high && v > *limits.high - band)
        return Zone::High;
    if (was == Zone::Low && limits.low && v < *limits.low + band)
        return Zone::Low;
    return Zone::Normal;
}

}  // namespace

void Alarms::SetLimits(int channel, const Limits& limits) { limits_[static_cast<size_t>(channel)] = limits; }

void Alarms::SetDeadBand(int16_t tenths) { deadBand_ = tenths > 0 ? tenths : int16_t{0}; }

std::vector<Crossing> Alarms::Update(const Sample& sample) {
    std::vector<Crossing> crossings;
    for (size_t c = 0; c < zones_.size(); ++c) {
        const int16_t v = sample.tenths[c];
        if (!IsValue(v))
            continue;
        const Zone now = ZoneFor(limits_[c], deadBand_, zones_[c], v);
        if (now != zones_[c])
            crossings.push_back({sample.timeMs, static_cast<int>(c), zones_[c], now, v});
        zones_[c] = now;
    }
    return crossings;
}

}  // namespace watch
