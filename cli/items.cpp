#include "cli/items.h"

#include <QJsonObject>

#include <cstdio>

#include "module/catalogue.h"
#include "module/numbers.h"

namespace cli {

const std::vector<Item>& Items() {
    using E = reg::Encoding;
    static const std::vector<Item> items = {
        {"temps", "temperatures", reg::kTemperature1, reg::kChannels, false, E::Temperature, nullptr, {}},
        {"temp", "temperature", reg::kTemperature1, 1, true, E::Temperature, nullptr, {}},
        {"offsets", "offsets", reg::kOffset1, reg::kChannels, false, E::Offset, nullptr, {}},
        {"offset", "offset", reg::kOffset1, 1, true, E::Offset, nullptr, {}},
        {"enables",
         "channel_enables",
         reg::kChannelEnable1,
         reg::kChannels,
         false,
         E::ListRow,
         &lists::kChannelEnable,
         lists::kOffOnWords},
        {"enable", "channel_enable", reg::kChannelEnable1, 1, true, E::ListRow, &lists::kChannelEnable, lists::kOffOnWords},
        {"id", "hardware_id", reg::kHardwareId, 1, false, E::Number, nullptr, {}},
        {"ntc", "module_temperature", reg::kModuleTemperature, 1, false, E::Temperature, nullptr, {}},
        {"addr", "station_address", reg::kStationAddress, 1, false, E::Number, nullptr, {}},
        {"baud", "baud_rate", reg::kBaudRate, 1, false, E::ListRow, &lists::kBaudRates, lists::kBaudRates},
        {"parity", "parity", reg::kParity, 1, false, E::ListRow, &lists::kDeviceParity, lists::kParityWords},
        {"stop", "stop_bits", reg::kStopBits, 1, false, E::ListRow, &lists::kDeviceStopBits, lists::kStopBitsWords},
        {"backlight", "backlight", reg::kBacklight, 1, false, E::ListRow, &lists::kBacklight, lists::kOffOnWords},
        {"sensor", "sensor_type", reg::kSensorType, 1, false, E::SensorType, nullptr, {}},
    };
    return items;
}

const Item* FindItem(const std::string& name) {
    for (const auto& item : Items()) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

Shown Show(const Item& item, uint16_t value, int modelRow) {
    switch (item.encoding) {
    case reg::Encoding::Temperature:
        if (reg::IsSensorError(value))
            return {"sensor error", QJsonValue::Null};
        [[fallthrough]];
    case reg::Encoding::Offset:
        return {numbers::TenthsText(static_cast<int16_t>(value)), QJsonValue(static_cast<int16_t>(value) / 10.0)};
    case reg::Encoding::ListRow: {
        const size_t row = value & 0xFF;
        if (row >= item.wordsByRow.size())
            return {"unknown (" + std::to_string(row) + ")", QJsonValue::Null};
        const std::string& word = item.wordsByRow[row];
        // A rate is a number to scripts.
        return {word, item.name == "baud" ? QJsonValue(std::stoi(word)) : QJsonValue(QString::fromStdString(word))};
    }
    case reg::Encoding::SensorType: {
        const uint8_t code = value & 0xFF;
        const catalogue::Model* model = catalogue::ModelAt(modelRow);
        const catalogue::SensorType* type = catalogue::TypeOfCode(modelRow, code);
        const QJsonObject json{{"code", code},
                               {"name", type ? QJsonValue(QString::fromStdString(type->name)) : QJsonValue()}};
        if (type)
            return {type->name + " (code " + std::to_string(code) + ")", json};
        return {"code " + std::to_string(code) + (model ? " (not a " + model->name + " type)" : ""), json};
    }
    default:
        return {std::to_string(value), QJsonValue(value)};
    }
}

std::optional<int> RowOfWord(const Item& item, const std::string& word) {
    for (size_t row = 0; row < item.wordsByRow.size(); ++row) {
        if (item.wordsByRow[row] == word || (item.rows && row < item.rows->size() && (*item.rows)[row] == word))
            return static_cast<int>(row);
    }
    return std::nullopt;
}

void PrintJson(const QJsonDocument& document) {
    std::printf("%s\n", document.toJson(QJsonDocument::Compact).constData());
}

}  // namespace cli
