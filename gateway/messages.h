// What the gateway publishes, as topics and payload texts: plain functions
// of the configuration and the readings, so every message can be checked
// without a broker. Numbers are written by the JSON writer, which uses the
// C locale whatever the process's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gateway/config.h"
#include "watch/sample.h"

namespace gateway {

struct Message {
    std::string topic;
    std::string payload;
    bool retain = false;
    int qos = 0;
};

constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";

// PREFIX/STATION/leaf, and PREFIX/gateway/leaf for the gateway itself.
std::string StationTopic(const MqttConfig& mqtt, const StationConfig& station, const std::string& leaf);
std::string GatewayTopic(const MqttConfig& mqtt, const std::string& leaf);

// The latest reading of a station: retained at QoS 0, since the next poll
// replaces it and the gateway sends it again after every reconnection.
Message StateMessage(const MqttConfig& mqtt, const StationConfig& station, const watch::Sample& sample,
                     std::optional<uint16_t> hardwareId);
// Retained and at QoS 1, so that a subscriber that comes late sees the truth.
Message StationAvailability(const MqttConfig& mqtt, const StationConfig& station, bool online);
Message GatewayAvailability(const MqttConfig& mqtt, bool online);

// Home Assistant discovery: one temperature sensor per channel and one for
// the module's own temperature, grouped as one device per station. Nothing
// when discovery is off. Each sensor expires (shows unavailable) after
// ExpireAfterS of the station's bus without a state.
std::vector<Message> Discovery(const MqttConfig& mqtt, const BusConfig& bus, const StationConfig& station);

// The longest a live station of this bus goes without a state message is
// its period P (the poll interval, or the heartbeat when the bus publishes
// on change) or, when the line is slower than that, a round of the bus with
// every station's poll taking its whole timeout twice (the temperatures,
// then the identity): G = max(P, stations x 2 x timeout). Three such gaps,
// in whole seconds: a state late once or twice never expires, while a
// gateway that stopped publishing shows unavailable within minutes at most.
// Never below kExpireFloorS: a broker or a busy Home Assistant may hold a
// message back a few seconds, and a fast bus would otherwise flicker.
constexpr int kExpireFloorS = 10;
int ExpireAfterS(const BusConfig& bus);

// What takes a station off the broker when it leaves the file: an empty
// retained message on its state, its availability and, with discovery, each
// of its discovery configs, which makes the broker forget them and Home
// Assistant remove its entities.
std::vector<Message> Removal(const MqttConfig& mqtt, const StationConfig& station);

// What a bus has done since the gateway started.
struct BusCounts {
    std::string name;
    uint64_t requests = 0;
    uint64_t answers = 0;
    uint64_t timeouts = 0;
    uint64_t crcErrors = 0;
    bool portOpen = false;
    int stationsOnline = 0;
    int stations = 0;
};
Message StatsMessage(const MqttConfig& mqtt, int64_t timeMs, const std::vector<BusCounts>& buses);

}  // namespace gateway
