#include <string>

#include "gateway/configkeys.h"

namespace gateway::configkeys {

using namespace configtext;

namespace {

// HOST:PORT with an IPv4 address, or [IPv6]:PORT.
std::string Listen(ModbusTcpConfig& m, const std::string& v) {
    const std::string wanted = " is not an address to listen on: write 127.0.0.1:502, 0.0.0.0:502 or [::1]:502";
    std::string host;
    std::string port;
    if (!v.empty() && v.front() == '[') {
        const size_t close = v.find("]:");
        if (close == std::string::npos)
            return Shown(v) + wanted;
        host = v.substr(1, close - 1);
        port = v.substr(close + 2);
        if (host.find(':') == std::string::npos)
            return Shown(v) + wanted;
    } else {
        const size_t colon = v.rfind(':');
        if (colon == std::string::npos)
            return Shown(v) + wanted;
        host = v.substr(0, colon);
        port = v.substr(colon + 1);
        if (host.find(':') != std::string::npos)
            return Shown(v) + ": write an IPv6 address in brackets, such as [::1]:502";
    }
    if (!ParseAddress(host))
        return Shown(v) + wanted;
    const auto n = Whole(port);
    if (!n || *n > 65535)
        return Shown(v) + ": the port must be 0 to 65535 (0: any free port)";
    m.host = host;
    m.port = static_cast<int>(*n);
    return {};
}

std::string Allow(ModbusTcpConfig& m, const std::string& v) {
    std::string why;
    const auto list = ParseAllowList(v, why);
    if (!list)
        return why;
    m.allow = *list;
    return {};
}

}  // namespace

const std::vector<std::pair<std::string, TcpKey>>& TcpKeys() {
    static const std::vector<std::pair<std::string, TcpKey>> keys = {
        {"listen", Listen},
        {"allow", Allow},
        {"max_clients", [](ModbusTcpConfig& m, const std::string& v) { return WholeIn(v, 1, 256, m.maxClients); }},
        {"writes", [](ModbusTcpConfig& m, const std::string& v) { return Boolean(v, m.writes); }},
        {"cache_ms", [](ModbusTcpConfig& m, const std::string& v) { return WholeIn(v, 0, 3600000, m.cacheMs); }},
    };
    return keys;
}

}  // namespace gateway::configkeys
