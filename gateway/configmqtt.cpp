#include <string>

#include "gateway/configkeys.h"

namespace gateway::configkeys {

using namespace configtext;

namespace {

// Topic levels the gateway puts its own levels under: no wildcards, no
// empty level.
std::string TopicLevels(const std::string& text, std::string& out) {
    if (text.empty() || text.find_first_of(std::string("+#\0", 3)) != std::string::npos || text.front() == '/' ||
        text.back() == '/' || text.find("//") != std::string::npos)
        return Shown(text) +
               " is not a topic: use levels like plant/trm4820, without +, #, empty levels or a leading or trailing /";
    out = text;
    return {};
}

}  // namespace

const std::vector<std::pair<std::string, MqttKey>>& MqttKeys() {
    static const std::vector<std::pair<std::string, MqttKey>> keys = {
        {"host",
         [](MqttConfig& m, const std::string& v) { return NonEmpty(v, m.host, "the broker's host name or address"); }},
        {"port", [](MqttConfig& m, const std::string& v) { return WholeIn(v, 1, 65535, m.port); }},
        {"client_id", [](MqttConfig& m, const std::string& v) { return NonEmpty(v, m.clientId, "a client id"); }},
        {"username",
         [](MqttConfig& m, const std::string& v) {
             m.username = v;
             return std::string();
         }},
        {"password_file",
         [](MqttConfig& m, const std::string& v) { return NonEmpty(v, m.passwordFile, "a file path"); }},
        {"ca_file", [](MqttConfig& m, const std::string& v) { return NonEmpty(v, m.caFile, "a file path"); }},
        {"prefix", [](MqttConfig& m, const std::string& v) { return TopicLevels(v, m.prefix); }},
        {"discovery", [](MqttConfig& m, const std::string& v) { return Boolean(v, m.discovery); }},
        {"discovery_prefix", [](MqttConfig& m, const std::string& v) { return TopicLevels(v, m.discoveryPrefix); }},
        {"allow_writes", [](MqttConfig& m, const std::string& v) { return Boolean(v, m.allowWrites); }},
        {"stats_interval", [](MqttConfig& m, const std::string& v) { return WholeIn(v, 1, 86400, m.statsIntervalS); }},
    };
    return keys;
}

}  // namespace gateway::configkeys
