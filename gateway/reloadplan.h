// What a reload changes, worked out from the configuration the gateway runs
// with and the one just read, before anything is touched. Buses are matched
// by name: a bus whose section says the same keeps running, one that says
// something else is restarted. Stations are matched by name, which is what
// their topics hold: a renamed station is one removed and one added.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gateway/config.h"
#include "gateway/messages.h"

namespace gateway {

struct ReloadPlan {
    // For each bus of the new file: the index, in the old one, of the bus
    // that goes on running as it is; nothing for one to start.
    std::vector<std::optional<size_t>> kept;
    // Old buses to stop: removed, or restarted with their new section.
    std::vector<size_t> stopped;
    // Of those, the ones the new file still has a section of: restarted.
    std::set<size_t> restarted;
    int busesKept = 0;
    int busesRestarted = 0;
    int busesAdded = 0;
    int busesRemoved = 0;
    std::vector<std::string> stationsAdded;
    std::vector<std::string> stationsRemoved;
    // [mqtt] changed: a new session, and every bus restarted with it (their
    // messages are made with [mqtt]'s prefix).
    bool newSession = false;
    // [mqtt] names the same host and port: a new session there can clear
    // what the old one published.
    bool sameBroker = true;
    bool modbusTcpChanged = false;

    // One line for the log.
    std::string Summary() const;
};

ReloadPlan PlanReload(const Config& old, const Config& next);

// What the old configuration published that the new one will not: an empty
// retained message on each such topic, said where the old configuration
// published it (the old session when [mqtt] changed). A station that left
// the file, and with a new prefix, a new discovery prefix, discovery turned
// off or another broker, every old station's topics and the gateway's own
// availability.
std::vector<Message> Retired(const Config& old, const Config& next);

// The discovery configs to publish after a reload on the same session: a
// new station's, and those whose text changed (its bus's interval, say).
std::vector<Message> ChangedDiscovery(const Config& old, const Config& next);

}  // namespace gateway
