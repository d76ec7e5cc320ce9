// The gateway's state as the service side reads it: the configuration's
// names with what each bus's thread last stamped.
#include "gateway/gateway.h"
#include "gateway/steady.h"

namespace gateway {

// Copies the configuration's names and each bus's counters into one value. Buses pair with
// counters_ by index, so it must hold an entry for each configured bus, in the same order.
ServiceState Gateway::State() const {
    ServiceState state;
    state.wallMs = watch::SystemWallClockMs();
    state.steadyMs = SteadyMs();
    state.broker = config_.mqtt.host + ":" + std::to_string(config_.mqtt.port);
    const Broker* broker = broker_.get();
    state.brokerConnected = broker && broker->Connected();
    state.clientId = config_.mqtt.clientId;
    state.clientIdConflict = broker && broker->ClientIdConflict();
    // Without a broker the state's own time stands in, so a caller that measures from steadyMs
    // finds no idle time and does not judge an unused connection stuck.
    state.brokerProgressMs = broker ? broker->ProgressMs() : state.steadyMs;
    for (size_t i = 0; i < config_.buses.size(); ++i) {
        const BusConfig& config = config_.buses[i];
        const BusCounters& c = *counters_[i];
        BusState bus;
        bus.name = config.name;
        bus.port = config.port;
        bus.portOpen = c.portOpen;
        bus.tried = c.opened;
        bus.portProblem = c.live.PortProblemText();
        bus.requests = c.requests;
        bus.answers = c.answers;
        bus.timeouts = c.timeouts;
        bus.crcErrors = c.crcErrors;
        bus.portLosses = c.portLosses;
        bus.answerTimes = c.live.Times();
        bus.progressMs = c.live.ProgressMs();
        const std::vector<StationLive> live = c.live.Stations();
        // The configuration decides which stations appear and in what order. One without a live
        // entry gets a default StationLive: with three configured and two live, the third is
        // default.
        for (size_t s = 0; s < config.stations.size(); ++s)
            bus.stations.push_back({config.stations[s], s < live.size() ? live[s] : StationLive{}});
        state.buses.push_back(std::move(bus));
    }
    if (modbusTcp_)
        state.modbusTcp = modbusTcp_->Counts();
    return state;
}

}  // namespace gateway
