#include <string>

#include "gateway/configkeys.h"
#include "gateway/mqttnames.h"

namespace gateway::configkeys {

using namespace configtext;

namespace {

constexpr size_t kUserNameLimit = 1024;
// A prefix is one part of every topic, next to a station name (64 bytes at
// most) and a few fixed levels: this keeps every topic far under MQTT's
// 65535 bytes. The longest is a discovery topic: the discovery prefix,
// "/sensor/", the prefix and the station's name as one level, then
// "/module/config".
constexpr size_t kPrefixLimit = 1024;
static_assert(2 * kPrefixLimit + 2 * kNameLimit + 64 < mqttnames::kTopicLimitBytes,
              "a topic the gateway makes fits MQTT");

std::string Take(const std::string& problem, const std::string& text, std::string& out) {
    if (!problem.empty())
        return problem;
    out = text;
    return {};
}

// Only an empty path is refused; whether the file exists is not looked at here.
std::string FilePath(const std::string& text, std::string& out) { return NonEmpty(text, out, "a file path"); }

}  // namespace

const std::vector<std::pair<std::string, MqttKey>>& MqttKeys() {
    static const std::vector<std::pair<std::string, MqttKey>> keys = {
        {"host",
         [](MqttConfig& m, const std::string& v) { return NonEmpty(v, m.host, "the broker's host name or address"); }},
        {"port", [](MqttConfig& m, const std::string& v) { return WholeIn(v, 1, 65535, m.port); }},
        {"client_id",
         [](MqttConfig& m, const std::string& v) {
             return Take(mqttnames::CheckClientId(v, kClientIdLimitBytes), v, m.clientId);
         }},
        {"username",
         [](MqttConfig& m, const std::string& v) {
             return Take(mqttnames::CheckUserName(v, kUserNameLimit), v, m.username);
         }},
        {"password_file", [](MqttConfig& m, const std::string& v) { return FilePath(v, m.passwordFile); }},
        {"ca_file", [](MqttConfig& m, const std::string& v) { return FilePath(v, m.caFile); }},
        {"cert_file", [](MqttConfig& m, const std::string& v) { return FilePath(v, m.certFile); }},
        {"key_file", [](MqttConfig& m, const std::string& v) { return FilePath(v, m.keyFile); }},
        {"tls_insecure", [](MqttConfig& m, const std::string& v) { return Boolean(v, m.tlsInsecure); }},
        {"prefix",
         [](MqttConfig& m, const std::string& v) {
             return Take(mqttnames::CheckTopicPrefix(v, kPrefixLimit), v, m.prefix);
         }},
        {"discovery", [](MqttConfig& m, const std::string& v) { return Boolean(v, m.discovery); }},
        {"discovery_prefix",
         [](MqttConfig& m, const std::string& v) {
             return Take(mqttnames::CheckTopicPrefix(v, kPrefixLimit), v, m.discoveryPrefix);
         }},
        {"allow_writes", [](MqttConfig& m, const std::string& v) { return Boolean(v, m.allowWrites); }},
        {"stats_interval", [](MqttConfig& m, const std::string& v) { return WholeIn(v, 1, 86400, m.statsIntervalS); }},
    };
    return keys;
}

}  // namespace gateway::configkeys
