// The gateway as a whole: the broker connection, one thread per bus, the
// Home Assistant discovery, the statistics every minute and the writes that
// come in through the broker. Stopping publishes every station and the
// gateway itself offline before it disconnects.
#pragma once

#include <QTimer>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gateway/broker.h"
#include "gateway/bus.h"
#include "gateway/config.h"
#include "gateway/logger.h"
#include "gateway/servicestate.h"
#include "gateway/tcpserver.h"

namespace gateway {

class Gateway : public BusSink {
public:
    static constexpr int kLastWordsMs = 3000;  // how long the offline messages may take at the end

    explicit Gateway(Config config);
    ~Gateway() override;

    // False, with the reason, when the broker client cannot be set up.
    bool Start(std::string& why);
    void Stop();
    // Goes on with this configuration instead, on the main thread, while
    // running (gateway/reload.cpp): what did not change goes on as it was.
    // False, with the reason, when the new broker session could not be set
    // up (its TLS files); nothing has changed then.
    bool Reload(Config next, std::string& why);

    std::vector<BusCounts> Counts() const;
    // Every bus, station and the broker now, for the service side
    // (gatewaystate.cpp). On the main thread only, where Reload, the one
    // writer of what it reads, runs too.
    ServiceState State() const;

    // BusSink
    void Publish(const Message& message) override;
    void Log(const std::string& line) override;

    // A retained set is told at most this often per topic, and for at most
    // this many topics at a time, however many a broker hands over.
    static constexpr int64_t kRetainedToldEveryMs = 60000;
    static constexpr size_t kRetainedToldTopics = 1000;

private:
    void Received(const std::string& topic, const std::string& payload, bool retained);
    void IgnoreRetained(const std::string& topic);
    bool LearnStation(const std::string& topic, const std::string& payload);
    bool StartModbusTcp(std::string& why);
    std::unique_ptr<Broker> NewBroker();
    std::vector<std::string> Subscriptions() const;
    // Home Assistant said it is online: it may have lost every entity.
    void HomeAssistantBack();
    void ResendForHomeAssistant();

    // First, so that it outlives every thread that logs.
    Logger logger_{2, "trm4820-gateway: "};
    // Replaced by Reload; read on the broker's thread (Received) under
    // routeMutex_, like buses_.
    Config config_;
    std::mutex routeMutex_;
    std::unique_ptr<Broker> broker_;
    std::vector<std::unique_ptr<BusCounters>> counters_;
    // Before the buses, so it outlives their threads and the answers they
    // send it.
    std::unique_ptr<const ModbusTcpConfig> modbusTcpConfig_;  // the server's own copy
    std::unique_ptr<ModbusTcpServer> modbusTcp_;
    // Servers a reload replaced: kept while answers from the buses may
    // still come back to them (the next reload lets the idle ones go).
    std::vector<std::unique_ptr<const ModbusTcpConfig>> retiredTcpConfigs_;
    std::vector<std::unique_ptr<ModbusTcpServer>> retiredTcp_;
    // What the servers a reload replaced refused, for the next to count on.
    std::array<uint64_t, kRefusals> tcpRefused_{};
    std::vector<std::unique_ptr<BusThread>> buses_;
    QTimer stats_;
    // After a resend for Home Assistant, the next waits this long.
    static constexpr int kHomeAssistantQuietMs = 10000;
    QTimer homeAssistantQuiet_;
    bool homeAssistantPending_ = false;
    bool running_ = false;
    std::map<std::string, int64_t> retainedTold_;  // on the broker's thread only
    // The availability topics of stations of other gateways under the
    // prefix, as the broker hands them over (retained, so every one is
    // known soon after connecting): a set to such a station is theirs to
    // answer. Under routeMutex_; at most kOthersStations, past which none
    // more are learnt.
    static constexpr size_t kOthersStations = 10000;
    std::set<std::string> othersStations_;
};

}  // namespace gateway
