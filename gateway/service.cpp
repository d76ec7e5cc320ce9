#include "gateway/service.h"

#include "gateway/httpserver.h"
#include "gateway/steady.h"

namespace gateway {

namespace {

bool EveryBusTried(const ServiceState& state) {
    for (const BusState& bus : state.buses) {
        if (!bus.tried)
            return false;
    }
    return true;
}

}  // namespace

Service::Service(State state, const std::optional<HttpConfig>& http, Notifier& notifier, Log log, int64_t stuckMs)
    : state_(std::move(state)), notifier_(notifier), log_(std::move(log)), stuckMs_(stuckMs), httpConfig_(http) {
    ready_.setInterval(50);
    QObject::connect(&ready_, &QTimer::timeout, [this] {
        if (EveryBusTried(state_()) || SteadyMs() >= readyBy_)
            Ready();
    });
    status_.setInterval(kStatusEveryMs);
    QObject::connect(&status_, &QTimer::timeout, [this] { TellStatus(); });
    QObject::connect(&watchdog_, &QTimer::timeout, [this] { KeepAlive(); });
}

Service::~Service() = default;

bool Service::Listen(std::string& why) {
    if (!httpConfig_)
        return true;
    http_ = std::make_unique<HttpServer>(
        *httpConfig_, [this] { return StateNow(); }, [this] { return Now(); }, log_);
    http_->Bounds().Carry(httpRefused_);
    if (http_->Listen(why))
        return true;
    http_.reset();
    return false;
}

bool Service::Rehost(const std::optional<HttpConfig>& http, std::string& why) {
    if (http == httpConfig_)
        return true;
    // The old listener goes first: the new one may want its port. Its
    // refusals go on counting in the new one, as a counter should.
    if (http_)
        httpRefused_ = http_->Bounds().Counts().refused;
    http_.reset();
    httpConfig_ = http;
    return Listen(why);
}

int Service::HttpPort() const { return http_ ? http_->Port() : 0; }

void Service::Start() {
    readyBy_ = SteadyMs() + kReadyWaitMs;
    ready_.start();
    // Half the period, as the service manager advises, so that one late
    // turn of the main loop does not cost a restart.
    const uint64_t usec = notifier_.WatchdogUsec();
    if (usec > 0) {
        watchdog_.start(static_cast<int>(std::max<uint64_t>(1, usec / 2000)));
        KeepAlive();
    }
}

void Service::Ready() {
    ready_.stop();
    if (readyTold_)
        return;
    readyTold_ = true;
    notifier_.Ready();
    TellStatus();
    status_.start();
}

void Service::Reloading() { notifier_.Reloading(); }

void Service::Reloaded() {
    notifier_.Ready();
    TellStatus();
}

void Service::Stopping() {
    ready_.stop();
    status_.stop();
    watchdog_.stop();
    notifier_.Stopping();
}

ServiceState Service::StateNow() const {
    ServiceState state = state_();
    if (http_)
        state.http = http_->Bounds().Counts();
    return state;
}

Health Service::Now() const {
    const ServiceState state = state_();
    return Judge(ProgressOf(state), SteadyMs(), stuckMs_);
}

void Service::TellStatus() {
    const std::string line = StatusLine(state_());
    if (line == lastStatus_)
        return;
    lastStatus_ = line;
    notifier_.Status(line);
}

// A stuck thread stops the keep-alive, so that the service manager restarts
// the gateway; said once in the log while it lasts.
void Service::KeepAlive() {
    const Health health = Now();
    if (health.Ok()) {
        if (stuckTold_)
            log_("every thread turns again");
        stuckTold_ = false;
        notifier_.Watchdog();
        return;
    }
    if (!stuckTold_)
        log_(health.Text() + "; the watchdog is no longer kept alive");
    stuckTold_ = true;
}

}  // namespace gateway
