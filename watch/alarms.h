// Low and high limits per channel, and the crossings of them: a channel is
// in alarm while its value lies below its low or above its high limit, and
// each move from one zone to another is one event. A sensor error or a
// missed answer says nothing of the zone, so it neither raises nor ends an
// alarm. A dead band keeps a reading that hovers at a limit from raising
// and ending the alarm over and over: above the high limit clears only at or
// below high - band, below the low limit only at or above low + band.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "watch/sample.h"

namespace watch {

enum class Zone { Normal, Low, High };

struct Limits {
    std::optional<int16_t> low;   // tenths
    std::optional<int16_t> high;  // tenths
};

struct Crossing {
    int64_t timeMs = 0;
    int channel = 0;
    Zone from = Zone::Normal;
    Zone to = Zone::Normal;
    int16_t tenths = 0;  // the value that crossed
};

class Alarms {
public:
    static constexpr int16_t kDefaultDeadBand = 2;  // tenths

    // Takes effect with the next sample.
    void SetLimits(int channel, const Limits& limits);
    // In tenths, for every channel; below 0 counts as 0. Takes effect with
    // the next sample.
    void SetDeadBand(int16_t tenths);
    int16_t DeadBand() const { return deadBand_; }
    const Limits& LimitsOf(int channel) const { return limits_[static_cast<size_t>(channel)]; }

    // The crossings this sample makes, channel by channel.
    std::vector<Crossing> Update(const Sample& sample);

    Zone ZoneOf(int channel) const { return zones_[static_cast<size_t>(channel)]; }
    bool InAlarm(int channel) const { return ZoneOf(channel) != Zone::Normal; }

private:
    std::array<Limits, kValues> limits_{};
    std::array<Zone, kValues> zones_{};
    int16_t deadBand_ = kDefaultDeadBand;
};

}  // namespace watch
