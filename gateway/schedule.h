// Which station of a bus to poll next. Each station is due one interval
// after its last poll began; of those due, the one waiting longest goes
// first, so a bus that cannot keep up polls its stations in turn rather than
// starving any. A station that has gone offline is not polled every round:
// it is probed one interval after it went (at least kFirstProbeMs), then
// at pauses that double up to kLongestProbeMs, so a dead station costs its
// bus almost nothing. Pure: time comes in as an argument.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace gateway {

class PollSchedule {
public:
    static constexpr int kFirstProbeMs = 1000;
    static constexpr int kLongestProbeMs = 60000;

    // Every station is due at once.
    PollSchedule(int stations, int intervalMs);

    // The station to poll now; nothing when none is due, with how long
    // until one is in waitMs.
    std::optional<int> Next(int64_t nowMs, int64_t& waitMs) const;
    void Began(int station, int64_t nowMs);
    bool Due(int station, int64_t nowMs) const { return due_[static_cast<size_t>(station)] <= nowMs; }

    // Offline: probed with the growing pause from the last poll on. Online
    // again: due one interval after the poll it answered, however long it
    // was away, so it gets no burst of polls to catch up.
    void SetOffline(int station, bool offline);
    bool Offline(int station) const { return offline_[static_cast<size_t>(station)]; }
    // The port opened again: every station due at once, the offline ones'
    // pauses starting again from the first.
    void AllDue(int64_t nowMs);

private:
    int FirstProbeMs() const;

    std::vector<int64_t> due_;
    std::vector<int64_t> lastBegan_;
    std::vector<int64_t> probePauseMs_;  // the pause after the offline station's next probe
    std::vector<bool> offline_;
    int intervalMs_;
};

}  // namespace gateway
