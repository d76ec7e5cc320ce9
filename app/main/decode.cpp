/*
 * Computes control changes without touching a widget. DecodeAnswer first sets the reset's echo
 * apart, then pairs the i-th register value with the i-th target of the read found by code, whose
 * display kind decides between text and list row. What depends on the window comes in through
 * Context, so nothing is kept between calls. A code that belongs to no read gives an empty list.
 */
#include "app/main/decode.h"

#include "app/main/buttons.h"
#include "app/main/maintexts.h"
#include "module/catalogue.h"
#include "module/lists.h"
#include "module/numbers.h"
#include "module/registers.h"

namespace decode {

namespace {

using mainwindow::Tr;

using buttons::Shown;

void SensorTypeStep(uint8_t code, const Context& ctx, std::vector<Update>& out) {
    int16_t idx = 0;
    catalogue::type_to_ListIndex(ctx.modelRow, code, idx);
    // A list left over from a model whose row is no longer chosen cannot say
    // what the code means: show no entry rather than a wrong one.
    if (!catalogue::ModelAt(ctx.modelRow) && ctx.sensorRows > 0)
        idx = -1;
    // With 8 rows, index 3 selects row 3, index 9 changes nothing, and -1 clears the selection
    // here and blanks the edit text below.
    if (idx == -1)
        out.push_back({Update::Kind::SelectRow, "Array_type_CH1", "", -1, {}});
    else if (idx < ctx.sensorRows)
        out.push_back({Update::Kind::SelectRow, "Array_type_CH1", "", idx, {}});
    if (ctx.sensorRows == 0)
        out.push_back({Update::Kind::Message, "", Tr::tr("请先选择型号").toStdString(), -1, {}});
    if (idx == -1)
        out.push_back({Update::Kind::SetText, "Array_type_CH1", " ", -1, {}});
}

}  // namespace

std::string SensorErrorReason() {
    return mainwindow::Tr::tr("传感器错误: 模块送出错误标记 F800 (-204.8), 请检查传感器的接线和所选的传感器类型")
        .toStdString();
}

std::vector<Update> DecodeAnswer(const ByteArray& frame, int32_t code, const Context& context) {
    std::vector<Update> out;
    if (code == buttons::kCommResetCode) {
        // The size test comes first, as it keeps the indexing in range. Bit 0x80 marks an
        // exception answer; bytes 4 and 5 must echo the code, high byte first.
        if (frame.size() >= 8 && !(frame[1] & 0x80) && frame[4] == (context.resetCode >> 8) &&
            frame[5] == (context.resetCode & 0xFF))
            out.push_back({Update::Kind::Message, "", Tr::tr("复位成功").toStdString(), -1, {}});
        return out;
    }
    const buttons::Read* read = buttons::ReadByCode(code);
    if (!read)
        return out;
    const std::vector<uint16_t> values = rtu::RegisterValues(frame);
    // A short answer leaves the remaining targets untouched, and surplus values are ignored.
    for (size_t i = 0; i < read->targets.size() && i < values.size(); ++i) {
        const auto hi = static_cast<uint8_t>(values[i] >> 8);
        const auto lo = static_cast<uint8_t>(values[i] & 0xFF);
        const std::string& control = read->targets[i];
        float value = 0;
        rtu::byte_to_Integer(value, hi, lo);
        switch (read->shown) {
        case Shown::Temperature:
            // The marker is tested on the raw word: F800 is -2048 as a signed number, which would
            // otherwise pass for -204.8 degrees.
            if (reg::IsSensorError(values[i]))
                out.push_back({Update::Kind::SetText, control, Tr::tr("错误").toStdString(), -1, SensorErrorReason()});
            else
                out.push_back(
                    {Update::Kind::SetText, control, numbers::TemperatureText(static_cast<int>(value)), -1, {}});
            break;
        case Shown::Offset:
            out.push_back({Update::Kind::SetText, control, numbers::TemperatureText(static_cast<int>(value)), -1, {}});
            break;
        case Shown::Number:
            // Unsigned, unlike the temperatures: 0xFFFF shows as 65535.
            out.push_back({Update::Kind::SetText, control, std::to_string(hi * 256 + lo), -1, {}});
            break;
        case Shown::ListRow: {
            const lists::Rows* rows = buttons::RowsOf(control);
            // The low byte alone is the row; one beyond the list leaves the selection as it was.
            if (rows && lo < rows->size())
                out.push_back({Update::Kind::SelectRow, control, "", lo, {}});
            break;
        }
        case Shown::SensorType:
            SensorTypeStep(lo, context, out);
            break;
        }
    }
    return out;
}

}  // namespace decode
