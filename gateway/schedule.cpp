/*
 * Keeps, per station, the time its next poll is due, and picks the station with the earliest. Next
 * only reads; the caller reports the poll it starts through Began, which moves that station's due
 * time on. SetOffline and AllDue rewrite due times counted from lastBegan_ or from now, so every
 * time passed in must come from one clock.
 */
#include "gateway/schedule.h"

#include <algorithm>
#include <limits>

namespace gateway {

PollSchedule::PollSchedule(int stations, int intervalMs)
    : due_(static_cast<size_t>(stations), std::numeric_limits<int64_t>::min()),
      lastBegan_(static_cast<size_t>(stations), std::numeric_limits<int64_t>::min()),
      probePauseMs_(static_cast<size_t>(stations), 0),
      offline_(static_cast<size_t>(stations), false),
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
    const auto i = static_cast<size_t>(station);
    lastBegan_[i] = nowMs;
    if (!offline_[i]) {
        due_[i] = nowMs + intervalMs_;
        return;
    }
    // Offline at 10000 with an interval of 500: SetOffline made the probe due at 11000 and the
    // pause 2000. Begun at 11000, the next is due at 13000 and the pause becomes 4000.
    due_[i] = nowMs + probePauseMs_[i];
    probePauseMs_[i] = std::min<int64_t>(probePauseMs_[i] * 2, kLongestProbeMs);
}

void PollSchedule::SetOffline(int station, bool offline) {
    const auto i = static_cast<size_t>(station);
    // Repeating the same state changes nothing; otherwise each failed probe would put the pause
    // back to its start.
    if (offline_[i] == offline)
        return;
    offline_[i] = offline;
    // A station never polled yet (a port that never opened) stays due.
    const int64_t from = lastBegan_[i] == std::numeric_limits<int64_t>::min() ? due_[i] : lastBegan_[i];
    if (offline) {
        due_[i] = from + FirstProbeMs();
        probePauseMs_[i] = std::min<int64_t>(FirstProbeMs() * 2, kLongestProbeMs);
    } else {
        due_[i] = from + intervalMs_;
    }
}

void PollSchedule::AllDue(int64_t nowMs) {
    for (size_t i = 0; i < due_.size(); ++i) {
        // Equal due times leave the order to lastBegan_ in Next.
        due_[i] = nowMs;
        if (offline_[i])
            probePauseMs_[i] = FirstProbeMs();
    }
}

int PollSchedule::FirstProbeMs() const { return std::max(intervalMs_, kFirstProbeMs); }

}  // namespace gateway
