// The requests the window sends, as hex command texts (station token first,
// no CRC), and the table of read buttons with the code under which each
// answer is decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace requests {

// How an answer's register value is shown.
enum class Shown { Temperature, Offset, Number, ListRow, SensorType };

struct Read {
    std::string button;
    int32_t code;  // PendingCmd while the answer is awaited
    uint16_t address;
    uint16_t count;
    Shown shown;
    std::vector<std::string> targets;  // one control per register
    bool blanks;                       // cleared before sending
};

// Every read button but the channel-enable read, whose register follows the
// chosen channel (ChannelEnableRead).
const std::vector<Read>& Reads();
const Read* ReadByButton(const std::string& button);
// Includes the channel-enable read (code 21, target CH_EN).
const Read* ReadByCode(int32_t code);

constexpr int32_t kChannelEnableCode = 21;
constexpr int32_t kCommResetCode = 7;
const Read& ChannelEnableRead();

// "HH LL" of a 16-bit value.
std::string Hex16(uint16_t value);

std::string ReadText(const std::string& token, uint16_t address, uint16_t count);
// valueBytes: "HH LL".
std::string WriteSingleText(const std::string& token, uint16_t address, const std::string& valueBytes);
// Function 0x10 over consecutive registers from address, one "HH LL" each.
std::string WriteBlockText(const std::string& token, uint16_t address, const std::vector<std::string>& valueBytes);

// The list writes: button, list control, register.
struct ListWrite {
    std::string button;
    std::string list;
    uint16_t address;
};
const std::vector<ListWrite>& ListWrites();

// The offset rows: box, its set button, its read button; channel = index.
struct OffsetRow {
    std::string box;
    std::string setButton;
    std::string readButton;
};
const std::vector<OffsetRow>& OffsetRows();

// The channel temperature read buttons, channel = index.
const std::vector<std::string>& TemperatureButtons();

}  // namespace requests
