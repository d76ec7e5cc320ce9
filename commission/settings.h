// The settings commissioning compares, writes and reads back are the
// module model's; this adds what it takes to reach a module after its line
// settings change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "module/model.h"

namespace commission {

using model::IndexOfKey;
using model::Kind;
using model::kSettingCount;
using model::Setting;
using model::Settings;
using model::Values;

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
