#include "gateway/gateway.h"

#include <cstdio>

#include "gateway/mqttnames.h"
#include "gateway/writes.h"
#include "watch/sample.h"

namespace gateway {

namespace {

// What the log calls the refused sets it holds back past its table of topics.
constexpr const char* kOtherTopics = "refused sets on other topics";

}  // namespace

Gateway::Gateway(Config config) : config_(std::move(config)) {
    for (size_t i = 0; i < config_.buses.size(); ++i)
        counters_.push_back(std::make_unique<BusCounters>());
    stats_.setInterval(config_.mqtt.statsIntervalS * 1000);
    homeAssistantQuiet_.setSingleShot(true);
    homeAssistantQuiet_.setInterval(kHomeAssistantQuietMs);
    QObject::connect(&homeAssistantQuiet_, &QTimer::timeout, [this] {
        if (homeAssistantPending_ && running_)
            ResendForHomeAssistant();
    });
    QObject::connect(&stats_, &QTimer::timeout,
                     [this] { Publish(StatsMessage(config_.mqtt, watch::SystemWallClockMs(), Counts())); });
}

Gateway::~Gateway() { Stop(); }

bool Gateway::Start(std::string& why) {
    broker_ = NewBroker();
    // Discovery goes to the broker's table of retained messages before the
    // connection is made, so it is sent with every (re)connection.
    for (const BusConfig& bus : config_.buses) {
        for (const StationConfig& station : bus.stations) {
            for (const Message& m : Discovery(config_.mqtt, bus, station))
                broker_->Publish(m);
        }
    }
    // The buses first: a write that comes in with the connection finds them.
    for (size_t i = 0; i < config_.buses.size(); ++i)
        buses_.push_back(std::make_unique<BusThread>(config_.mqtt, config_.buses[i], *this, *counters_[i]));
    for (auto& bus : buses_)
        bus->start();
    if (!StartModbusTcp(why) || !broker_->Start(why)) {
        if (modbusTcp_)
            modbusTcp_->Close();
        for (auto& bus : buses_)
            bus->Stop();
        return false;
    }
    stats_.start();
    running_ = true;
    return true;
}

void Gateway::Stop() {
    if (!running_)
        return;
    running_ = false;
    stats_.stop();
    if (modbusTcp_)
        modbusTcp_->Close();
    for (auto& bus : buses_)
        bus->Stop();
    std::vector<Message> last;
    for (const BusConfig& bus : config_.buses) {
        for (const StationConfig& station : bus.stations)
            last.push_back(StationAvailability(config_.mqtt, station, false));
    }
    last.push_back(GatewayAvailability(config_.mqtt, false));
    broker_->Finish(last, kLastWordsMs);
    Log("stopped");
}

std::vector<BusCounts> Gateway::Counts() const {
    std::vector<BusCounts> counts;
    for (size_t i = 0; i < config_.buses.size(); ++i) {
        const BusCounters& c = *counters_[i];
        BusCounts b;
        b.name = config_.buses[i].name;
        b.requests = c.requests;
        b.answers = c.answers;
        b.timeouts = c.timeouts;
        b.crcErrors = c.crcErrors;
        b.portOpen = c.portOpen;
        b.stationsOnline = c.stationsOnline;
        b.stations = static_cast<int>(config_.buses[i].stations.size());
        counts.push_back(b);
    }
    return counts;
}

void Gateway::Publish(const Message& message) { broker_->Publish(message); }

void Gateway::Log(const std::string& line) { logger_.Line(line); }

// On the broker connection's thread: the write is checked here and carried
// out on its bus's thread.
void Gateway::Received(const std::string& topic, const std::string& payload, bool retained) {
    std::lock_guard<std::mutex> lock(routeMutex_);
    if (config_.mqtt.discovery && topic == config_.mqtt.discoveryPrefix + "/status") {
        // A retained "online" is an old one, not Home Assistant starting.
        if (!retained && payload == kOnline)
            QMetaObject::invokeMethod(
                &stats_, [this] { HomeAssistantBack(); }, Qt::QueuedConnection);
        return;
    }
    if (LearnStation(topic, payload))
        return;
    const auto set = ParseSetTopic(config_.mqtt, topic);
    if (!set)
        return;
    if (retained) {
        IgnoreRetained(topic);
        return;
    }
    for (size_t b = 0; b < config_.buses.size(); ++b) {
        const BusConfig& bus = config_.buses[b];
        for (size_t s = 0; s < bus.stations.size(); ++s) {
            const StationConfig& station = bus.stations[s];
            if (station.name != set->station)
                continue;
            const SetPayload sent = ParseSetPayload(payload);
            std::string why = sent.refusal;
            std::optional<WriteAsk> ask;
            if (why.empty())
                ask = CheckWrite(config_.mqtt, bus, station, set->key, sent.value, why);
            if (ask) {
                ask->id = sent.id;
                const int index = static_cast<int>(s);
                if (buses_[b]->Post(
                        [index, key = set->key, ask = *ask](Bus& onBus) { onBus.Write(index, key, ask.shown, ask); }))
                    return;
                why = "the bus is being started again; nothing was sent";
            }
            logger_.Keyed(topic, bus.name + "/" + station.name + ": set " + set->key + " refused: " + why,
                          kOtherTopics);
            Publish(ResultMessage(config_.mqtt, station, watch::SystemWallClockMs(), set->key, sent.value,
                                  WriteOutcome::Refused, why, sent.id));
            return;
        }
    }
    // A station of another gateway under the same prefix: not ours to answer.
    if (othersStations_.count(StationTopic(config_.mqtt, StationConfig{0, set->station, 0}, "availability")))
        return;
    // Nobody's: without an answer the one who asked would wait for ever.
    const SetPayload sent = ParseSetPayload(payload);
    const std::string lookalike = mqttnames::CheckName(set->station, mqttnames::kTopicLimitBytes);
    const std::string shown = lookalike.empty() ? set->station : "whose name " + lookalike;
    const std::string why = "no station " + shown + " under " + config_.mqtt.prefix +
                            ": this gateway's file has none, and no other gateway under the prefix says it has";
    logger_.Keyed("a set to an unknown station", "set " + set->key + " refused: " + why, kOtherTopics);
    Publish(ResultMessage(config_.mqtt, StationConfig{0, set->station, 0}, watch::SystemWallClockMs(), set->key,
                          sent.value, WriteOutcome::Refused, why, sent.id));
}

// PREFIX/STATION/availability of a station not in the file: another
// gateway's, remembered while it is there; an empty retained message takes
// it away. Whether the topic was one of these.
bool Gateway::LearnStation(const std::string& topic, const std::string& payload) {
    const std::string head = config_.mqtt.prefix + "/";
    const std::string tail = "/availability";
    if (topic.size() <= head.size() + tail.size() || topic.compare(0, head.size(), head) != 0 ||
        topic.compare(topic.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string station = topic.substr(head.size(), topic.size() - head.size() - tail.size());
    if (station.find('/') != std::string::npos)
        return false;
    for (const BusConfig& bus : config_.buses) {
        for (const StationConfig& s : bus.stations) {
            if (s.name == station)
                return true;
        }
    }
    if (payload.empty())
        othersStations_.erase(topic);
    else if (othersStations_.size() < kOthersStations)
        othersStations_.insert(topic);
    return true;
}

// A set with the retain flag is an old one the broker keeps and hands to
// every new subscription, or one that would be: acting on it would repeat a
// write at every connection. It is never carried out, and said so rarely
// enough that a broker full of them cannot flood the log.
void Gateway::IgnoreRetained(const std::string& topic) {
    const int64_t now = watch::SystemWallClockMs();
    const auto told = retainedTold_.find(topic);
    if (told != retainedTold_.end() && now - told->second < kRetainedToldEveryMs)
        return;
    if (told == retainedTold_.end() && retainedTold_.size() >= kRetainedToldTopics)
        return;
    retainedTold_[topic] = now;
    Log(topic + ": a set with the retain flag is never carried out; publish sets without it");
}

// Each Modbus TCP request goes to its bus's thread, to wait there with the
// polls for the line.
bool Gateway::StartModbusTcp(std::string& why) {
    if (!config_.modbusTcp)
        return true;
    const int cacheMs = config_.modbusTcp->cacheMs;
    modbusTcpConfig_ = std::make_unique<const ModbusTcpConfig>(*config_.modbusTcp);
    modbusTcp_ = std::make_unique<ModbusTcpServer>(
        *modbusTcpConfig_, UnitMap(config_),
        [this, cacheMs](const UnitTarget& to, const engine::Request& request, const ModbusTcpServer::Wanted& wanted,
                        const ModbusTcpServer::Answer& answer) {
            buses_[static_cast<size_t>(to.bus)]->Post(
                [station = to.station, request, cacheMs, wanted, answer](Bus& bus) {
                    bus.Forward(station, request, cacheMs, wanted, answer);
                });
        },
        [this](const std::string& line) { Log(line); });
    modbusTcp_->Carry(tcpRefused_);
    return modbusTcp_->Listen(why);
}

}  // namespace gateway
