/*
 * Turns request outcomes into changes of a station's online state: Become returns a value only
 * when the state differs, so repeated answers or misses yield nothing.
 */
#include "gateway/availability.h"

namespace gateway {

Sign SignOf(engine::Failure failure) {
    switch (failure) {
    case engine::Failure::None:
    case engine::Failure::Exception:
        return Sign::Answered;
    case engine::Failure::PortLost:
    case engine::Failure::PortClosed:
    case engine::Failure::Cancelled:
        return Sign::Nothing;
    default:
        return Sign::Missed;
    }
}

std::optional<bool> Availability::Answered() {
    misses_ = 0;
    return Become(true);
}

std::optional<bool> Availability::Missed() {
    if (++misses_ < kMissesOffline)
        return std::nullopt;
    return Become(false);
}

std::optional<bool> Availability::PortGone() {
    misses_ = kMissesOffline;
    return Become(false);
}

std::optional<bool> Availability::Become(bool online) {
    // An empty online_ equals neither true nor false, so the first verdict is returned even when
    // it is offline.
    if (online_ == online)
        return std::nullopt;
    online_ = online;
    return online;
}

}  // namespace gateway
