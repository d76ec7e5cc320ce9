// Request texts of the module's register map: hex command texts (station
// token first, no CRC) for reading and writing holding registers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace requests {

std::string ReadText(const std::string& token, uint16_t address, uint16_t count);
// valueBytes: "HH LL".
std::string WriteSingleText(const std::string& token, uint16_t address, const std::string& valueBytes);
// Function 0x10 over consecutive registers from address, one "HH LL" each.
std::string WriteBlockText(const std::string& token, uint16_t address, const std::vector<std::string>& valueBytes);

}  // namespace requests
