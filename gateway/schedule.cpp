#include "gateway/schedule.h"

#include <limits>

namespace gateway {

PollSchedule::PollSchedule(int stations, int intervalMs)
    : due_(static_cast<size_t>(stations), std::numeric_limits<int64_t>::min()),
      lastBegan_(static_cast<size_t>(stations), std::numeric_limits<int64_t>::min()),
      intervalMs_(intervalMs) {}

std::optional<int> PollSchedule::Next(int64_t nowMs, int64_t& waitMs) const {
    std::optional<int> best;
    int64_t soonest = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < due_.size(); ++i) {
        // Ties go to the one polled longest ago, so stations take turns.
        if (due_[i] < soonest || (due_[i] == soonest && best && lastBegan_[i] < lastBegan_[*best])) {
            soonest = due_[i];
            best = static_cast<int>(i);
        }
    }
    waitMs = 0;
    if (!best)
        return std::nullopt;
    if (soonest > nowMs) {
        waitMs = soonest - nowMs;
        return std::nullopt;
    }
    return best;
}

void PollSchedule::Began(int station, int64_t nowMs) {
    due_[static_cast<size_t>(station)] = nowMs + intervalMs_;
    lastBegan_[static_cast<size_t>(station)] = nowMs;
}

}  // namespace gateway
