/*
 * Reduces a ServiceState to what a person or a watchdog reads: which threads have stopped turning,
 * and how many stations are online. ProgressOf lists each thread with its last stamp, Judge holds
 * those stamps against a time, and Health turns the verdict into text. StatusLine goes its own
 * way, from the station counts and the broker flags. Nothing is kept between calls.
 */
#include "gateway/health.h"

namespace gateway {

int ServiceState::Stations() const {
    int n = 0;
    for (const BusState& bus : buses)
        n += static_cast<int>(bus.stations.size());
    return n;
}

int BusState::StationsOnline() const {
    int n = 0;
    for (const StationState& s : stations)
        n += s.Up() ? 1 : 0;
    return n;
}

int ServiceState::StationsOnline() const {
    int n = 0;
    for (const BusState& bus : buses)
        n += bus.StationsOnline();
    return n;
}

std::string Health::Text() const {
    if (Ok())
        return "ok: " + std::to_string(watched) + " threads turning";
    std::string text = "stuck:";
    for (size_t i = 0; i < stuck.size(); ++i)
        text += (i ? "; " : " ") + stuck[i];
    return text;
}

std::vector<Progress> ProgressOf(const ServiceState& state) {
    std::vector<Progress> threads;
    for (const BusState& bus : state.buses)
        threads.push_back({"bus " + bus.name, bus.progressMs});
    threads.push_back({"broker connection", state.brokerProgressMs});
    return threads;
}

Health Judge(const std::vector<Progress>& threads, int64_t nowMs, int64_t stuckMs) {
    Health health;
    health.watched = threads.size();
    for (const Progress& p : threads) {
        const int64_t idle = nowMs - p.lastMs;
        // Strictly past the limit: with stuckMs 15000, 15000 idle passes and 15999 is reported as
        // 15 s. A stamp later than nowMs gives a negative idle and passes.
        if (idle > stuckMs)
            health.stuck.push_back(p.what + " (no progress for " + std::to_string(idle / 1000) + " s)");
    }
    return health;
}

std::string StatusLine(const ServiceState& state) {
    return std::to_string(state.StationsOnline()) + " of " + std::to_string(state.Stations()) +
           (state.Stations() == 1 ? " station" : " stations") + " online; broker " +
           (state.brokerConnected ? "connected" : "not connected") +
           (state.clientIdConflict ? ": another client uses client id " + state.clientId : "");
}

}  // namespace gateway
