// Which station of a bus to poll next. Each station is due one interval
// after its last poll began; of those due, the one waiting longest goes
// first, so a bus that cannot keep up polls its stations in turn rather than
// starving any. Pure: time comes in as an argument.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace gateway {

class PollSchedule {
public:
    // Every station is due at once.
    PollSchedule(int stations, int intervalMs);

    // The station to poll now; nothing when none is due, with how long
    // until one is in waitMs.
    std::optional<int> Next(int64_t nowMs, int64_t& waitMs) const;
    void Began(int station, int64_t nowMs);

private:
    std::vector<int64_t> due_;
    std::vector<int64_t> lastBegan_;
    int intervalMs_;
};

}  // namespace gateway
