// The gateway as the metrics, the status page and the service manager see
// it: a copy taken at one moment, so each renderer is a plain function of
// it and can be checked without buses or a broker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gateway/buslive.h"
#include "gateway/config.h"
#include "gateway/serverbounds.h"

namespace gateway {

struct StationState {
    StationConfig config;
    StationLive live;

    // Answering now; not yet heard counts as not.
    bool Up() const { return live.online.value_or(false); }
};

struct BusState {
    std::string name;
    std::string port;  // as the file writes it
    bool portOpen = false;
    bool tried = false;       // opened, or tried and refused, at least once
    std::string portProblem;  // why it is not open; "" when open or not yet tried
    uint64_t requests = 0;
    uint64_t answers = 0;
    uint64_t timeouts = 0;
    uint64_t crcErrors = 0;
    uint64_t portLosses = 0;
    AnswerTimes answerTimes;
    int64_t progressMs = 0;  // steady; the bus thread's last stamp
    std::vector<StationState> stations;

    int StationsOnline() const;
};

struct ServiceState {
    int64_t wallMs = 0;    // when the copy was taken, since the epoch
    int64_t steadyMs = 0;  // the same moment on the steady clock
    std::string broker;    // HOST:PORT
    bool brokerConnected = false;
    std::string clientId;
    // Another client uses the client id: the gateway waits long between
    // attempts instead of taking the session back.
    bool clientIdConflict = false;
    int64_t brokerProgressMs = 0;  // steady; the connection thread's last turn
    std::vector<BusState> buses;
    // Each server's connections and refusals; absent while it is off.
    std::optional<ServerCounts> http;
    std::optional<ServerCounts> modbusTcp;

    int Stations() const;
    int StationsOnline() const;
};

}  // namespace gateway
