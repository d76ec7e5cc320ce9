/*
 * Compares the running configuration with the one just read and works out what a reload has to do,
 * without touching a bus or the broker itself. Buses and stations are matched by name, not by
 * position. PlanReload decides which buses stay, stop or start, while the other two functions
 * build the messages that clear old topics and announce changed discovery. Gateway::Reload calls
 * all three before it moves the new configuration over the old, since they need both whole.
 */
#include "gateway/reloadplan.h"

#include <map>
#include <set>

namespace gateway {

namespace {

// The pointers lead into config, which must outlive the map unchanged. Should a name occur twice,
// the last one stands.
std::map<std::string, std::pair<const BusConfig*, const StationConfig*>> StationsByName(const Config& config) {
    std::map<std::string, std::pair<const BusConfig*, const StationConfig*>> stations;
    for (const BusConfig& bus : config.buses) {
        for (const StationConfig& station : bus.stations)
            stations[station.name] = {&bus, &station};
    }
    return stations;
}

std::string Names(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// Credentials, prefix and the like are left out: they may call for a new session, yet the retained
// topics still sit on the same broker.
bool SameBroker(const MqttConfig& a, const MqttConfig& b) { return a.host == b.host && a.port == b.port; }

}  // namespace

ReloadPlan PlanReload(const Config& old, const Config& next) {
    ReloadPlan plan;
    plan.newSession = old.mqtt != next.mqtt;
    plan.sameBroker = SameBroker(old.mqtt, next.mqtt);
    // The contents are compared only when both or neither side has the section, so next.modbusTcp
    // is not dereferenced empty.
    plan.modbusTcpChanged =
        old.modbusTcp.has_value() != next.modbusTcp.has_value() || (old.modbusTcp && *old.modbusTcp != *next.modbusTcp);
    std::map<std::string, size_t> oldBuses;
    for (size_t i = 0; i < old.buses.size(); ++i)
        oldBuses[old.buses[i].name] = i;
    std::set<size_t> kept;
    std::set<std::string> nextBuses;
    // plan.kept gets one entry per new bus, in the new file's order: the old index, or nothing for
    // a bus that has to be started. Reload reads it by that position.
    for (const BusConfig& bus : next.buses) {
        nextBuses.insert(bus.name);
        const auto found = oldBuses.find(bus.name);
        if (found == oldBuses.end()) {
            ++plan.busesAdded;
            plan.kept.push_back(std::nullopt);
        } else if (plan.newSession || old.buses[found->second] != bus) {
            ++plan.busesRestarted;
            plan.kept.push_back(std::nullopt);
        } else {
            ++plan.busesKept;
            plan.kept.push_back(found->second);
            kept.insert(found->second);
        }
    }
    // Old buses a, b, c against new b, c (changed), d: kept is {1, none, none}, stopped is {0, 2}
    // and restarted is {2}, so a counts as removed and d as added.
    for (size_t i = 0; i < old.buses.size(); ++i) {
        if (kept.count(i))
            continue;
        plan.stopped.push_back(i);
        if (nextBuses.count(old.buses[i].name))
            plan.restarted.insert(i);
        else
            ++plan.busesRemoved;
    }
    const auto before = StationsByName(old);
    const auto after = StationsByName(next);
    // Compared over all buses, so a station that moved to another bus is neither added nor
    // removed. The map gives the names in sorted order.
    for (const auto& [name, where] : after) {
        if (!before.count(name))
            plan.stationsAdded.push_back(name);
    }
    for (const auto& [name, where] : before) {
        if (!after.count(name))
            plan.stationsRemoved.push_back(name);
    }
    return plan;
}

std::string ReloadPlan::Summary() const {
    std::string text = "buses: " + std::to_string(busesKept) + " kept, " + std::to_string(busesRestarted) +
                       " restarted, " + std::to_string(busesAdded) + " added, " + std::to_string(busesRemoved) +
                       " removed; stations added: " + (stationsAdded.empty() ? "none" : Names(stationsAdded)) +
                       "; stations removed: " + (stationsRemoved.empty() ? "none" : Names(stationsRemoved)) +
                       (newSession ? "; [mqtt] changed: a new broker session" : "; broker session kept");
    if (modbusTcpChanged)
        text += "; [modbus_tcp] changed";
    return text;
}

// Messages that clear what the old configuration left on the broker and the new one no longer
// uses. Built from the old settings, as the topics were.
std::vector<Message> Retired(const Config& old, const Config& next) {
    const MqttConfig& was = old.mqtt;
    const MqttConfig& now = next.mqtt;
    const bool broker = !SameBroker(was, now);
    const bool topics = broker || was.prefix != now.prefix;
    // Discovery topics hold the prefix too, in the node id.
    const bool discovery = topics || was.discoveryPrefix != now.discoveryPrefix || !now.discovery;
    const auto after = StationsByName(next);
    std::vector<Message> retired;
    for (const BusConfig& bus : old.buses) {
        for (const StationConfig& station : bus.stations) {
            const bool gone = !after.count(station.name);
            if (!gone && !topics && !discovery)
                continue;
            // Removal's first two are the state and the availability, the
            // rest the discovery configs.
            const std::vector<Message> removal = Removal(was, station);
            // Relies on the order of Removal's result. If only discovery_prefix changed, topics is
            // false and discovery true: messages 0 and 1 are skipped and those from 2 on are kept.
            for (size_t i = 0; i < removal.size(); ++i) {
                if (gone || (i < 2 ? topics : discovery))
                    retired.push_back(removal[i]);
            }
        }
    }
    // The gateway's own availability belongs to no station, so the loop above can't reach it. Only
    // the topic is taken; the payload is empty, which clears a retained message.
    if (topics)
        retired.push_back({GatewayAvailability(was, false).topic, "", true, 1});
    return retired;
}

// Used when the broker session is kept; with a new session Reload publishes every discovery
// message anyway.
std::vector<Message> ChangedDiscovery(const Config& old, const Config& next) {
    const auto before = StationsByName(old);
    std::vector<Message> changed;
    for (const BusConfig& bus : next.buses) {
        for (const StationConfig& station : bus.stations) {
            std::vector<Message> was;
            const auto found = before.find(station.name);
            if (found != before.end())
                was = Discovery(old.mqtt, *found->second.first, *found->second.second);
            const std::vector<Message> now = Discovery(next.mqtt, bus, station);
            for (size_t i = 0; i < now.size(); ++i) {
                // Compared position by position. A station new to the file has an empty was, so
                // all its messages go out.
                if (i >= was.size() || was[i].topic != now[i].topic || was[i].payload != now[i].payload)
                    changed.push_back(now[i]);
            }
        }
    }
    return changed;
}

}  // namespace gateway
