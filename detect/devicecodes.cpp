/*
 * Reads the two codes from the settings store and turns them into numbers and back into text.
 * Restart and Reset differ only in key and fallback; both go through Read, which leaves the
 * parsing to ParseCode.
 */
#include "detect/devicecodes.h"

#include <charconv>
#include <cstdio>

#include "module/numbers.h"
#include "module/registers.h"

namespace devicecodes {

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    // For two blanks, "23205" and a blank, first is 2 and the last digit is at 6, so 5 characters
    // are kept.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<uint16_t> ParseHex(const std::string& digits) {
    uint16_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    // The whole text must be used up: "5AG5" stops at the G and is refused, and "12345" overflows
    // 16 bits.
    if (digits.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

Code Read(SettingsStore& settings, const char* key, uint16_t fallback) {
    Code code{key, fallback, fallback, ""};
    const std::string text = settings.GetSetting(kSection, key, "");
    if (Trimmed(text).empty())
        return code;
    // A refused text leaves the fallback in value and is kept untrimmed in rejected.
    if (const auto value = ParseCode(text))
        code.value = *value;
    else
        code.rejected = text;
    return code;
}

}  // namespace

std::optional<uint16_t> ParseCode(const std::string& text) {
    const std::string t = Trimmed(text);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        return ParseHex(t.substr(2));
    const auto n = numbers::ParseWhole(t, 0, 0xFFFF);
    return n ? std::optional<uint16_t>(static_cast<uint16_t>(*n)) : std::nullopt;
}

std::string HexText(uint16_t code) {
    // "0x", four digits and the closing zero take 7 bytes.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
    return text;
}

Code Restart(SettingsStore& settings) { return Read(settings, kRestartKey, reg::kRestartCode); }

Code Reset(SettingsStore& settings) { return Read(settings, kResetKey, reg::kResetCode); }

}  // namespace devicecodes
