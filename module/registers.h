// The module's holding registers as the tool reads and writes them. Every
// register address of the program comes from here; what each holds and how
// it is written is the model's (module/model.h).
#pragma once

#include <cstdint>

namespace reg {

constexpr uint16_t kProbeBlock = 0x0000;  // five registers read by the detection probe
constexpr uint16_t kProbeCount = 5;
constexpr uint16_t kStationAddress = 0x001E;
constexpr uint16_t kBaudRate = 0x001F;
constexpr uint16_t kModuleTemperature = 0x0020;
constexpr uint16_t kHardwareId = 0x0021;
constexpr uint16_t kStopBits = 0x0022;
constexpr uint16_t kParity = 0x0023;
constexpr uint16_t kRestart = 0x0025;
constexpr uint16_t kBacklight = 0x0027;
constexpr uint16_t kTemperature1 = 0x0028;  // channel n+1 at +n
constexpr uint16_t kSensorType = 0x00DC;
constexpr uint16_t kCommReset = 0x0109;
constexpr uint16_t kChannelEnable1 = 0x0258;  // channel n+1 at +n
constexpr uint16_t kOffset1 = 0x02F8;         // channel n+1 at +n

constexpr int kChannels = 8;

// Written to kRestart to restart the module, and to kCommReset to put its
// line back to 9600 baud 8N1, station 1 (only within 2 s of power-up; the
// module echoes the code when it did so). The settings file may name others
// (detect/devicecodes.h); these are used where it names none.
constexpr uint16_t kRestartCode = 0x5AA5;
constexpr uint16_t kResetCode = 0xA55A;

// Temperatures carry this value when the sensor is broken or missing.
constexpr int16_t kSensorError = -2048;
constexpr bool IsSensorError(uint16_t raw) { return static_cast<int16_t>(raw) == kSensorError; }

}  // namespace reg
