// The window's request buttons: which register each read button asks for,
// the code under which its answer is decoded and the controls it fills; the
// list writes and the offset rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace buttons {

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

// The channel a value box shows, 1 to 8: a temperature or an offset box;
// 0 for any other box.
int ChannelOfBox(const std::string& box);

// The rows behind a list control of the window; nullptr for other names.
const std::vector<std::string>* RowsOf(const std::string& control);

}  // namespace buttons
