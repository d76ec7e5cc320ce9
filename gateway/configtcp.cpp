/*
 * Turns the values of the [modbus_tcp] section into its config, and holds the address parsers that
 * ServerKeys uses for a server section's listen and allow. TcpKeys joins those shared keys with
 * writes and cache_ms. A value is parsed into locals first and stored only once it has passed, so
 * a refused one leaves the config as it was.
 */
#include <string>

#include "gateway/configkeys.h"

namespace gateway::configkeys {

using namespace configtext;

namespace {

// Yes or no as every other switch reads it, and raw for writes passed on
// unchecked, which the file is to say in so many words.
std::string Writes(ModbusTcpConfig& m, const std::string& v) {
    // Tested before Boolean, which would refuse the word; Lower lets RAW through as well.
    if (Lower(v) == "raw") {
        m.writes = ModbusTcpConfig::Writes::Raw;
        return {};
    }
    bool on = false;
    if (!Boolean(v, on).empty())
        return Shown(v) + " is not true, false or raw (yes/no, on/off, 1/0 also do for true and false)";
    m.writes = on ? ModbusTcpConfig::Writes::Checked : ModbusTcpConfig::Writes::Off;
    return {};
}

}  // namespace

std::string AllowAt(const std::string& v, AllowList& allow) {
    std::string why;
    const auto list = ParseAllowList(v, why);
    if (!list)
        return why;
    allow = *list;
    return {};
}

std::string ListenAt(const std::string& v, int examplePort, std::string& host, int& port) {
    const std::string p = std::to_string(examplePort);
    const std::string wanted =
        " is not an address to listen on: write 127.0.0.1:" + p + ", 0.0.0.0:" + p + " or [::1]:" + p;
    std::string hostText;
    std::string portText;
    if (!v.empty() && v.front() == '[') {
        // For "[::1]:502" close is 4, so the host is "::1" and the port text "502".
        const size_t close = v.find("]:");
        if (close == std::string::npos)
            return Shown(v) + wanted;
        hostText = v.substr(1, close - 1);
        portText = v.substr(close + 2);
        if (hostText.find(':') == std::string::npos)
            return Shown(v) + wanted;
    } else {
        // Splitting at the last colon leaves "::1" as the host of an unbracketed "::1:502"; the
        // colon still in it brings the hint about brackets.
        const size_t colon = v.rfind(':');
        if (colon == std::string::npos)
            return Shown(v) + wanted;
        hostText = v.substr(0, colon);
        portText = v.substr(colon + 1);
        if (hostText.find(':') != std::string::npos)
            return Shown(v) + ": write an IPv6 address in brackets, such as [::1]:" + p;
    }
    if (!ParseAddress(hostText))
        return Shown(v) + wanted;
    const auto n = Whole(portText);
    // Whole takes digits only, so a sign never gets this far and the upper bound is the one left
    // to check.
    if (!n || *n > 65535)
        return Shown(v) + ": the port must be 0 to 65535 (0: any free port)";
    host = hostText;
    port = static_cast<int>(*n);
    return {};
}

const std::vector<std::pair<std::string, TcpKey>>& TcpKeys() {
    // Built once, at the first call, so the reference handed out stays good for later callers.
    static const std::vector<std::pair<std::string, TcpKey>> keys = [] {
        auto all = ServerKeys<ModbusTcpConfig>();
        all.emplace_back("writes", Writes);
        // 0 is allowed and means that no read is answered from a poll; the upper end is one hour.
        all.emplace_back("cache_ms",
                         [](ModbusTcpConfig& m, const std::string& v) { return WholeIn(v, 0, 3600000, m.cacheMs); });
        return all;
    }();
    return keys;
}

}  // namespace gateway::configkeys
