/*
 * Holds the fixed tables that tie the window's buttons, lists and boxes to module registers, with
 * the lookups over them. The tables are function-local statics, built on first use and handed out
 * as const, so a pointer from a lookup stays valid while the program runs. A read can be found by
 * its button or by the code of its answer. Button names, codes and boxes of the channels are
 * matched by index, so the order of the rows matters.
 */
#include "app/main/buttons.h"

#include "module/lists.h"
#include "module/registers.h"

namespace buttons {

namespace {

std::vector<std::string> Numbered(const std::string& prefix) {
    std::vector<std::string> names;
    for (int n = 1; n <= reg::kChannels; ++n)
        names.push_back(prefix + std::to_string(n));
    return names;
}

// Runs once, while Reads() initialises its static. It may call TemperatureButtons() and
// OffsetRows(), but not ReadByButton, ReadByCode or ChannelOfBox, which would enter Reads() again
// before its table exists. Codes must differ from one another and from 21 and 7: ReadByCode
// returns the first match, and DecodeAnswer handles 7 before any lookup.
std::vector<Read> BuildReads() {
    std::vector<Read> reads;
    // The codes have a gap between channels 4 and 5, so they are listed, not computed. For n = 4
    // the entry is Command29, code 12, register kTemperature1 + 4, box CH5.
    const int32_t tempCodes[reg::kChannels] = {2, 3, 4, 5, 12, 13, 14, 15};
    for (int n = 0; n < reg::kChannels; ++n) {
        reads.push_back({TemperatureButtons()[static_cast<size_t>(n)],
                         tempCodes[n],
                         static_cast<uint16_t>(reg::kTemperature1 + n),
                         1,
                         Shown::Temperature,
                         {"CH" + std::to_string(n + 1)},
                         true});
    }
    // One request covers all channels. The targets must stand in register order, since
    // DecodeAnswer pairs value i with target i.
    reads.push_back({"Command12", 6, reg::kTemperature1, reg::kChannels, Shown::Temperature, Numbered("CH"), true});
    for (int n = 0; n < reg::kChannels; ++n) {
        const OffsetRow& row = OffsetRows()[static_cast<size_t>(n)];
        // The codes run from 31 to 38, which leaves 39 for the read of all offsets below.
        reads.push_back(
            {row.readButton, 31 + n, static_cast<uint16_t>(reg::kOffset1 + n), 1, Shown::Offset, {row.box}, true});
    }
    reads.push_back({"Command22", 39, reg::kOffset1, reg::kChannels, Shown::Offset, Numbered("just"), true});
    reads.push_back({"Command25", 8, reg::kModuleTemperature, 1, Shown::Temperature, {"NtcTemp"}, false});
    reads.push_back({"Command36", 11, reg::kHardwareId, 1, Shown::Number, {"random_ID"}, true});
    reads.push_back({"Command20", 9, reg::kStationAddress, 1, Shown::Number, {"fhGPRSaddr"}, true});
    reads.push_back({"Command7", 10, reg::kBaudRate, 1, Shown::ListRow, {"bt"}, false});
    reads.push_back({"Command65", 50, reg::kStopBits, 1, Shown::ListRow, {"usart_stop"}, true});
    reads.push_back({"Command28", 51, reg::kParity, 1, Shown::ListRow, {"usart_PS"}, true});
    reads.push_back({"Command73", 16, reg::kBacklight, 1, Shown::ListRow, {"LED_ON"}, true});
    reads.push_back({"Command27", 20, reg::kSensorType, 1, Shown::SensorType, {"Array_type_CH1"}, true});
    return reads;
}

}  // namespace

const std::vector<std::string>& TemperatureButtons() {
    static const std::vector<std::string> buttons = {"Command8",  "Command9",  "Command10", "Command11",
                                                     "Command29", "Command30", "Command31", "Command32"};
    return buttons;
}

const std::vector<OffsetRow>& OffsetRows() {
    static const std::vector<OffsetRow> rows = {
        {"just1", "Command3", "Command2"},   {"just2", "Command13", "Command14"}, {"just3", "Command15", "Command16"},
        {"just4", "Command17", "Command18"}, {"just5", "Command40", "Command41"}, {"just6", "Command39", "Command38"},
        {"just7", "Command37", "Command35"}, {"just8", "Command34", "Command33"},
    };
    return rows;
}

int ChannelOfBox(const std::string& box) {
    // "just3" matches row index 2 and gives 3; "CH3" gives 3 as the first target of Command10's
    // read. Adding 1 keeps 0 free for "no channel", which ExposeMainWindow tests as false.
    for (size_t n = 0; n < OffsetRows().size(); ++n) {
        const Read* temperature = ReadByButton(TemperatureButtons()[n]);
        if (OffsetRows()[n].box == box || (temperature && temperature->targets[0] == box))
            return static_cast<int>(n) + 1;
    }
    return 0;
}

const std::vector<Read>& Reads() {
    static const std::vector<Read> reads = BuildReads();
    return reads;
}

const Read& ChannelEnableRead() {
    static const Read read = {"Command44", kChannelEnableCode, reg::kChannelEnable1, 1, Shown::ListRow, {"CH_EN"},
                              true};
    return read;
}

const Read* ReadByButton(const std::string& button) {
    for (const auto& r : Reads()) {
        if (r.button == button)
            return &r;
    }
    return nullptr;
}

const Read* ReadByCode(int32_t code) {
    // This read is not in Reads(), so the loop below would not find it.
    if (code == kChannelEnableCode)
        return &ChannelEnableRead();
    for (const auto& r : Reads()) {
        if (r.code == code)
            return &r;
    }
    return nullptr;
}

const std::vector<ListWrite>& ListWrites() {
    static const std::vector<ListWrite> writes = {
        {"Command6", "bt", reg::kBaudRate},
        {"Command64", "usart_stop", reg::kStopBits},
        {"Command60", "usart_PS", reg::kParity},
        {"Command74", "LED_ON", reg::kBacklight},
    };
    return writes;
}

// A list filled in frmMain::FillLists needs a branch here, because the result is dereferenced
// there without a test. A ListRow target without a branch gets no update from DecodeAnswer.
const lists::Rows* RowsOf(const std::string& control) {
    if (control == "bt" || control == "Combt")
        return &lists::kBaudRates;
    if (control == "usart_stop")
        return &lists::kDeviceStopBits;
    if (control == "usart_PS")
        return &lists::kDeviceParity;
    if (control == "LED_ON")
        return &lists::kBacklight;
    if (control == "CH_EN")
        return &lists::kChannelEnable;
    if (control == "CHx")
        return &lists::kChannels;
    if (control == "StopBit")
        return &lists::kPortStopBits;
    if (control == "Parity")
        return &lists::kPortParity;
    return nullptr;
}

}  // namespace buttons
