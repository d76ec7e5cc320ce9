/*
 * Turns the rows a module holds for its line into settings a port can be opened with, and writes
 * such settings as text. LineOf checks baud rate, stop bits and parity in that order and gives up
 * at the first it cannot use, with the reason in why.
 */
#include "commission/settings.h"

#include <cstdlib>

#include "module/lists.h"
#include "serial/global.h"
#include "serial/speeds.h"

namespace commission {

std::optional<LineSettings> LineOf(const Values& values, std::string& why) {
    // Looks a setting up by kind; one without a value counts as 0, which is why all line settings
    // must be present.
    const auto value = [&](Kind kind) {
        for (size_t i = 0; i < Settings().size(); ++i) {
            if (Settings()[i].kind == kind)
                return model::Meaning(Settings()[i], values[i].value_or(0));
        }
        return uint16_t{0};
    };
    LineSettings line;
    const uint16_t baudRow = value(Kind::BaudRate);
    // A row past the end of the table gives 0, and the refusal then names the row instead of a
    // rate.
    line.baud = baudRow < lists::kBaudRates.size() ? std::atol(lists::kBaudRates[baudRow].c_str()) : 0;
    if (Global::BaudToCode(static_cast<int32_t>(line.baud)) < 0 || !speeds::SpeedOf(line.baud)) {
        why = "this tool cannot open a line at " +
              (line.baud ? std::to_string(line.baud) + " baud" : "baud-rate row " + std::to_string(baudRow));
        return std::nullopt;
    }
    const uint16_t stopRow = value(Kind::StopBits);
    if (stopRow != 0 && stopRow != 2) {
        why = "this tool cannot open a line with " +
              (stopRow < lists::kStopBitsWords.size() ? lists::kStopBitsWords[stopRow] : "unknown") + " stop bits";
        return std::nullopt;
    }
    // Only rows 0 and 2 get here: row 2 becomes index 1, row 0 stays 0.
    line.stopIndex = stopRow == 2 ? 1 : 0;
    const uint16_t parityRow = value(Kind::Parity);
    if (parityRow > 2) {
        why = "the module holds an unknown parity row " + std::to_string(parityRow);
        return std::nullopt;
    }
    line.parityIndex = parityRow;
    // Only the low byte counts: 0x0101 gives station 1.
    line.station = value(Kind::Station) & 0xFF;
    return line;
}

std::string LineText(long baud, int parityIndex, int stopIndex) {
    static const char parity[] = {'N', 'O', 'E'};
    // Baud 9600, parity 2 and stop index 1 give "9600 8E2"; parityIndex must not be negative.
    return std::to_string(baud) + " 8" + parity[parityIndex % 3] + (stopIndex == 1 ? "2" : "1");
}

std::string Describe(const LineSettings& line) {
    return LineText(line.baud, line.parityIndex, line.stopIndex) + ", station " + std::to_string(line.station);
}

}  // namespace commission
