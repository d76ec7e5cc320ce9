/*
 * Joins a station token, a function code and register fields into space-separated hex text, the
 * form rtu::FrameRequest parses and closes with a CRC.
 */
#include "module/requests.h"

#include "rtu/codec.h"

namespace requests {

std::string ReadText(const std::string& token, uint16_t address, uint16_t count) {
    return token + " 03 " + rtu::Hex16(address) + " " + rtu::Hex16(count);
}

std::string WriteSingleText(const std::string& token, uint16_t address, const std::string& valueBytes) {
    return token + " 06 " + rtu::Hex16(address) + " " + valueBytes;
}

std::string WriteBlockText(const std::string& token, uint16_t address, const std::vector<std::string>& valueBytes) {
    const auto count = static_cast<uint16_t>(valueBytes.size());
    // The byte count is a single byte, so a block holds at most 127 registers; three give "00 03
    // 06".
    std::string text = token + " 10 " + rtu::Hex16(address) + " " + rtu::Hex16(count) + " " + rtu::HexByte(count * 2);
    for (const auto& v : valueBytes)
        text += " " + v;
    return text;
}

}  // namespace requests
