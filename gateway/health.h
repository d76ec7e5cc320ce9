// Whether the gateway is alive: every bus thread and the broker connection's
// thread must have turned within the stuck limit. One judgement serves the
// service manager's watchdog and /healthz, so both say the same. Pure, on
// whatever clock the caller gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gateway/servicestate.h"

namespace gateway {

struct Progress {
    std::string what;  // "bus NAME", "broker connection"
    int64_t lastMs = 0;
};

struct Health {
    std::vector<std::string> stuck;  // "bus bench (no progress for 12 s)"
    size_t watched = 0;

    bool Ok() const { return stuck.empty(); }
    // A line for a person: what is stuck, or that all turn.
    std::string Text() const;
};

// Long enough for a blocking open of a serial server's address, short
// enough that the watchdog restarts a hung gateway within a minute.
constexpr int64_t kStuckMs = 15000;

std::vector<Progress> ProgressOf(const ServiceState& state);
Health Judge(const std::vector<Progress>& threads, int64_t nowMs, int64_t stuckMs);

// The service manager's status line: "7 of 8 stations online; broker
// connected", and, when another client uses the client id, "...; broker
// not connected: another client uses client id cabinet-3".
std::string StatusLine(const ServiceState& state);

}  // namespace gateway
