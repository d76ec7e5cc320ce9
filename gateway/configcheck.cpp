/*
 * Turns a parsed configuration into text for people, changing nothing in it. Summary joins
 * fragments from the helpers above it, each bringing its own separators, while DeviceWarnings
 * looks at the devices present on this machine and so can answer differently from one call to the
 * next.
 */
#include "gateway/configcheck.h"

#include "gateway/busport.h"
#include "gateway/tcpwrites.h"
#include "serial/pcomm.h"
#include "serial/portinfo.h"
#include "serial/portmap.h"
#include "serial/portproblem.h"

namespace gateway {

namespace {

std::string Where(const std::string& host, int port) { return portmap::HostPort({host, port}); }

// The certificate and host name remarks sit inside the CA file test because without a CA file
// there is no TLS for them to describe. The user name and password are left out of the line.
std::string Broker(const Config& config) {
    const MqttConfig& m = config.mqtt;
    std::string tls = "without TLS";
    if (!m.caFile.empty()) {
        tls = "over TLS";
        if (!m.certFile.empty())
            tls += " with a client certificate";
        if (m.tlsInsecure)
            tls += ", the host name not checked";
    }
    return "broker " + Where(m.host, m.port) + " " + tls +
           (config.mqttSection ? "" : " (the default: the file has no [mqtt])") + " as " + m.clientId +
           ", topics under " + m.prefix + "/";
}

// The leading separator belongs to this fragment, so a configuration without the server adds
// nothing at all. Http differs: it says when it is off.
std::string ModbusTcp(const Config& config) {
    if (!config.modbusTcp)
        return "";
    const ModbusTcpConfig& tcp = *config.modbusTcp;
    return "; Modbus TCP on " + Where(tcp.host, tcp.port) + " for " + tcp.allow.Text() + ", " +
           TcpWritesText(tcp.writes);
}

std::string Http(const Config& config) {
    return config.http
               ? "; HTTP on " + Where(config.http->host, config.http->port) + " for " + config.http->allow.Text()
               : "; HTTP off";
}

}  // namespace

// One bus with three stations begins "1 bus, 3 stations; ", and zero takes the plural.
std::string Summary(const Config& config) {
    size_t stations = 0;
    for (const BusConfig& bus : config.buses)
        stations += bus.stations.size();
    return std::to_string(config.buses.size()) + (config.buses.size() == 1 ? " bus, " : " buses, ") +
           std::to_string(stations) + (stations == 1 ? " station; " : " stations; ") + Broker(config) +
           (config.mqtt.allowWrites ? "; writes allowed" : "; writes off") + ModbusTcp(config) + Http(config);
}

std::vector<ConfigError> DeviceWarnings(const Config& config, const std::string& file) {
    std::vector<ConfigError> warnings;
    for (const BusConfig& bus : config.buses) {
        const std::string device = ResolvedDevice(bus.port);
        if (portinfo::Present(device))
            continue;
        // A device that is not present may be missing altogether, or its path may lead to
        // something that is not a terminal. Identify separates the two, so that OpenProblem is
        // given the matching code and words the warning accordingly.
        const int number = PortNumberOf(bus.port);
        const bool something = portinfo::Identify(number, device).state == portinfo::State::NotTerminal;
        const std::string problem =
            portproblem::OpenProblem(number, device, something ? pcomm::kNotTerminal : pcomm::kBadPort);
        // The resolved device is added in brackets only where it differs from the port as written,
        // so a plain path is not said twice.
        warnings.push_back({file, bus.portLine, "port",
                            "[" + bus.name + "]: " + bus.port + (device == bus.port ? "" : " (" + device + ")") + ": " +
                                problem + "; the bus will try it every second"});
    }
    return warnings;
}

}  // namespace gateway
