/*
 * Turns the text of each broker setting into its field of MqttConfig, through a table that pairs a
 * key's name with a function. Each function checks the value first and writes the field only when
 * the check passes, so a refused value leaves the field as it was. The caller learns the outcome
 * from the returned text alone, empty for a value that was taken.
 */
#include <string>

#include "gateway/configkeys.h"

namespace gateway::configkeys {

using namespace configtext;

namespace {

// In bytes, not characters: 600 two-byte characters make 1200 bytes and are refused.
constexpr size_t kUserNameLimit = 1024;
// A prefix is one part of every topic, next to a station name (64 bytes at
// most) and a few fixed levels: this keeps every topic far under MQTT's
// 65535 bytes.
constexpr size_t kPrefixLimit = 1024;

// An empty text passes, since MqttString finds nothing wrong with it; a key that needs a value
// must check that itself.
std::string Mqtt(const std::string& text, size_t limit, std::string& out) {
    const std::string problem = MqttString(text, limit);
    if (!problem.empty())
        return problem;
    out = text;
    return {};
}

// Only an empty path is refused; whether the file exists is not looked at here.
std::string FilePath(const std::string& text, std::string& out) { return NonEmpty(text, out, "a file path"); }

// Topic levels the gateway puts its own levels under: no wildcards, no
// empty level.
std::string TopicLevels(const std::string& text, std::string& out) {
    const std::string problem = MqttString(text, kPrefixLimit);
    if (!problem.empty())
        return problem;
    // The explicit length 3 keeps the NUL in the set, which a plain literal would end at. The test
    // for empty must stay ahead of front() and back(), which are undefined on an empty string.
    if (text.empty() || text.find_first_of(std::string("+#\0", 3)) != std::string::npos || text.front() == '/' ||
        text.back() == '/' || text.find("//") != std::string::npos)
        return Shown(text) +
               " is not a topic: use levels like plant/trm4820, without +, #, empty levels or a leading or trailing /";
    out = text;
    return {};
}

}  // namespace

// Built at the first call and kept until the program ends, so pointers that Find gives into it
// stay valid.
const std::vector<std::pair<std::string, MqttKey>>& MqttKeys() {
    static const std::vector<std::pair<std::string, MqttKey>> keys = {
        {"host",
         [](MqttConfig& m, const std::string& v) { return NonEmpty(v, m.host, "the broker's host name or address"); }},
        {"port", [](MqttConfig& m, const std::string& v) { return WholeIn(v, 1, 65535, m.port); }},
        {"client_id",
         [](MqttConfig& m, const std::string& v) {
             // Mqtt would take an empty id, so it is refused here; an empty username is let
             // through.
             return v.empty() ? std::string("wanted a client id") : Mqtt(v, kClientIdLimitBytes, m.clientId);
         }},
        {"username", [](MqttConfig& m, const std::string& v) { return Mqtt(v, kUserNameLimit, m.username); }},
        {"password_file", [](MqttConfig& m, const std::string& v) { return FilePath(v, m.passwordFile); }},
        {"ca_file", [](MqttConfig& m, const std::string& v) { return FilePath(v, m.caFile); }},
        {"cert_file", [](MqttConfig& m, const std::string& v) { return FilePath(v, m.certFile); }},
        {"key_file", [](MqttConfig& m, const std::string& v) { return FilePath(v, m.keyFile); }},
        {"tls_insecure", [](MqttConfig& m, const std::string& v) { return Boolean(v, m.tlsInsecure); }},
        {"prefix", [](MqttConfig& m, const std::string& v) { return TopicLevels(v, m.prefix); }},
        {"discovery", [](MqttConfig& m, const std::string& v) { return Boolean(v, m.discovery); }},
        {"discovery_prefix", [](MqttConfig& m, const std::string& v) { return TopicLevels(v, m.discoveryPrefix); }},
        {"allow_writes", [](MqttConfig& m, const std::string& v) { return Boolean(v, m.allowWrites); }},
        {"stats_interval", [](MqttConfig& m, const std::string& v) { return WholeIn(v, 1, 86400, m.statsIntervalS); }},
    };
    return keys;
}

}  // namespace gateway::configkeys
