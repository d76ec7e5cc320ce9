// trm4820-gateway: polls TRM4820 modules on one or more buses and publishes
// their temperatures to an MQTT broker. Headless: no display is needed.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/hangupsignal.h"
#include "base/stopsignals.h"
#include "gateway/brokertls.h"
#include "gateway/config.h"
#include "gateway/configcheck.h"
#include "gateway/gateway.h"
#include "gateway/notify.h"
#include "gateway/service.h"

namespace {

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
    "Exit status: 0 stopped by a signal or config good, 1 could not start,\n"
    "2 bad arguments or configuration.\n";

int Usage(const std::string& message) {
    std::fprintf(stderr, "trm4820-gateway: %s\n(see trm4820-gateway --help)\n", message.c_str());
    return kUsage;
}

// The file read again on SIGHUP; one with a fault changes nothing. The
// service manager hears of the reload and of its end either way.
void Reload(gateway::Gateway& gw, gateway::Service& service, const std::string& path) {
    service.Reloading();
    gateway::ConfigError error;
    auto config = gateway::LoadConfig(path, error);
    if (!config) {
        gw.Log("reading the configuration again: " + error.Text() + "; refused, going on as before");
        service.Reloaded();
        return;
    }
    gw.Log("reading the configuration again: " + gateway::Summary(*config));
    const std::optional<gateway::HttpConfig> http = config->http;
    std::string why;
    if (!gw.Reload(std::move(*config), why)) {
        gw.Log("reading the configuration again: " + why + "; refused, going on as before");
        service.Reloaded();
        return;
    }
    if (!service.Rehost(http, why))
        gw.Log(why + "; no status page or metrics until the file is mended");
    service.Reloaded();
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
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
    if (path.empty())
        return Usage("give the configuration with --config FILE");

    gateway::ConfigError error;
    auto config = gateway::LoadConfig(path, error);
    if (!config) {
        std::fprintf(stderr, "trm4820-gateway: %s\n", error.Text().c_str());
        return kUsage;
    }
    if (checkOnly) {
        // What only a connection would show otherwise: a certificate file
        // that holds none, a key that is not the certificate's.
        std::string why;
        if (!config->mqtt.caFile.empty() && !gateway::TlsContext::Make(config->mqtt, why)) {
            std::fprintf(stderr, "trm4820-gateway: %s: [mqtt]: %s\n", path.c_str(), why.c_str());
            return kUsage;
        }
        // What is not there now may be by the time the service starts: said,
        // and the file is good all the same.
        for (const gateway::ConfigError& warning : gateway::DeviceWarnings(*config, path))
            std::fprintf(stderr, "trm4820-gateway: warning: %s\n", warning.Text().c_str());
        std::printf("%s: good: %s\n", path.c_str(), gateway::Summary(*config).c_str());
        return kOk;
    }

    QCoreApplication app(argc, argv);
    StopSignals stop;
    QSocketNotifier wake(stop.WakeFd(), QSocketNotifier::Read);
    QObject::connect(&wake, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    const std::string summary = gateway::Summary(*config);
    const std::optional<gateway::HttpConfig> http = config->http;
    gateway::Gateway gw(std::move(*config));
    gateway::SystemdNotifier notifier;
    gateway::Service service([&gw] { return gw.State(); }, http, notifier,
                             [&gw](const std::string& line) { gw.Log(line); });
    // Caught from here on: a hangup while starting is a reload once running.
    HangupSignal hangup;
    QSocketNotifier reread(hangup.WakeFd(), QSocketNotifier::Read);
    QObject::connect(&reread, &QSocketNotifier::activated, [&] {
        if (hangup.Take())
            Reload(gw, service, path);
    });
    gw.Log("starting: " + summary);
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
