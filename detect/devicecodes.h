// The codes the restart and the line reset write to the module, as the
// settings file names them (section "Device", keys "RestartCode" and
// "ResetCode", hex as "0x5AA5" or decimal), with the register map's codes
// where it names none or names something that is not a 16-bit number.
//
// Both front ends read them here: this is the lowest folder they share that
// may use the settings store as well as the register map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/seams.h"

namespace devicecodes {

constexpr char kSection[] = "Device";
constexpr char kRestartKey[] = "RestartCode";
constexpr char kResetKey[] = "ResetCode";

struct Code {
    const char* key;       // kRestartKey or kResetKey
    uint16_t value;        // what goes on the wire
    uint16_t fallback;     // the register map's code
    std::string rejected;  // the settings text when it was refused; empty when it was taken or absent
};

Code Restart(SettingsStore& settings);
Code Reset(SettingsStore& settings);

// "0x5AA5" or "23205", blanks around allowed; nothing for anything else,
// a negative number or one past 0xFFFF included.
std::optional<uint16_t> ParseCode(const std::string& text);

// A code as the settings file writes it: "0x5AA5".
std::string HexText(uint16_t code);

}  // namespace devicecodes
