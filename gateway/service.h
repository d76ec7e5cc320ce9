// The gateway as a service: the service manager told when it is ready, what
// it is doing and, while every thread still turns, that it is alive; the
// metrics and status page served over HTTP when the configuration asks for
// them. Everything here runs on the main thread and only reads the
// gateway's state, as a copy, so a slow scrape never holds up a bus.
#pragma once

#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gateway/config.h"
#include "gateway/health.h"
#include "gateway/notify.h"
#include "gateway/servicestate.h"

namespace gateway {

class HttpServer;

class Service {
public:
    using State = std::function<ServiceState()>;
    using Log = std::function<void(const std::string&)>;

    // How long READY=1 waits for every bus to open or try its port.
    static constexpr int kReadyWaitMs = 5000;
    static constexpr int kStatusEveryMs = 1000;

    Service(State state, const std::optional<HttpConfig>& http, Notifier& notifier, Log log,
            int64_t stuckMs = kStuckMs);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Opens the HTTP listener, when there is one; false, with the reason,
    // when it cannot (its port in use).
    bool Listen(std::string& why);
    // After the file was read again: a changed [http] closes the listener
    // and opens the new one (none when the section went). False, with the
    // reason, when the new one cannot listen; the gateway then serves no
    // HTTP until the file is mended.
    bool Rehost(const std::optional<HttpConfig>& http, std::string& why);
    // The port the HTTP server listens on; 0 when it does not.
    int HttpPort() const;
    // Once the buses have started: READY=1 when each has opened or tried
    // its port (at most kReadyWaitMs), then the status line and, when the
    // service manager asks for one, the watchdog's keep-alive.
    void Start();
    // Around reading the configuration again.
    void Reloading();
    void Reloaded();
    void Stopping();

    // The judgement of the watchdog and of /healthz, now.
    Health Now() const;
    // The gateway's state with the HTTP server's own counts.
    ServiceState StateNow() const;

private:
    void Ready();
    void TellStatus();
    void KeepAlive();

    State state_;
    Notifier& notifier_;
    Log log_;
    const int64_t stuckMs_;
    std::optional<HttpConfig> httpConfig_;
    std::unique_ptr<HttpServer> http_;
    std::array<uint64_t, kRefusals> httpRefused_{};  // of the listeners a reload replaced
    QTimer ready_;
    QTimer status_;
    QTimer watchdog_;
    int64_t readyBy_ = 0;
    bool readyTold_ = false;
    std::string lastStatus_;
    bool stuckTold_ = false;
};

}  // namespace gateway
