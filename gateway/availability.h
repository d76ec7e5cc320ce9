// Whether a station counts as online: offline after three requests in a row
// without an answer, or at once when its bus's port is gone; online again at
// the next answer. Each call says what to publish: the new state, or
// nothing when it has not changed.
#pragma once

#include <optional>

namespace gateway {

class Availability {
public:
    static constexpr int kMissesOffline = 3;

    std::optional<bool> Answered();
    std::optional<bool> Missed();
    std::optional<bool> PortGone();

    // Nothing until the first answer or the third miss.
    std::optional<bool> Online() const { return online_; }

private:
    std::optional<bool> Become(bool online);

    std::optional<bool> online_;
    int misses_ = 0;
};

}  // namespace gateway
