// trm4820-gateway: polls TRM4820 modules on one or more buses and publishes
// their temperatures to an MQTT broker. Headless: no display is needed.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/hangupsignal.h"
#include "base/stopsignals.h"
#include "gateway/brokertls.h"
#include "gateway/config.h"
#include "gateway/configcheck.h"
#include "gateway/configread.h"
#include "gateway/gateway.h"
#include "gateway/notify.h"
#include "gateway/service.h"

namespace {

// The signal mask the program was started with, before HoldSignals.
sigset_t startMask;

// Held from before the libraries are set up, the first code of the program
// that runs: a hangup or a stop sent while the gateway is still being
// loaded would otherwise end it by the signal's default action, before
// main could catch it. The running gateway's handlers let each through
// once installed; the other modes give back the mask they were started
// with.
void HoldSignals(int, char**, char**) {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGINT);
    sigprocmask(SIG_BLOCK, &held, &startMask);
}
__attribute__((section(".preinit_array"), used)) void (*const holdSignals)(int, char**, char**) = HoldSignals;

void ReleaseSignals() { sigprocmask(SIG_SETMASK, &startMask, nullptr); }

// Reads the arguments and the configuration, then either checks the file and exits or runs the
// gateway and its service side under Qt's event loop. Signals reach that loop through descriptors
// watched by socket notifiers: a stop signal quits it, a hangup runs Reload on the main thread.
// Startup goes from listening to starting the gateway to starting the service, and shutdown tells
// the service first.
constexpr int kOk = 0;
constexpr int kCannotStart = 1;
constexpr int kUsage = 2;

const char* kHelp =
    "Usage: trm4820-gateway --config FILE [--check-config]\n"
    "Polls TRM4820 modules on the buses FILE names and publishes their\n"
    "temperatures to an MQTT broker, until SIGTERM or SIGINT; with a\n"
    "[modbus_tcp] section it is also a Modbus TCP server for those modules;\n"
    "with an [http] section it serves metrics and a status page.\n"
    "SIGHUP reads FILE again: what changed is applied, what did not goes on;\n"
    "a FILE with a fault is refused and the gateway goes on as it was.\n"
    "  --config FILE     the configuration (INI; see the README, \"Plant gateway\")\n"
    "  --check-config    only check FILE, say what it holds and warn of a bus\n"
    "                    device that is not there\n"
    "Exit status: 0 stopped by a signal or config good, 1 could not start\n"
    "(or FILE kept changing while read), 2 bad arguments or configuration.\n";

// Returns the exit status, so that main can print the fault and leave in one statement.
int Usage(const std::string& message) {
    std::fprintf(stderr, "trm4820-gateway: %s\n(see trm4820-gateway --help)\n", message.c_str());
    return kUsage;
}

void Say(const std::string& line) { std::fprintf(stderr, "trm4820-gateway: %s\n", line.c_str()); }

// The file read again on SIGHUP, once it has settled (gateway/configread.h).
// The looks are spaced by a timer, not a wait, so the Modbus TCP clients
// and the pages the main thread serves are answered meanwhile. A hangup
// during the looks begins them again; one with a fault changes nothing.
// The service manager hears of the reload and of its end either way.
class Reloader {
public:
    Reloader(gateway::Gateway& gw, gateway::Service& service, std::string path)
        : gw_(gw), service_(service), path_(std::move(path)) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    }

    void Hangup() {
        if (!read_)
            service_.Reloading();
        read_ = std::make_unique<gateway::SettleRead>(path_, gateway::kConfigLimitBytes);
        Look();
    }

private:
    void Look() {
        switch (read_->Look()) {
        case gateway::SettleRead::Step::Wait:
            if (read_->Changes() == 1)
                gw_.Log("reading the configuration again: " + gateway::SettleWaitText(path_));
            timer_.start(gateway::kSettleMs);
            return;
        case gateway::SettleRead::Step::Unsettled:
            gw_.Log("reading the configuration again: " + gateway::UnsettledText(path_, read_->Changes() + 1) +
                    "; refused, going on as before");
            break;
        case gateway::SettleRead::Step::Taken:
            Apply(read_->File());
            break;
        }
        read_.reset();
        service_.Reloaded();
    }

    void Apply(const BoundedRead& file) {
        gateway::ConfigError error;
        auto config = gateway::LoadConfig(file, error);
        if (!config) {
            gw_.Log("reading the configuration again: " + error.Text() + "; refused, going on as before");
            return;
        }
        gw_.Log("reading the configuration again: " + gateway::Summary(*config));
        const std::optional<gateway::HttpConfig> http = config->http;
        const std::vector<std::string> dates = gateway::CertificateDateWarnings(config->mqtt, std::time(nullptr));
        std::string why;
        if (!gw_.Reload(std::move(*config), why)) {
            gw_.Log("reading the configuration again: " + why + "; refused, going on as before");
            return;
        }
        for (const std::string& warning : dates)
            gw_.Log("warning: " + warning);
        if (!service_.Rehost(http, why))
            gw_.Log(why + "; no status page or metrics until the file is mended");
    }

    gateway::Gateway& gw_;
    gateway::Service& service_;
    const std::string path_;
    QTimer timer_;
    std::unique_ptr<gateway::SettleRead> read_;
};

// --check-config: the file as the service would take it, settled, and what
// only a connection would show otherwise (a certificate file that holds
// none, a key that is not the certificate's). What is not there now may be
// by the time the service starts: said, and the file is good all the same.
int Check(const std::string& path) {
    gateway::SettleRead read(path, gateway::kConfigLimitBytes);
    const auto settled = gateway::ReadSettled(
        read,
        [](int ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return true;
        },
        Say);
    if (settled == gateway::SettleRead::Step::Unsettled) {
        Say(gateway::UnsettledText(path, read.Changes() + 1) + "; not checked");
        return kCannotStart;
    }
    gateway::ConfigError error;
    auto config = gateway::LoadConfig(read.File(), error);
    if (!config) {
        Say(error.Text());
        return kUsage;
    }
    std::string why;
    if (!config->mqtt.caFile.empty() && !gateway::TlsContext::Make(config->mqtt, why)) {
        Say(path + ": [mqtt]: " + why);
        return kUsage;
    }
    for (const std::string& warning : gateway::CertificateDateWarnings(config->mqtt, std::time(nullptr)))
        Say("warning: " + path + ": " + warning);
    for (const gateway::ConfigError& warning : gateway::DeviceWarnings(*config, path))
        Say("warning: " + warning.Text());
    std::printf("%s: good: %s\n", path.c_str(), gateway::Summary(*config).c_str());
    return kOk;
}

int Run(const std::string& path, int argc, char** argv) {
    // Caught before anything else: until then a hangup would end the
    // gateway (the signal's default), and a stop would be lost. A hangup
    // before the loop runs is a reload once it does; a stop, a clean end.
    StopSignals stop;
    HangupSignal hangup;

    // The service manager gave this file, but a restart on failure may
    // come while a deploy is writing it: the start waits for it to settle
    // as a reload does, which costs a start half a second.
    gateway::SettleRead read(path, gateway::kConfigLimitBytes);
    const auto settled = gateway::ReadSettled(
        read, [&stop](int ms) { return stop.WaitUntil(StopSignals::Clock::now() + std::chrono::milliseconds(ms)); },
        Say);
    if (stop.Stopped())
        return kOk;
    if (settled == gateway::SettleRead::Step::Unsettled) {
        Say(gateway::UnsettledText(path, read.Changes() + 1) + "; not started");
        return kCannotStart;
    }
    gateway::ConfigError error;
    auto config = gateway::LoadConfig(read.File(), error);
    if (!config) {
        Say(error.Text());
        return kUsage;
    }
    // TLS files that cannot make a context (a key that is not the
    // certificate's) are a fault of the file, as --check-config says: exit 2,
    // which the service manager does not restart into the same fault.
    std::string tlsWhy;
    if (!config->mqtt.caFile.empty() && !gateway::TlsContext::Make(config->mqtt, tlsWhy)) {
        Say(path + ": [mqtt]: " + tlsWhy);
        return kUsage;
    }
    if (stop.Stopped())
        return kOk;

    QCoreApplication app(argc, argv);
    QSocketNotifier wake(stop.WakeFd(), QSocketNotifier::Read);
    QObject::connect(&wake, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    const std::string summary = gateway::Summary(*config);
    const std::optional<gateway::HttpConfig> http = config->http;
    const std::vector<std::string> dates = gateway::CertificateDateWarnings(config->mqtt, std::time(nullptr));
    gateway::Gateway gw(std::move(*config));
    gateway::SystemdNotifier notifier;
    gateway::Service service([&gw] { return gw.State(); }, http, notifier,
                             [&gw](const std::string& line) { gw.Log(line); });
    Reloader reloader(gw, service, path);
    QSocketNotifier reread(hangup.WakeFd(), QSocketNotifier::Read);
    QObject::connect(&reread, &QSocketNotifier::activated, [&] {
        if (hangup.Take())
            reloader.Hangup();
    });
    gw.Log("starting: " + summary);
    for (const std::string& warning : dates)
        gw.Log("warning: " + warning);
    std::string why;
    if (!service.Listen(why) || !gw.Start(why)) {
        gw.Log(why);
        return kCannotStart;
    }
    service.Start();
    if (!stop.Stopped())
        app.exec();
    service.Stopping();
    gw.Stop();
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            ReleaseSignals();
            std::fputs(kHelp, stdout);
            return kOk;
        }
        if (arg == "--check-config")
            checkOnly = true;
        else if (arg == "--config" && i + 1 < argc)
            path = argv[++i];
        else if (arg.rfind("--config=", 0) == 0)
            path = arg.substr(std::strlen("--config="));
        else
            return Usage("unknown argument " + arg);
    }
    if (path.empty() || checkOnly)
        ReleaseSignals();
    if (path.empty())
        return Usage("give the configuration with --config FILE");
    return checkOnly ? Check(path) : Run(path, argc, argv);
}
