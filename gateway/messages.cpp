/*
 * Builds the MQTT messages the gateway publishes from configuration and readings, keeping no state
 * and sending nothing itself. State and availability topics come from StationTopic and
 * GatewayTopic, so the ones Discovery announces to Home Assistant are the ones published on. The
 * templates in Discovery read StateMessage's JSON by key and index, so the two must change
 * together. Removal asks Discovery for the config topics to clear, which keeps what is announced
 * and what is cleared in step.
 */
#include "gateway/messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "base/linefile.h"
#include "module/catalogue.h"

namespace gateway {

namespace {

// QJsonObject keeps its keys sorted, so equal content gives equal text; ChangedDiscovery depends
// on that when it compares payloads.
std::string Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A default QJsonValue is null, so a reading that is no value still takes its place in the JSON:
// 235 becomes 23.5, a sensor error null.
QJsonValue Degrees(int16_t tenths) { return watch::IsValue(tenths) ? QJsonValue(tenths / 10.0) : QJsonValue(); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Home Assistant ids and topic levels take letters, digits, '_' and '-'; a
// prefix may hold '/', which becomes '_'.
std::string NodeId(const MqttConfig& mqtt, const StationConfig& station) {
    // With prefix "plant/a" and station "oven" the id is "plant_a_oven", which fits in one topic
    // level.
    std::string id = mqtt.prefix + "_" + station.name;
    for (char& c : id) {
        if (c == '/')
            c = '_';
    }
    return id;
}

}  // namespace

std::string StationTopic(const MqttConfig& mqtt, const StationConfig& station, const std::string& leaf) {
    return mqtt.prefix + "/" + station.name + "/" + leaf;
}

std::string GatewayTopic(const MqttConfig& mqtt, const std::string& leaf) { return mqtt.prefix + "/gateway/" + leaf; }

Message StateMessage(const MqttConfig& mqtt, const StationConfig& station, const watch::Sample& sample,
                     std::optional<uint16_t> hardwareId) {
    // A failed channel is appended as null rather than skipped: the position is the channel, and a
    // shorter array would shift every later sensor's template onto the wrong reading.
    QJsonArray temperatures;
    for (int ch = 0; ch < watch::kChannels; ++ch)
        temperatures.append(Degrees(sample.Channel(ch)));
    QJsonObject state{
        {"time", Q(IsoLocalTime(sample.timeMs))},
        {"temperatures", temperatures},
        {"module_temperature", Degrees(sample.Channel(watch::kModuleChannel))},
        {"hardware_id", hardwareId ? QJsonValue(*hardwareId) : QJsonValue()},
    };
    return {StationTopic(mqtt, station, "state"), Compact(state), true, 0};
}

Message StationAvailability(const MqttConfig& mqtt, const StationConfig& station, bool online) {
    return {StationTopic(mqtt, station, "availability"), online ? kOnline : kOffline, true, 1};
}

Message GatewayAvailability(const MqttConfig& mqtt, bool online) {
    return {GatewayTopic(mqtt, "availability"), online ? kOnline : kOffline, true, 1};
}

int ExpireAfterS(const BusConfig& bus) {
    // Four stations with a 500 ms timeout and a 1000 ms interval give a round of 4 x 2 x 500 =
    // 4000 ms, which beats the period; (12000 + 999) / 1000 is 12 s, the 999 rounding up. One such
    // station gives 3 s, raised to the floor of 10. The LL and the cast keep the products in 64
    // bits.
    const int64_t periodMs = bus.publishOnChange ? bus.heartbeatS * 1000LL : bus.intervalMs;
    const int64_t roundMs = static_cast<int64_t>(bus.stations.size()) * 2 * bus.timeoutMs;
    const int64_t gapMs = std::max(periodMs, roundMs);
    return std::max(kExpireFloorS, static_cast<int>((3 * gapMs + 999) / 1000));
}

std::vector<Message> Discovery(const MqttConfig& mqtt, const BusConfig& bus, const StationConfig& station) {
    std::vector<Message> messages;
    if (!mqtt.discovery)
        return messages;
    const std::string node = NodeId(mqtt, station);
    const catalogue::Model* model = catalogue::ModelAt(station.modelRow);
    const QJsonObject device{
        {"identifiers", QJsonArray{Q(node)}},
        {"name", Q(station.name)},
        {"model", Q(model ? model->name : "TRM4820")},
    };
    // With availability_mode "all" both topics must say online, so a gateway that goes offline
    // makes its stations' sensors unavailable whatever their own topics still hold.
    const QJsonArray availability{
        QJsonObject{{"topic", Q(GatewayTopic(mqtt, "availability"))}},
        QJsonObject{{"topic", Q(StationTopic(mqtt, station, "availability"))}},
    };
    auto sensor = [&](const std::string& object, const std::string& name, const std::string& value) {
        const QJsonObject config{
            {"name", Q(name)},
            {"unique_id", Q(node + "_" + object)},
            {"object_id", Q(node + "_" + object)},
            {"state_topic", Q(StationTopic(mqtt, station, "state"))},
            {"value_template", Q("{{ value_json." + value + " }}")},
            {"unit_of_measurement", QStringLiteral("°C")},
            {"device_class", "temperature"},
            {"state_class", "measurement"},
            {"availability", availability},
            {"availability_mode", "all"},
            {"expire_after", ExpireAfterS(bus)},
            {"device", device},
        };
        messages.push_back(
            {mqtt.discoveryPrefix + "/sensor/" + node + "/" + object + "/config", Compact(config), true, 1});
    };
    // Channels are named from 1 but the JSON array counts from 0: ch1 reads temperatures[0].
    for (int ch = 1; ch <= watch::kChannels; ++ch)
        sensor("ch" + std::to_string(ch), "CH" + std::to_string(ch), "temperatures[" + std::to_string(ch - 1) + "]");
    sensor("module", "Module temperature", "module_temperature");
    return messages;
}

std::vector<Message> Removal(const MqttConfig& mqtt, const StationConfig& station) {
    // These two must stay first and in front of the configs: Retired tells them apart by position.
    std::vector<Message> messages{{StationTopic(mqtt, station, "state"), "", true, 1},
                                  {StationTopic(mqtt, station, "availability"), "", true, 1}};
    // The discovery topics do not depend on the bus.
    for (const Message& config : Discovery(mqtt, BusConfig{}, station))
        messages.push_back({config.topic, "", true, 1});
    return messages;
}

Message StatsMessage(const MqttConfig& mqtt, int64_t timeMs, const std::vector<BusCounts>& buses) {
    QJsonObject perBus;
    for (const BusCounts& b : buses) {
        // Counters go in as doubles because QJsonValue has no unsigned 64-bit form; they stay
        // exact up to 2^53. Buses are keyed by name, so a repeated name would replace the earlier
        // entry.
        perBus.insert(Q(b.name), QJsonObject{
                                     {"requests", static_cast<double>(b.requests)},
                                     {"answers", static_cast<double>(b.answers)},
                                     {"timeouts", static_cast<double>(b.timeouts)},
                                     {"crc_errors", static_cast<double>(b.crcErrors)},
                                     {"port_open", b.portOpen},
                                     {"stations_online", b.stationsOnline},
                                     {"stations", b.stations},
                                 });
    }
    return {GatewayTopic(mqtt, "stats"), Compact(QJsonObject{{"time", Q(IsoLocalTime(timeMs))}, {"buses", perBus}}),
            false, 0};
}

}  // namespace gateway
