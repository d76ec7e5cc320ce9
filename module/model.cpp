/*
 * Describes the module's settings and readings in two fixed tables and turns raw 16-bit register
 * values into text or JSON and back. A value going out is first reduced by Meaning, then shaped by
 * its kind: tenths of a degree, a word from a list, a sensor code or a plain number. A value
 * coming in goes through FromJson or FromWord, which decide only whether it can be encoded.
 * CheckRange separately judges whether the tool writes it unforced, and RefusalText puts either
 * refusal into words. Sensor types depend on the model row the caller passes in.
 */
#include "module/model.h"

#include <QJsonObject>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "module/catalogue.h"
#include "module/lists.h"
#include "module/numbers.h"

namespace model {

namespace {

// The position of an entry is also its slot in Values, so order matters beyond display. The
// entries must number exactly kSettingCount, 1 + 2 * 8 + 5 = 22: one more would write past the
// array, one fewer would leave an uninitialised entry at the end.
std::array<Setting, kSettingCount> MakeSettings() {
    std::array<Setting, kSettingCount> all;
    size_t i = 0;
    // Channels count from 1 and sit in consecutive registers, so CH1 is the first register itself
    // and CH3 is first + 2.
    const auto channel = [](uint16_t first, int ch) { return static_cast<uint16_t>(first + ch - 1); };
    all[i++] = {"sensor_type", "sensor type", reg::kSensorType, Kind::SensorType, 0, false, true};
    for (int ch = 1; ch <= reg::kChannels; ++ch)
        all[i++] = {"enable_ch" + std::to_string(ch),
                    "enable CH" + std::to_string(ch),
                    channel(reg::kChannelEnable1, ch),
                    Kind::Enable,
                    ch,
                    false,
                    true};
    for (int ch = 1; ch <= reg::kChannels; ++ch)
        all[i++] = {"offset_ch" + std::to_string(ch),
                    "offset CH" + std::to_string(ch),
                    channel(reg::kOffset1, ch),
                    Kind::Offset,
                    ch,
                    false,
                    true};
    all[i++] = {"backlight", "backlight", reg::kBacklight, Kind::Backlight, 0, false, true};
    all[i++] = {"parity", "parity", reg::kParity, Kind::Parity, 0, true, true};
    all[i++] = {"stop_bits", "stop bits", reg::kStopBits, Kind::StopBits, 0, true, true};
    all[i++] = {"baud_rate", "baud rate", reg::kBaudRate, Kind::BaudRate, 0, true, true};
    all[i++] = {"station", "station address", reg::kStationAddress, Kind::Station, 0, true, true};
    return all;
}

std::vector<Setting> MakeReadings() {
    std::vector<Setting> all;
    for (int ch = 1; ch <= reg::kChannels; ++ch)
        all.push_back({"temperature_ch" + std::to_string(ch), "temperature CH" + std::to_string(ch),
                       static_cast<uint16_t>(reg::kTemperature1 + ch - 1), Kind::Temperature, ch, false, false});
    all.push_back({"module_temperature", "module temperature", reg::kModuleTemperature, Kind::ModuleTemperature, 0,
                   false, false});
    // Kept last because SettingOf falls back to the last reading when nothing matches.
    all.push_back({"hardware_id", "hardware ID", reg::kHardwareId, Kind::HardwareId, 0, false, false});
    return all;
}

// The words the command line, profiles and records use for a list's rows,
// in row order; nullptr for a setting that is not a list.
const lists::Rows* WordsOf(Kind kind) {
    // A kind with words here is treated as a list elsewhere: Meaning cuts it to its low byte, and
    // the default branches of CheckRange and RefusalText dereference the result unchecked. A new
    // writable kind needs either words here or its own case in those two.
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

// The module's own rows of the same lists, as the window shows them; a word
// from either names the row.
const lists::Rows* RowsOf(Kind kind) {
    switch (kind) {
    case Kind::Enable:
        return &lists::kChannelEnable;
    case Kind::Backlight:
        return &lists::kBacklight;
    case Kind::Parity:
        return &lists::kDeviceParity;
    case Kind::StopBits:
        return &lists::kDeviceStopBits;
    // The baud rate lands here as well; its words in WordsOf are already the rows of the rate
    // list.
    default:
        return nullptr;
    }
}

// These kinds hold signed tenths in an unsigned register, so their users cast to int16_t first:
// 0xFFF1 is -15, which is -1.5 degrees.
bool IsDegrees(Kind kind) {
    return kind == Kind::Offset || kind == Kind::Temperature || kind == Kind::ModuleTemperature;
}

std::optional<uint16_t> RowOfWord(Kind kind, const std::string& word) {
    // Both lists are in the same row order, so either spelling gives the same number: "1" and
    // "1.0" are both stop-bits row 0. The match is exact, including case, and a kind without a
    // list skips the inner loop.
    for (const lists::Rows* rows : {WordsOf(kind), RowsOf(kind)}) {
        for (size_t row = 0; rows && row < rows->size(); ++row) {
            if ((*rows)[row] == word)
                return static_cast<uint16_t>(row);
        }
    }
    return std::nullopt;
}

// A JSON number as the text the word lists use: 19200, 1.5.
std::string NumberWord(double value) {
    // The size limit keeps the cast to long in range. 19200.0 becomes "19200"; a fraction other
    // than 1.5 becomes an empty word, which matches no row.
    if (value == std::floor(value) && std::fabs(value) < 1e9)
        return std::to_string(static_cast<long>(value));
    return value == 1.5 ? "1.5" : "";
}

std::optional<long> WholeJson(const QJsonValue& json, long low, long high) {
    const double n = json.toDouble(-1e300);
    // The bounds are compared as doubles before the cast, so a huge number is refused and not
    // converted. 17.0 passes, 17.5 does not.
    if (!json.isDouble() || n != std::floor(n) || n < low || n > high)
        return std::nullopt;
    return static_cast<long>(n);
}

std::string Joined(const lists::Rows& words) {
    std::string all;
    for (const auto& w : words)
        all += (all.empty() ? "" : ", ") + w;
    return all;
}

Parsed Refused(Refusal refusal) { return {std::nullopt, refusal}; }
Parsed Value(uint16_t raw) { return {raw, Refusal::None}; }

Parsed SensorTypeFromJson(const QJsonValue& json, int modelRow) {
    // Both a bare code and an object are accepted. An object without "code" yields an undefined
    // value, which WholeJson refuses.
    const QJsonValue code = json.isObject() ? json.toObject().value("code") : json;
    const auto n = WholeJson(code, 0, 255);
    if (!n)
        return Refused(Refusal::NotAValue);
    const QJsonValue name = json.isObject() ? json.toObject().value("name") : QJsonValue();
    const catalogue::SensorType* type = catalogue::TypeOfCode(modelRow, static_cast<uint8_t>(*n));
    // The name is compared only when the model has the code: under row 2, code 17 with "type K
    // thermocouple" is refused because 17 is type J. A code the model lacks passes here and is
    // left to CheckRange.
    if (name.isString() && type && !catalogue::IsNameOf(*type, name.toString().toStdString()))
        return Refused(Refusal::NotOfModel);
    return Value(static_cast<uint16_t>(*n));
}

}  // namespace

const std::array<Setting, kSettingCount>& Settings() {
    static const auto all = MakeSettings();
    return all;
}

const std::vector<Setting>& Readings() {
    static const auto all = MakeReadings();
    return all;
}

int IndexOfKey(const std::string& key) {
    for (int i = 0; i < kSettingCount; ++i) {
        if (Settings()[static_cast<size_t>(i)].key == key)
            return i;
    }
    return -1;
}

const Setting* Find(const std::string& key) {
    // Settings are searched before readings, so a key present in both tables would give the
    // setting.
    const int index = IndexOfKey(key);
    if (index >= 0)
        return &Settings()[static_cast<size_t>(index)];
    for (const auto& r : Readings()) {
        if (r.key == key)
            return &r;
    }
    return nullptr;
}

const Setting* AtAddress(uint16_t address) {
    for (const auto& s : Settings()) {
        if (s.address == address)
            return &s;
    }
    for (const auto& r : Readings()) {
        if (r.address == address)
            return &r;
    }
    return nullptr;
}

const Setting& SettingOf(Kind kind, int channel) {
    for (const auto& s : Settings()) {
        if (s.kind == kind && s.channel == channel)
            return s;
    }
    for (const auto& r : Readings()) {
        if (r.kind == kind && r.channel == channel)
            return r;
    }
    // A reference has to refer to something, so a kind and channel that match nothing, such as
    // Offset with channel 0, give the hardware ID. Callers must pass a channel from 1 to 8 for
    // per-channel kinds.
    return Readings().back();
}

const char* ListKey(Kind kind) {
    switch (kind) {
    case Kind::Enable:
        return "channel_enables";
    case Kind::Offset:
        return "offsets";
    case Kind::Temperature:
        return "temperatures";
    default:
        return nullptr;
    }
}

uint16_t Meaning(const Setting& setting, uint16_t raw) {
    // The condition covers both tests before the ?: applies. A baud-rate register of 0x0105 is
    // read as row 5, "9600", while an offset keeps its 16 bits.
    return WordsOf(setting.kind) || setting.kind == Kind::SensorType ? raw & 0xFF : raw;
}

std::string Text(const Setting& setting, uint16_t raw, int modelRow) {
    const uint16_t value = Meaning(setting, raw);
    if (IsDegrees(setting.kind)) {
        // An offset is a stored number and not a measurement, so it is left out of the fault test
        // and shown as degrees whatever its value.
        if (setting.kind != Kind::Offset && reg::IsSensorError(value))
            return kSensorErrorWord;
        return numbers::TenthsText(static_cast<int16_t>(value));
    }
    if (const lists::Rows* words = WordsOf(setting.kind))
        return value < words->size() ? (*words)[value] : "row " + std::to_string(value);
    if (setting.kind == Kind::SensorType) {
        const catalogue::SensorType* type = catalogue::TypeOfCode(modelRow, static_cast<uint8_t>(value));
        if (type)
            return type->english + " (code " + std::to_string(value) + ")";
        const catalogue::Model* model = catalogue::ModelAt(modelRow);
        // Without a model the code stands alone; with one, the text adds that the model does not
        // have it.
        return "code " + std::to_string(value) + (model ? " (not a " + model->name + " type)" : "");
    }
    return std::to_string(value);
}

QJsonValue ToJson(const Setting& setting, uint16_t raw, int modelRow) {
    const uint16_t value = Meaning(setting, raw);
    if (IsDegrees(setting.kind)) {
        if (setting.kind != Kind::Offset && reg::IsSensorError(value))
            return kSensorErrorWord;
        return static_cast<int16_t>(value) / 10.0;
    }
    if (const lists::Rows* words = WordsOf(setting.kind)) {
        if (value >= words->size())
            return QJsonObject{{"register", raw}};
        const std::string& word = (*words)[value];
        if (setting.kind == Kind::BaudRate || setting.kind == Kind::StopBits)
            return std::atof(word.c_str());
        return QString::fromStdString(word);
    }
    if (setting.kind == Kind::SensorType) {
        QJsonObject type{{"code", value}};
        // The name goes in only when the model has the code. Without it the object still reads
        // back, since SensorTypeFromJson needs just the code.
        if (const auto* known = catalogue::TypeOfCode(modelRow, static_cast<uint8_t>(value)))
            type.insert("name", QString::fromStdString(known->name));
        return type;
    }
    return value;
}

Parsed FromJson(const Setting& setting, const QJsonValue& json, int modelRow) {
    if (!setting.writable)
        return Refused(Refusal::NotAValue);
    switch (setting.kind) {
    case Kind::Offset: {
        if (!json.isDouble())
            return Refused(Refusal::NotAValue);
        // Rounding works on the decimal digits, half away from zero: 12.75 gives 128 tenths, which
        // fits the register but is beyond what CheckRange allows. 4000 would need 40000 tenths,
        // more than 16 signed bits hold, and is NotHeld.
        const auto tenths = numbers::NumberTenths(json.toDouble());
        return tenths ? Value(static_cast<uint16_t>(*tenths)) : Refused(Refusal::NotHeld);
    }
    case Kind::Station: {
        const auto n = WholeJson(json, 0, 0xFFFF);
        return n ? Value(static_cast<uint16_t>(*n)) : Refused(Refusal::NotAValue);
    }
    case Kind::SensorType:
        return SensorTypeFromJson(json, modelRow);
    default:
        break;
    }
    // From here on only list kinds remain. The object form is the one ToJson writes for a row
    // without a word; a second key beside "register" makes it refused, and the number is not
    // compared with the list.
    if (json.isObject()) {
        const auto n = WholeJson(json.toObject().value("register"), 0, 0xFFFF);
        return n && json.toObject().size() == 1 ? Value(static_cast<uint16_t>(*n)) : Refused(Refusal::NotAValue);
    }
    // true and false count only for off/on lists, recognised by sharing the same word list. A
    // number is matched as a word and not as a row: 1 is stop-bits row 0, but for a channel enable
    // it is refused.
    std::optional<uint16_t> row;
    if (json.isString())
        row = RowOfWord(setting.kind, json.toString().toStdString());
    else if (json.isBool() && WordsOf(setting.kind) == &lists::kOffOnWords)
        row = json.toBool() ? 1 : 0;
    else if (json.isDouble())
        row = RowOfWord(setting.kind, NumberWord(json.toDouble()));
    return row ? Value(*row) : Refused(Refusal::NotAValue);
}

Parsed FromWord(const Setting& setting, const std::string& word, int modelRow) {
    if (!setting.writable)
        return Refused(Refusal::NotAValue);
    switch (setting.kind) {
    case Kind::Offset: {
        // Checked first to tell two refusals apart: "abc" is NotAValue, while "4000" is a number
        // the register cannot hold and so NotHeld.
        if (!numbers::ParseNumber(word))
            return Refused(Refusal::NotAValue);
        const auto tenths = numbers::OffsetTenths(word);
        return tenths ? Value(static_cast<uint16_t>(*tenths)) : Refused(Refusal::NotHeld);
    }
    case Kind::Station: {
        const auto n = numbers::ParseWhole(word, 0, 0xFFFF);
        return n ? Value(static_cast<uint16_t>(*n)) : Refused(Refusal::NotAValue);
    }
    case Kind::SensorType: {
        // Names come first, then a bare code. With no known model only the code form works, and a
        // code the model lacks is still returned, for CheckRange to judge.
        if (const catalogue::SensorType* type = catalogue::TypeOfName(modelRow, word))
            return Value(type->code);
        const auto n = numbers::ParseWhole(word, 0, 255);
        return n ? Value(static_cast<uint16_t>(*n)) : Refused(Refusal::NotAValue);
    }
    default: {
        const auto row = RowOfWord(setting.kind, word);
        return row ? Value(*row) : Refused(Refusal::NotAValue);
    }
    }
}

Refusal CheckRange(const Setting& setting, uint16_t raw, int modelRow) {
    // Readings must leave here: the default case dereferences WordsOf, which is nullptr for them.
    if (!setting.writable)
        return Refusal::NotAValue;
    switch (setting.kind) {
    case Kind::Offset: {
        // The limits are signed, so the register is reinterpreted before comparing: 0xFF80 is -128
        // and allowed, though unsigned it would be 65408.
        const auto tenths = static_cast<int16_t>(raw);
        return tenths < kLowestOffsetTenths || tenths > kHighestOffsetTenths ? Refusal::OutsideRange : Refusal::None;
    }
    case Kind::Station:
        return raw < kFirstStation || raw > kLastStation ? Refusal::OutsideRange : Refusal::None;
    case Kind::SensorType:
        // Must come before the cast to one byte, which would cut 0x0111 to 17 and let it pass as a
        // type J code.
        if (raw > 0xFF)
            return Refusal::OutsideRange;
        // With no known model there is no list to compare with, so a code from 0 to 255 is
        // accepted.
        return catalogue::ModelAt(modelRow) && !catalogue::TypeOfCode(modelRow, static_cast<uint8_t>(raw))
                   ? Refusal::NotOfModel
                   : Refusal::None;
    default:
        // Compares the full register and not its Meaning, so 0x0101 is refused for the backlight
        // although it reads back as "on".
        return raw >= WordsOf(setting.kind)->size() ? Refusal::OutsideRange : Refusal::None;
    }
}

std::string RefusalText(const Setting& setting, Refusal refusal, int modelRow) {
    if (refusal == Refusal::None)
        return "";
    // Answers for readings before the switch, whose default case needs a word list.
    if (!setting.writable)
        return setting.name + " is read only";
    const bool held = refusal == Refusal::OutsideRange;  // the module can hold it, this tool does not write it
    switch (setting.kind) {
    case Kind::Offset:
        if (held)
            return "this tool writes an offset from " + OffsetRangeText() + " degrees";
        if (refusal == Refusal::NotHeld)
            return "an offset register holds " + numbers::TenthsText(std::numeric_limits<int16_t>::min()) + " to " +
                   numbers::TenthsText(std::numeric_limits<int16_t>::max()) +
                   " degrees; this tool writes an offset from " + OffsetRangeText();
        return "an offset is a number of degrees; this tool writes one from " + OffsetRangeText();
    case Kind::Station:
        return held ? "this tool writes a station address from " + std::to_string(kFirstStation) + " to " +
                          std::to_string(kLastStation)
                    : "a station address is a whole number from 0 to 65535";
    case Kind::SensorType: {
        // Both other refusals get the description of the accepted form, so a code above 255 is
        // answered with the 0 to 255 range.
        if (refusal != Refusal::NotOfModel)
            return "a sensor type is {\"code\": 0 to 255, \"name\": ...}, its name under the model, or its code";
        const catalogue::Model* model = catalogue::ModelAt(modelRow);
        return "not a sensor type of " + (model ? model->name : std::string("the module's model")) +
               ", or a name that is not its code's";
    }
    default:
        return held ? "this tool writes only " + Joined(*WordsOf(setting.kind))
                    : "one of " + Joined(*WordsOf(setting.kind)) + " is expected";
    }
}

std::string OffsetRangeText() {
    // Uses the same limits CheckRange compares with, so the messages follow when a limit changes.
    return numbers::TenthsText(kLowestOffsetTenths) + " to " + numbers::TenthsText(kHighestOffsetTenths);
}

}  // namespace model
