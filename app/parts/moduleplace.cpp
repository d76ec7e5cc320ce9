/*
 * Holds the module's line, the scan flag and the station, and raises Changed only after the new
 * value is stored, so that a listener reads the new state.
 */
#include "app/parts/moduleplace.h"

#include "module/numbers.h"

void ModulePlace::SetLine(const Line& line) {
    // Every port of 0 or less becomes the default Line, so closing twice raises Changed once.
    const Line now = line.port > 0 ? line : Line{};
    if (now == line_)
        return;
    line_ = now;
    Changed.Raise();
}

void ModulePlace::SetLent(bool lent) {
    if (lent == lent_)
        return;
    lent_ = lent;
    Changed.Raise();
}

void ModulePlace::SetStationText(const std::string& text) {
    if (text == stationText_)
        return;
    stationText_ = text;
    // The address box's own rule: the token its requests would carry.
    const auto token = numbers::StationToken(text);
    // The token is read as hexadecimal: "1F" is station 31.
    station_ = token ? std::optional<uint8_t>(static_cast<uint8_t>(std::stoul(*token, nullptr, 16))) : std::nullopt;
    Changed.Raise();
}

std::string ModulePlace::PortName() const { return Open() ? "COM" + std::to_string(line_.port) : std::string(); }
