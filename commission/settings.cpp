#include "commission/settings.h"

#include <QJsonObject>

#include <cmath>
#include <cstdlib>

#include "module/catalogue.h"
#include "module/lists.h"
#include "module/numbers.h"
#include "serial/global.h"
#include "serial/speeds.h"

namespace commission {

namespace {

// The module keeps an offset in one signed byte of tenths.
constexpr int kLowestOffsetTenths = -128;
constexpr int kHighestOffsetTenths = 127;
// The stations a Modbus bus addresses one by one.
constexpr int kLastStation = 247;

std::array<Setting, kSettingCount> MakeSettings() {
    std::array<Setting, kSettingCount> all;
    size_t i = 0;
    all[i++] = {"sensor_type", "sensor type", reg::kSensorType, Kind::SensorType, 0, false};
    for (int ch = 1; ch <= reg::kChannels; ++ch)
        all[i++] = {"enable_ch" + std::to_string(ch), "enable CH" + std::to_string(ch),
                    static_cast<uint16_t>(reg::kChannelEnable1 + ch - 1), Kind::Enable, ch, false};
    for (int ch = 1; ch <= reg::kChannels; ++ch)
        all[i++] = {"offset_ch" + std::to_string(ch), "offset CH" + std::to_string(ch),
                    static_cast<uint16_t>(reg::kOffset1 + ch - 1), Kind::Offset, ch, false};
    all[i++] = {"backlight", "backlight", reg::kBacklight, Kind::Backlight, 0, false};
    all[i++] = {"parity", "parity", reg::kParity, Kind::Parity, 0, true};
    all[i++] = {"stop_bits", "stop bits", reg::kStopBits, Kind::StopBits, 0, true};
    all[i++] = {"baud_rate", "baud rate", reg::kBaudRate, Kind::BaudRate, 0, true};
    all[i++] = {"station", "station address", reg::kStationAddress, Kind::Station, 0, true};
    return all;
}

const lists::Rows* WordsOf(Kind kind) {
    switch (kind) {
    case Kind::Enable:
    case Kind::Backlight:
        return &lists::kOffOnWords;
    case Kind::Parity:
        return &lists::kParityWords;
    case Kind::StopBits:
        return &lists::kStopBitsWords;
    case Kind::BaudRate:
        return &lists::kBaudRates;
    default:
        return nullptr;
    }
}

std::optional<uint16_t> RowOf(const lists::Rows& words, const std::string& word) {
    for (size_t row = 0; row < words.size(); ++row) {
        if (words[row] == word)
            return static_cast<uint16_t>(row);
    }
    return std::nullopt;
}

std::string Joined(const lists::Rows& words) {
    std::string all;
    for (const auto& w : words)
        all += (all.empty() ? "" : ", ") + w;
    return all;
}

// A JSON number as the text the word lists use: 19200, 1.5.
std::string NumberWord(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e9)
        return std::to_string(static_cast<long>(value));
    return value == 1.5 ? "1.5" : "";
}

}  // namespace

const std::array<Setting, kSettingCount>& Settings() {
    static const auto all = MakeSettings();
    return all;
}

int IndexOfKey(const std::string& key) {
    for (int i = 0; i < kSettingCount; ++i) {
        if (Settings()[static_cast<size_t>(i)].key == key)
            return i;
    }
    return -1;
}

std::string Text(const Setting& setting, uint16_t value, int modelRow) {
    switch (setting.kind) {
    case Kind::Offset:
        return numbers::TenthsText(static_cast<int16_t>(value));
    case Kind::Station:
        return std::to_string(value);
    case Kind::SensorType: {
        const catalogue::SensorType* type = catalogue::TypeOfCode(modelRow, static_cast<uint8_t>(value & 0xFF));
        return type ? type->name + " (" + std::to_string(value) + ")" : "code " + std::to_string(value);
    }
    default: {
        const lists::Rows& words = *WordsOf(setting.kind);
        return value < words.size() ? words[value] : "row " + std::to_string(value);
    }
    }
}

QJsonValue ToJson(const Setting& setting, uint16_t value) {
    switch (setting.kind) {
    case Kind::Offset:
        return static_cast<int16_t>(value) / 10.0;
    case Kind::Station:
    case Kind::SensorType:
        return value;
    case Kind::BaudRate:
        return value < lists::kBaudRates.size() ? QJsonValue(std::atoi(lists::kBaudRates[value].c_str()))
                                                : QJsonValue(QJsonValue::Null);
    case Kind::StopBits:
        return value < lists::kStopBitsWords.size() ? QJsonValue(std::atof(lists::kStopBitsWords[value].c_str()))
                                                    : QJsonValue(QJsonValue::Null);
    default: {
        const lists::Rows& words = *WordsOf(setting.kind);
        return value < words.size() ? QJsonValue(QString::fromStdString(words[value]))
                                    : QJsonValue(QJsonValue::Null);
    }
    }
}

std::optional<uint16_t> FromJson(const Setting& setting, const QJsonValue& json, std::string& why) {
    switch (setting.kind) {
    case Kind::Offset: {
        const auto tenths = json.isDouble() ? numbers::DegreesToTenths(json.toDouble()) : std::nullopt;
        if (!tenths || *tenths < kLowestOffsetTenths || *tenths > kHighestOffsetTenths) {
            why = "an offset is a number of degrees from -12.8 to 12.7";
            return std::nullopt;
        }
        return static_cast<uint16_t>(*tenths);
    }
    case Kind::Station: {
        const double n = json.toDouble(-1);
        if (!json.isDouble() || n != std::floor(n) || n < 1 || n > kLastStation) {
            why = "a station address is a whole number from 1 to " + std::to_string(kLastStation);
            return std::nullopt;
        }
        return static_cast<uint16_t>(n);
    }
    case Kind::SensorType: {
        const QJsonValue code = json.isObject() ? json.toObject().value("code") : json;
        const double n = code.toDouble(-1);
        if (!code.isDouble() || n != std::floor(n) || n < 0 || n > 255) {
            why = "a sensor type is {\"code\": 0 to 255, \"name\": ...}";
            return std::nullopt;
        }
        return static_cast<uint16_t>(n);
    }
    default: {
        const lists::Rows& words = *WordsOf(setting.kind);
        std::optional<uint16_t> row;
        if (json.isString())
            row = RowOf(words, json.toString().toStdString());
        else if (json.isBool() && words == lists::kOffOnWords)
            row = json.toBool() ? 1 : 0;
        else if (json.isDouble())
            row = RowOf(words, NumberWord(json.toDouble()));
        if (!row)
            why = "one of " + Joined(words) + " is expected";
        return row;
    }
    }
}

std::optional<LineSettings> LineOf(const Values& values, std::string& why) {
    const auto value = [&](Kind kind) {
        for (size_t i = 0; i < Settings().size(); ++i) {
            if (Settings()[i].kind == kind)
                return values[i].value_or(0);
        }
        return uint16_t{0};
    };
    LineSettings line;
    const uint16_t baudRow = value(Kind::BaudRate);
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
    line.stopIndex = stopRow == 2 ? 1 : 0;
    const uint16_t parityRow = value(Kind::Parity);
    if (parityRow > 2) {
        why = "the module holds an unknown parity row " + std::to_string(parityRow);
        return std::nullopt;
    }
    line.parityIndex = parityRow;
    line.station = value(Kind::Station) & 0xFF;
    return line;
}

std::string LineText(long baud, int parityIndex, int stopIndex) {
    static const char parity[] = {'N', 'O', 'E'};
    return std::to_string(baud) + " 8" + parity[parityIndex % 3] + (stopIndex == 1 ? "2" : "1");
}

std::string Describe(const LineSettings& line) {
    return LineText(line.baud, line.parityIndex, line.stopIndex) + ", station " + std::to_string(line.station);
}

}  // namespace commission
