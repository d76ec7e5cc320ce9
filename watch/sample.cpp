/*
 * Builds the two register reads behind a sample and folds their replies into one Sample, which
 * starts out all missed, so only values that arrived replace the markers.
 */
#include "watch/sample.h"

#include "base/clock.h"

namespace watch {

int64_t SystemWallClockMs() { return SystemClock().WallClockMs(); }

engine::Request TemperaturesRead(uint8_t station) {
    return engine::Request::Read(station, reg::kTemperature1, kChannels);
}

engine::Request ModuleTemperatureRead(uint8_t station) {
    return engine::Request::Read(station, reg::kModuleTemperature, 1);
}

Sample FromRegisters(int64_t timeMs, const std::vector<uint16_t>* temperatures, const std::vector<uint16_t>* module) {
    Sample s;
    s.timeMs = timeMs;
    if (temperatures) {
        // A short reply leaves the remaining channels missed; the cast restores the sign, so
        // 0xFFF6 becomes -10, one degree below zero.
        for (size_t i = 0; i < kChannels && i < temperatures->size(); ++i)
            s.tenths[i] = static_cast<int16_t>((*temperatures)[i]);
    }
    // front() on an empty vector is undefined, hence the second check.
    if (module && !module->empty())
        s.tenths[kModuleChannel] = static_cast<int16_t>(module->front());
    return s;
}

}  // namespace watch
