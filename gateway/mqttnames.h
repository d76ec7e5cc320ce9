// What the broker is given as a name: topics and their levels, the client
// id, the user name. Each check gives "" or what is wrong, for a message,
// and takes what MQTT 3.1.1 and 5 and the common brokers (mosquitto, EMQX,
// HiveMQ) take: UTF-8 without overlong forms or surrogates, and none of
// U+0000, the control characters (C0, DEL, C1) or the Unicode
// noncharacters, which mosquitto refuses as a client id or a topic. A name
// may not hold the bidirectional controls or the zero-width characters
// either: they make one name look like another, in a broker's log, a
// dashboard or an ACL file. Configuration keys, station names and set ids all
// come through here, so that --check-config, the start and the set side
// agree on what a name is.
#pragma once

#include <cstddef>
#include <string>

namespace gateway::mqttnames {

// MQTT's own bound on a topic, the bytes of its length prefix.
constexpr size_t kTopicLimitBytes = 65535;

// Text the broker gets in any field: UTF-8 without control characters or
// noncharacters, at most limit bytes.
std::string CheckText(const std::string& text, size_t limit);

// Text a person reads as a name: CheckText, and no bidirectional control
// or zero-width character.
std::string CheckName(const std::string& text, size_t limit);

// Only the bidirectional and zero-width rule, for text already known to
// be UTF-8 (a string out of a JSON parser).
std::string CheckLookalike(const std::string& text);

// One level of a topic the gateway publishes to (a station's name, later a
// Sparkplug group, node or device id): a name, not empty, without '/' and
// without the wildcards '+' and '#', which MQTT allows in subscriptions only.
std::string CheckTopicLevel(const std::string& level, size_t limit);

// The levels the gateway puts its own under (prefix, discovery_prefix):
// each level as above, none empty, and no '$' at the start, which brokers
// keep for their own topics ($SYS) and refuse to clients.
std::string CheckTopicPrefix(const std::string& prefix, size_t limit);

// A client id: not empty, a name, at most limit bytes.
std::string CheckClientId(const std::string& id, size_t limit);

// A user name: a name, at most limit bytes.
std::string CheckUserName(const std::string& name, size_t limit);

}  // namespace gateway::mqttnames
