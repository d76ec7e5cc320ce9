// The settings a profile carries and commissioning compares, writes and
// reads back: one register each, in the order they are written. Channel
// settings come first and the line settings last, so that a module whose
// line is about to change has everything else already.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <QJsonValue>

#include "module/registers.h"

namespace commission {

enum class Kind { SensorType, Enable, Offset, Backlight, Parity, StopBits, BaudRate, Station };

struct Setting {
    std::string key;   // in profiles, records and messages: "offset_ch3"
    std::string name;  // for people: "offset CH3"
    uint16_t address;
    Kind kind;
    int channel;  // 1..8 for a channel setting, 0 otherwise
    bool line;    // takes effect only when the module restarts
};

constexpr int kSettingCount = 1 + 2 * reg::kChannels + 5;

// Every setting in the order of writing.
const std::array<Setting, kSettingCount>& Settings();
// The index of a key, or -1.
int IndexOfKey(const std::string& key);

// Register values by setting; a setting left out is empty.
using Values = std::array<std::optional<uint16_t>, kSettingCount>;

// A value for people ("-1.5", "on", "19200", "even", "1.5", "K型热电偶
// (16)"): modelRow names sensor types, -1 when no model is known.
std::string Text(const Setting& setting, uint16_t value, int modelRow);

// A value as a profile keeps it: degrees, "on"/"off", the rate, "none"/
// "odd"/"even", 1/1.5/2, the station, the sensor-type code.
QJsonValue ToJson(const Setting& setting, uint16_t value);
// The register value a profile's JSON value stands for; nothing, with the
// reason, when it is not one the module can hold.
std::optional<uint16_t> FromJson(const Setting& setting, const QJsonValue& json, std::string& why);

// The line a module answers at after a restart, as its registers say.
struct LineSettings {
    long baud = 9600;
    int parityIndex = 0;  // 0 none, 1 odd, 2 even
    int stopIndex = 0;    // 0 one stop bit, 1 two
    int station = 1;
};
// The line a module will answer at once restarted with values (all line
// settings present); nothing, with the reason, when this tool cannot open
// such a line (43000 or 56000 baud, 1.5 stop bits).
std::optional<LineSettings> LineOf(const Values& values, std::string& why);
// "9600 8N1": the line as technicians write it.
std::string LineText(long baud, int parityIndex, int stopIndex);
// "9600 8N1, station 1".
std::string Describe(const LineSettings& line);

}  // namespace commission
