// The module as the tool knows it: every setting and reading, with its
// register, its encoding both ways, the range this tool writes, its key and
// value form in JSON and profiles, and the text it shows to people. The
// command line, commissioning, the gateway, the simulator and the
// commissioning window read this table; the main window's buttons keep their
// own table of control names and codes over the same registers.
#pragma once

#include <QJsonValue>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "module/registers.h"

namespace model {

enum class Kind {
    // Settings, in the order of writing.
    SensorType,
    Enable,
    Offset,
    Backlight,
    Parity,
    StopBits,
    BaudRate,
    Station,
    // Readings.
    Temperature,
    ModuleTemperature,
    HardwareId,
};

struct Setting {
    std::string key;   // in JSON, profiles, records and messages: "offset_ch3"
    std::string name;  // for people: "offset CH3"
    uint16_t address;
    Kind kind;
    int channel;    // 1..8 for a channel's setting or reading, 0 otherwise
    bool line;      // takes effect only when the module restarts
    bool writable;  // a setting; a reading otherwise
};

constexpr int kSettingCount = 1 + 2 * reg::kChannels + 5;

// Every setting in the order of writing: channel settings first and the line
// settings last, so that a module whose line is about to change has
// everything else already.
const std::array<Setting, kSettingCount>& Settings();
// The eight temperatures, the module temperature and the hardware ID.
const std::vector<Setting>& Readings();

// The index of a setting's key in Settings(), or -1.
int IndexOfKey(const std::string& key);
// The setting or reading at a register; nullptr for any other register (the
// probe block, the restart and reset codes).
const Setting* AtAddress(uint16_t address);
// A setting or reading by key; nullptr when none has it.
const Setting* Find(const std::string& key);
// The setting of a kind and channel (0 for one that is not per channel).
const Setting& SettingOf(Kind kind, int channel = 0);

// Register values by setting; a setting left out is empty.
using Values = std::array<std::optional<uint16_t>, kSettingCount>;

// The JSON key of a per-channel kind kept as a list of eight
// ("channel_enables", "offsets", "temperatures"); nullptr for other kinds.
const char* ListKey(Kind kind);

// What the module makes of a register value: the low byte for a row of a
// list and for a sensor type (the high byte is not looked at), the whole
// value otherwise. Two values with the same meaning compare equal here.
uint16_t Meaning(const Setting& setting, uint16_t raw);

// A reading the module sent as its sensor fault, in Text and ToJson: one
// word, so that it stays one value in a "CH5=sensor_error" list and a
// script tells it from a missed answer (null in JSON, nothing in Text).
inline constexpr char kSensorErrorWord[] = "sensor_error";

// A value for people, in English: "23.5", "sensor_error", "-1.5", "on",
// "19200", "even", "1.5", "type J thermocouple (code 17)", "row 7".
// modelRow names sensor types, -1 when no model is known.
std::string Text(const Setting& setting, uint16_t raw, int modelRow);

// A value as JSON and profiles keep it: degrees ("sensor_error" for a
// reading that is the module's sensor fault), "on"/"off", the rate,
// "none"/"odd"/"even", 1/1.5/2, the station, {"code", "name"} for the
// sensor type, with the name as the sensor list has it before translation
// ("J型热电偶"). A list row the tool has no word for is {"register": N}, so
// that nothing the module holds is lost.
QJsonValue ToJson(const Setting& setting, uint16_t raw, int modelRow);

// Why a value is refused.
enum class Refusal {
    None,
    NotAValue,     // no value of this setting is written so
    OutsideRange,  // the module can hold it, but this tool writes it only when forced
    NotHeld,       // a number the register cannot hold at all (an offset beyond 16 bits of tenths)
    NotOfModel,    // a sensor-type code the model does not have, or a name that is not the code's
};

struct Parsed {
    std::optional<uint16_t> raw;
    Refusal refusal = Refusal::None;
};

// The register value a JSON value stands for: anything ToJson writes, also
// values outside the range this tool writes. A sensor type's name, when
// given, must be its code's under a known model: the stored one or the
// English one.
Parsed FromJson(const Setting& setting, const QJsonValue& json, int modelRow);

// The register value a word from the command line stands for: "-1.5", "on",
// "19200", "even", "1.5", "7", a sensor type's name under the model (either
// of its two) or its code. Words name only values within the range this
// tool writes.
Parsed FromWord(const Setting& setting, const std::string& word, int modelRow);

// Whether the tool writes the value without being forced: an offset from
// -12.8 to 12.7, a station from 1 to 247, a row of the list, a sensor type
// of the model (when one is known).
Refusal CheckRange(const Setting& setting, uint16_t raw, int modelRow);

// Why a value is refused, in English: "this tool writes an offset from
// -12.8 to 12.7 degrees". Whatever the refusal, an offset's text names the
// range this tool writes; the register's own range only comes with it when
// the register cannot hold the number.
std::string RefusalText(const Setting& setting, Refusal refusal, int modelRow);

// The offsets this tool writes without being forced, for messages:
// "-12.8 to 12.7".
std::string OffsetRangeText();

// The stations a Modbus bus addresses one by one.
constexpr int kFirstStation = 1;
constexpr int kLastStation = 247;
// The module keeps an offset in one signed byte of tenths.
constexpr int kLowestOffsetTenths = -128;
constexpr int kHighestOffsetTenths = 127;

}  // namespace model
