// Whether a station counts as online: offline after three requests in a row
// without an answer, or at once when its bus's port is gone; online again at
// the next answer. Each call says what to publish: the new state, or
// nothing when it has not changed.
#pragma once

#include <optional>

#include "engine/request.h"

namespace gateway {

// What a reply to a request for a station says of that station. Only its
// own answer, an exception included, shows it is there. An answer from
// another station or with another function is not its own; nor is a wrong
// echo sure to be: a write's echo has the form of a write request, so the
// frame may be another master's request to the station rather than the
// station's answer. Those count as no answer, like a silence or a garbled
// frame. A port that failed or a request dropped says nothing of it.
enum class Sign { Answered, Missed, Nothing };
Sign SignOf(engine::Failure failure);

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
