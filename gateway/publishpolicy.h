// Whether a station's new reading is worth a state message. Every poll's
// is, unless the bus publishes on change: then a reading goes out when a
// channel or the module temperature moved by more than the deadband since
// the last state published (so a slow drift is told once it adds up), when
// a channel's sensor failed or came back, when the module temperature was
// read or could not be, when the module behind the address changed, or when the
// heartbeat has passed, so a subscriber always knows the value is current.
// Pure: time comes in as an argument.
#pragma once

#include <cstdint>
#include <optional>

#include "gateway/config.h"
#include "watch/sample.h"

namespace gateway {

class PublishPolicy {
public:
    explicit PublishPolicy(const BusConfig& bus)
        : onChange_(bus.publishOnChange), deadbandMilli_(bus.deadbandMilli), heartbeatMs_(bus.heartbeatS * 1000LL) {}

    // True when this reading is to be published; it then becomes the one
    // the next are compared with.
    bool Wanted(const watch::Sample& sample, std::optional<uint16_t> hardwareId, int64_t nowMs);
    // The next reading is published whatever it holds (the station was away).
    void Forget() { last_.reset(); }

private:
    bool Changed(const watch::Sample& sample, std::optional<uint16_t> hardwareId) const;

    bool onChange_;
    int deadbandMilli_;
    int64_t heartbeatMs_;
    std::optional<watch::Sample> last_;
    std::optional<uint16_t> lastHardwareId_;
    int64_t lastMs_ = 0;
};

}  // namespace gateway
