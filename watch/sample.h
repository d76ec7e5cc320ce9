// One reading of a module as the watch keeps it: the eight channel
// temperatures and the module temperature in the module's own tenths of a
// degree, with the wall-clock time it was taken. Values that did not come are
// kept as markers, never as numbers, so nothing downstream mistakes them for
// a temperature.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/request.h"
#include "module/registers.h"

namespace watch {

constexpr int kChannels = reg::kChannels;
constexpr int kModuleChannel = kChannels;  // index of the module temperature
constexpr int kValues = kChannels + 1;

// The module's sensor fault, as it sends it.
constexpr int16_t kSensorError = reg::kSensorError;
// No answer brought the value. Far below anything the module can measure.
constexpr int16_t kMissed = INT16_MIN;

constexpr bool IsValue(int16_t tenths) { return tenths != kSensorError && tenths != kMissed; }

struct Sample {
    int64_t timeMs = 0;                   // milliseconds since the epoch (UTC)
    std::array<int16_t, kValues> tenths;  // the eight channels, then the module temperature

    Sample() { tenths.fill(kMissed); }
    int16_t Channel(int index) const { return tenths[static_cast<size_t>(index)]; }
};

// Milliseconds since the epoch; a seam so tests choose the time.
using WallClock = std::function<int64_t()>;
int64_t SystemWallClockMs();

// The two reads one sample takes: the eight temperatures in one block, then
// the module temperature.
engine::Request TemperaturesRead(uint8_t station);
engine::Request ModuleTemperatureRead(uint8_t station);

// A sample from the registers the two reads brought; a read that failed
// (nothing given) leaves its values missed.
Sample FromRegisters(int64_t timeMs, const std::vector<uint16_t>* temperatures, const std::vector<uint16_t>* module);

}  // namespace watch
