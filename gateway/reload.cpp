// Reading the configuration again while running, and what goes with the
// broker session: its subscriptions, and Home Assistant coming back.
#include <cstdio>

#include "gateway/brokertls.h"
#include "gateway/gateway.h"
#include "gateway/reloadplan.h"
#include "gateway/writes.h"

namespace gateway {

std::unique_ptr<Broker> Gateway::NewBroker() {
    return std::make_unique<Broker>(
        config_.mqtt, Subscriptions(),
        [this](const std::string& topic, const std::string& payload, bool retained) {
            Received(topic, payload, retained);
        },
        [this](const std::string& line) { Log(line); });
}

std::vector<std::string> Gateway::Subscriptions() const {
    // The availability of every station under the prefix tells which
    // stations other gateways there have (Received). Asked for first: the
    // broker hands over a subscription's retained messages in the order
    // subscribed, so those are known before a set for one of them comes.
    std::vector<std::string> topics{config_.mqtt.prefix + "/+/availability", SetSubscription(config_.mqtt)};
    if (config_.mqtt.discovery)
        topics.push_back(config_.mqtt.discoveryPrefix + "/status");
    return topics;
}

// Home Assistant keeps discovered entities only while it runs: once back it
// needs every config again, and the availabilities, or its entities would
// show unavailable until each changed. On the main thread. Anyone allowed
// to publish on the status topic could ask for it again and again, so
// after one resend the next waits out a quiet time, and every "online" that
// came meanwhile is answered by one resend at its end.
void Gateway::HomeAssistantBack() {
    if (!running_)
        return;
    if (homeAssistantQuiet_.isActive()) {
        homeAssistantPending_ = true;
        return;
    }
    ResendForHomeAssistant();
}

void Gateway::ResendForHomeAssistant() {
    homeAssistantPending_ = false;
    homeAssistantQuiet_.start();
    const std::string discovery = config_.mqtt.discoveryPrefix + "/";
    const std::string ours = config_.mqtt.prefix + "/";
    const std::string availability = "/availability";
    broker_->Resend([&](const std::string& topic) {
        if (topic.compare(0, discovery.size(), discovery) == 0)
            return true;
        return topic.compare(0, ours.size(), ours) == 0 && topic.size() >= availability.size() &&
               topic.compare(topic.size() - availability.size(), availability.size(), availability) == 0;
    });
    Log("Home Assistant is online: discovery and availability sent again");
}

// Buses and stations first leave, then the broker hears what changed, then
// new buses start: a bus restarted lets go of its port before its new self
// opens it, and a station removed publishes nothing after its topics are
// cleared. The gateway's availability stays "online" throughout.
bool Gateway::Reload(Config next, std::string& why) {
    if (!running_)
        return true;
    const ReloadPlan plan = PlanReload(config_, next);
    // What the new session needs is checked before anything stops: a key
    // that is not its certificate's would leave the gateway with no broker.
    if (plan.newSession && !next.mqtt.caFile.empty() && !TlsContext::Make(next.mqtt, why))
        return false;
    const std::vector<Message> retired = Retired(config_, next);
    const std::vector<Message> discovery = ChangedDiscovery(config_, next);
    std::vector<std::unique_ptr<BusThread>> stopping;
    std::vector<BusEnd> stoppingWhy;
    std::vector<std::unique_ptr<BusCounters>> stoppingCounters;  // the stopping buses count into them
    std::vector<size_t> starting;
    const MqttConfig oldMqtt = config_.mqtt;
    {
        std::lock_guard<std::mutex> lock(routeMutex_);
        std::vector<std::unique_ptr<BusThread>> buses;
        std::vector<std::unique_ptr<BusCounters>> counters;
        for (size_t i = 0; i < next.buses.size(); ++i) {
            if (const auto old = plan.kept[i]) {
                buses.push_back(std::move(buses_[*old]));
                counters.push_back(std::move(counters_[*old]));
                continue;
            }
            counters.push_back(std::make_unique<BusCounters>());
            buses.push_back(std::make_unique<BusThread>(next.mqtt, next.buses[i], *this, *counters.back()));
            starting.push_back(i);
        }
        for (size_t old : plan.stopped) {
            stopping.push_back(std::move(buses_[old]));
            stoppingWhy.push_back(plan.restarted.count(old) ? BusEnd::Restarted : BusEnd::Removed);
            stoppingCounters.push_back(std::move(counters_[old]));
        }
        buses_ = std::move(buses);
        counters_ = std::move(counters);
        config_ = std::move(next);
    }
    for (size_t i = 0; i < stopping.size(); ++i)
        stopping[i]->Stop(stoppingWhy[i]);
    stopping.clear();
    stoppingCounters.clear();

    if (plan.newSession) {
        // Every bus has stopped (they publish with [mqtt]'s prefix), so
        // nothing but the broker's own thread can be publishing now.
        std::unique_ptr<Broker> old;
        {
            std::lock_guard<std::mutex> lock(routeMutex_);
            old = std::move(broker_);
            broker_ = NewBroker();
        }
        // A clean end: no last will, so the gateway is not told offline.
        // The topics to clear go out now if that broker is there; if it is
        // the same broker, the new session clears them too once connected,
        // should the old one not have been.
        const bool oldUp = old->Connected();
        old->Finish(retired, kLastWordsMs);
        old.reset();
        if (plan.sameBroker) {
            for (const Message& m : retired)
                broker_->Publish(m);
        } else if (!oldUp && !retired.empty()) {
            Log("the broker at " + oldMqtt.host + ":" + std::to_string(oldMqtt.port) +
                " was not connected: the topics the new file no longer uses stay there until cleared by hand");
        }
        for (const BusConfig& bus : config_.buses) {
            for (const StationConfig& station : bus.stations) {
                for (const Message& m : Discovery(config_.mqtt, bus, station))
                    broker_->Publish(m);
            }
        }
        std::string why;
        if (!broker_->Start(why))
            Log(why + "; the gateway goes on without a broker until the file is read again");
    } else {
        for (const Message& m : retired)
            Publish(m);
        for (const Message& m : discovery)
            Publish(m);
    }
    for (size_t i : starting)
        buses_[i]->start();

    // A server a reload replaced goes once every answer it waited for came
    // back: until then a bus may still hand it one.
    for (size_t i = retiredTcp_.size(); i-- > 0;) {
        if (retiredTcp_[i]->Idle()) {
            retiredTcp_.erase(retiredTcp_.begin() + static_cast<std::ptrdiff_t>(i));
            retiredTcpConfigs_.erase(retiredTcpConfigs_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (plan.modbusTcpChanged) {
        if (modbusTcp_) {
            tcpRefused_ = modbusTcp_->Counts().refused;
            modbusTcp_->Close();
            retiredTcp_.push_back(std::move(modbusTcp_));
            retiredTcpConfigs_.push_back(std::move(modbusTcpConfig_));
        }
        std::string why;
        if (!StartModbusTcp(why))
            Log(why + "; no Modbus TCP until the file is read again");
    } else if (modbusTcp_) {
        modbusTcp_->SetUnits(UnitMap(config_));
    }
    stats_.setInterval(config_.mqtt.statsIntervalS * 1000);
    Log("configuration read again: " + plan.Summary());
    return true;
}

}  // namespace gateway
