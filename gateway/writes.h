// Settings written through the broker: a message on PREFIX/STATION/set/KEY
// (KEY a setting key such as "offset_ch3"), checked against what the
// configuration allows before anything goes on the line, and the result
// published on PREFIX/STATION/result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "gateway/config.h"
#include "gateway/messages.h"

namespace gateway {

struct SetTopic {
    std::string station;
    std::string key;
};

// What the gateway subscribes to for writes.
std::string SetSubscription(const MqttConfig& mqtt);
// The station and key of a set topic; nothing for any other topic.
std::optional<SetTopic> ParseSetTopic(const MqttConfig& mqtt, const std::string& topic);

// A set's payload is a short value: anything longer is refused unread, and
// never repeated in the result.
constexpr size_t kSetPayloadLimit = 256;

struct WriteAsk {
    int setting = 0;  // index into model::Settings()
    uint16_t value = 0;
    std::string shown;  // the value as JSON text, as the module will hold it ("0.2" for an asked 0.16)
    std::string id;     // the caller's id as JSON text, for the result; empty: none
};

// A set's payload is the value alone, or {"value": V, "id": ID}: the id comes
// back in every result of that set, refused ones included, so that a caller
// with several sets out can tell their results apart. ID is a string of 1
// to kSetIdLimit characters without control characters, or a whole number
// (echoed as the same number); no other key is taken, so a misspelt one is
// told rather than ignored. An object with neither key is a value itself (a
// sensor type as a profile keeps it).
constexpr size_t kSetIdLimit = 64;

struct SetPayload {
    std::string value;    // the value's text, as CheckWrite takes it
    std::string id;       // as JSON text ("\"abc\"", "42"); empty: none, or none usable
    std::string refusal;  // not empty: the payload is refused for this reason
};
SetPayload ParseSetPayload(const std::string& payload);

// The write a message asks for, or nothing with the reason in why: writes
// not allowed, the setting not listed as writable for the station's bus, an
// unknown key, a value the module cannot hold, or one the command line
// writes only when forced (outside the range this tool writes, a line it
// could not open), a station address another station of the bus has, or a
// payload past kSetPayloadLimit. The payload is a JSON
// value as a profile keeps it (1.5, "on", 19200, "even") or the same text
// bare.
std::optional<WriteAsk> CheckWrite(const MqttConfig& mqtt, const BusConfig& bus, const StationConfig& station,
                                   const std::string& key, const std::string& payload, std::string& why);

// The same rule for a front end that asks by register value rather than by
// key and payload (Modbus TCP): the setting (an index into
// model::Settings()) writable for the bus, and raw a value the gateway
// writes, as CheckWrite has it once the value is read. [mqtt] allow_writes
// is the broker's own switch and not looked at here.
enum class SettingCheck {
    Allowed,
    NotWritable,  // not in the bus's writable keys
    Refused,      // a value the gateway does not write
};
SettingCheck CheckSettingWrite(const BusConfig& bus, const StationConfig& station, int setting, uint16_t raw,
                               std::string& why);

enum class WriteOutcome {
    Written,   // taken and read back the same
    Refused,   // by the gateway, before anything was sent
    NotTaken,  // the module answered with an exception
    Unknown,   // no answer to the write or its read-back: it may or may not have been made
    Mismatch,  // read back as another value
    Busy,      // the station has as many sets waiting as it may; nothing was sent
    Offline,   // the station is not answering; nothing was sent
};

// Not retained: a result belongs to the one who asked. A payload past the
// limit is left out (the value is null). id (JSON text) is the set's own, as
// ParseSetPayload read it.
Message ResultMessage(const MqttConfig& mqtt, const StationConfig& station, int64_t timeMs, const std::string& key,
                      const std::string& payload, WriteOutcome outcome, const std::string& detail,
                      const std::string& id = "");

}  // namespace gateway
