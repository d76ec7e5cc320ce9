#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <set>

#include "module/catalogue.h"
#include "module/model.h"

namespace {

using model::Refusal;

// Without a model row, sensor code 0 passes the range check; with kModelK it is refused as
// NotOfModel.
constexpr int kNoModel = -1;
constexpr int kModelK = 2;

// A QJsonDocument is built from an array or an object, not from a bare value, so the value is
// wrapped in an array. That is why the expected JSON below has square brackets.
QByteArray Json(const QJsonValue& v) { return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact); }

QJsonValue Parse(const char* text) { return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first(); }

// Pass only keys the table has, since the pointer is dereferenced after the check. ASSERT_NE
// cannot be used in a function that returns a value.
const model::Setting& Key(const char* key) {
    const model::Setting* s = model::Find(key);
    EXPECT_NE(s, nullptr) << key;
    return *s;
}

TEST(Model, EveryRegisterHasOneRowAndEveryKeyOneSetting) {
    // Both loops fill the same two sets, so a clash between a setting and a reading fails as well
    // as one within a table.
    std::set<uint16_t> addresses;
    std::set<std::string> keys;
    for (const auto& s : model::Settings()) {
        EXPECT_TRUE(addresses.insert(s.address).second) << s.key;
        EXPECT_TRUE(keys.insert(s.key).second) << s.key;
        EXPECT_TRUE(s.writable) << s.key;
        // Compares pointers: the lookup must give the table's own row, not a copy, and the loop
        // must hold s by reference.
        EXPECT_EQ(model::AtAddress(s.address), &s);
    }
    for (const auto& r : model::Readings()) {
        EXPECT_TRUE(addresses.insert(r.address).second) << r.key;
        EXPECT_TRUE(keys.insert(r.key).second) << r.key;
        EXPECT_FALSE(r.writable) << r.key;
    }
    // Line settings come last, so a module about to move has the rest.
    bool line = false;
    for (const auto& s : model::Settings()) {
        // Once one line setting has been seen, each later row must be one too.
        EXPECT_TRUE(!line || s.line) << s.key << " after a line setting";
        line = s.line;
    }
    EXPECT_EQ(model::AtAddress(reg::kRestart), nullptr);
}

// Each setting's register value as the module may hold it, its text, its
// JSON, the value the JSON reads back as, and whether the tool writes it
// unforced.
TEST(Model, EncodingBothWays) {
    const struct {
        const char* key;
        uint16_t raw;
        int modelRow;
        const char* text;
        const char* json;
        uint16_t back;  // what the JSON reads back as
        Refusal range;
    } cases[] = {
        {"offset_ch6", 0xF800, kNoModel, "-204.8", "[-204.8]", 0xF800, Refusal::OutsideRange},
        {"offset_ch1", 0xFF80, kNoModel, "-12.8", "[-12.8]", 0xFF80, Refusal::None},
        {"offset_ch1", 127, kNoModel, "12.7", "[12.7]", 127, Refusal::None},
        {"offset_ch1", 128, kNoModel, "12.8", "[12.8]", 128, Refusal::OutsideRange},
        {"offset_ch2", 0xFFFB, kNoModel, "-0.5", "[-0.5]", 0xFFFB, Refusal::None},
        {"backlight", 0x0101, kNoModel, "on", "[\"on\"]", 1, Refusal::None},
        {"backlight", 0x0000, kNoModel, "off", "[\"off\"]", 0, Refusal::None},
        {"backlight", 0x0007, kNoModel, "row 7", "[{\"register\":7}]", 7, Refusal::OutsideRange},
        {"enable_ch3", 0x0201, kNoModel, "on", "[\"on\"]", 1, Refusal::None},
        {"parity", 1, kNoModel, "odd", "[\"odd\"]", 1, Refusal::None},
        {"parity", 3, kNoModel, "row 3", "[{\"register\":3}]", 3, Refusal::OutsideRange},
        {"stop_bits", 2, kNoModel, "2", "[2]", 2, Refusal::None},
        {"stop_bits", 1, kNoModel, "1.5", "[1.5]", 1, Refusal::None},
        {"baud_rate", 6, kNoModel, "19200", "[19200]", 6, Refusal::None},
        {"baud_rate", 12, kNoModel, "row 12", "[{\"register\":12}]", 12, Refusal::OutsideRange},
        {"station", 7, kNoModel, "7", "[7]", 7, Refusal::None},
        {"station", 0, kNoModel, "0", "[0]", 0, Refusal::OutsideRange},
        {"station", 300, kNoModel, "300", "[300]", 300, Refusal::OutsideRange},
        {"sensor_type", 17, kModelK, "type J thermocouple (code 17)", "[{\"code\":17,\"name\":\"J型热电偶\"}]", 17,
         Refusal::None},
        {"sensor_type", 0x0111, kModelK, "type J thermocouple (code 17)", "[{\"code\":17,\"name\":\"J型热电偶\"}]", 17,
         Refusal::None},
        {"sensor_type", 0, kModelK, "code 0 (not a TRM4820K type)", "[{\"code\":0}]", 0, Refusal::NotOfModel},
        {"sensor_type", 0, kNoModel, "code 0", "[{\"code\":0}]", 0, Refusal::None},
    };
    for (const auto& c : cases) {
        const model::Setting& s = Key(c.key);
        const std::string what = std::string(c.key) + " " + std::to_string(c.raw);
        EXPECT_EQ(model::Text(s, c.raw, c.modelRow), c.text) << what;
        const QJsonValue json = model::ToJson(s, c.raw, c.modelRow);
        EXPECT_EQ(Json(json), c.json) << what;
        const model::Parsed back = model::FromJson(s, json, c.modelRow);
        ASSERT_TRUE(back.raw.has_value()) << what;
        EXPECT_EQ(*back.raw, c.back) << what;
        EXPECT_EQ(model::Meaning(s, *back.raw), model::Meaning(s, c.raw)) << what << ": the meaning is lost";
        EXPECT_EQ(model::CheckRange(s, *back.raw, c.modelRow), c.range) << what;
    }
}

// A sensor error is one word in text and in JSON, never a number and never
// the null of a value that did not come.
TEST(Model, ReadingsShowSensorErrorsAsNothing) {
    const model::Setting& ch5 = model::SettingOf(model::Kind::Temperature, 5);
    EXPECT_EQ(ch5.key, "temperature_ch5");
    EXPECT_EQ(model::Text(ch5, 0xF800, kNoModel), "sensor_error");
    EXPECT_EQ(model::ToJson(ch5, 0xF800, kNoModel), QJsonValue("sensor_error"));
    EXPECT_EQ(model::ToJson(model::SettingOf(model::Kind::ModuleTemperature), 0xF800, kNoModel),
              QJsonValue("sensor_error"));
    EXPECT_EQ(model::Text(ch5, 235, kNoModel), "23.5");
    // An offset of the same bits is a number, not an error.
    EXPECT_EQ(model::Text(Key("offset_ch5"), 0xF800, kNoModel), "-204.8");
    EXPECT_EQ(model::FromJson(ch5, 23.5, kNoModel).refusal, Refusal::NotAValue);
}

TEST(Model, ValuesRefused) {
    const struct {
        const char* key;
        const char* json;
        Refusal refusal;
    } cases[] = {
        {"offset_ch1", "\"1.5\"", Refusal::NotAValue},
        {"offset_ch1", "3276.8", Refusal::NotHeld},
        {"offset_ch1", "true", Refusal::NotAValue},
        {"station", "1.5", Refusal::NotAValue},
        {"station", "65536", Refusal::NotAValue},
        {"backlight", "\"dim\"", Refusal::NotAValue},
        {"backlight", "{\"register\": 1, \"x\": 2}", Refusal::NotAValue},
        {"baud_rate", "19201", Refusal::NotAValue},
        {"stop_bits", "\"2\"", Refusal::None},
        {"stop_bits", "3", Refusal::NotAValue},
        {"sensor_type", "256", Refusal::NotAValue},
        {"sensor_type", "{\"code\": 17, \"name\": \"K型热电偶\"}", Refusal::NotOfModel},
        {"sensor_type", "{\"code\": 17, \"name\": \"type K thermocouple\"}", Refusal::NotOfModel},
        // A stored profile names the type as the sensor list does, a newer
        // one may name it in English: both read.
        {"sensor_type", "{\"code\": 17, \"name\": \"J型热电偶\"}", Refusal::None},
        {"sensor_type", "{\"code\": 17, \"name\": \"type J thermocouple\"}", Refusal::None},
    };
    for (const auto& c : cases) {
        const model::Parsed parsed = model::FromJson(Key(c.key), Parse(c.json), kModelK);
        EXPECT_EQ(parsed.refusal, c.refusal) << c.key << " " << c.json;
        EXPECT_EQ(parsed.raw.has_value(), c.refusal == Refusal::None) << c.key << " " << c.json;
        if (c.refusal != Refusal::None) {
            EXPECT_FALSE(model::RefusalText(Key(c.key), c.refusal, kModelK).empty());
        }
    }
}

// Profiles and records keep offsets as the JSON numbers ToJson writes, and
// the command line takes back the text it shows: every register value
// comes back as itself, whatever rounding the conversion does.
TEST(Model, EveryOffsetReadsBackAsItself) {
    const model::Setting& s = Key("offset_ch4");
    for (int tenths = -32768; tenths <= 32767; ++tenths) {
        const auto raw = static_cast<uint16_t>(tenths);
        const model::Parsed fromJson = model::FromJson(s, model::ToJson(s, raw, kNoModel), kNoModel);
        const model::Parsed fromWord = model::FromWord(s, model::Text(s, raw, kNoModel), kNoModel);
        ASSERT_EQ(fromJson.raw, raw) << tenths;
        ASSERT_EQ(fromWord.raw, raw) << tenths;
    }
    // A half written in a profile or a set goes away from zero, as typed.
    const struct {
        const char* json;
        uint16_t raw;
    } halves[] = {{"0.25", 3}, {"-0.15", 0xFFFE}, {"1.05", 11}, {"0.249", 2}};
    for (const auto& h : halves)
        EXPECT_EQ(model::FromJson(s, Parse(h.json), kNoModel).raw, h.raw) << h.json;
}

// Whichever way an offset comes (a word on the command line, a JSON value
// from a profile or an MQTT set) and whatever is wrong with it, the reason
// names the range this tool writes; the register's own range comes with it
// only when the register cannot hold the number.
TEST(Model, EveryOffsetRefusalNamesTheRangeThisToolWrites) {
    const model::Setting& s = Key("offset_ch1");
    const struct {
        const char* what;
        model::Parsed parsed;
        Refusal refusal;
    } cases[] = {
        {"word abc", model::FromWord(s, "abc", kNoModel), Refusal::NotAValue},
        {"word 1,5", model::FromWord(s, "1,5", kNoModel), Refusal::NotAValue},
        {"word 20", model::FromWord(s, "20", kNoModel), Refusal::OutsideRange},
        {"word -12.85", model::FromWord(s, "-12.85", kNoModel), Refusal::OutsideRange},
        {"word 4000", model::FromWord(s, "4000", kNoModel), Refusal::NotHeld},
        {"word 1e9", model::FromWord(s, "1e9", kNoModel), Refusal::NotHeld},
        {"JSON \"20\"", model::FromJson(s, Parse("\"20\""), kNoModel), Refusal::NotAValue},
        {"JSON true", model::FromJson(s, Parse("true"), kNoModel), Refusal::NotAValue},
        {"JSON 20", model::FromJson(s, Parse("20"), kNoModel), Refusal::OutsideRange},
        {"JSON 12.75", model::FromJson(s, Parse("12.75"), kNoModel), Refusal::OutsideRange},
        {"JSON -4000", model::FromJson(s, Parse("-4000"), kNoModel), Refusal::NotHeld},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Refusal refusal = c.parsed.raw ? model::CheckRange(s, *c.parsed.raw, kNoModel) : c.parsed.refusal;
        EXPECT_EQ(refusal, c.refusal);
        const std::string text = model::RefusalText(s, refusal, kNoModel);
        EXPECT_NE(text.find("this tool writes"), std::string::npos) << text;
        EXPECT_NE(text.find("-12.8 to 12.7"), std::string::npos) << text;
        EXPECT_EQ(text.find("3276") != std::string::npos, c.refusal == Refusal::NotHeld) << text;
    }
    EXPECT_EQ(model::OffsetRangeText(), "-12.8 to 12.7");
}

// Each sensor type has an English name of its own, and both of its names
// find it.
TEST(Catalogue, EveryTypeHasAnEnglishNameOfItsOwn) {
    for (int row = 0; row < static_cast<int>(catalogue::Models().size()); ++row) {
        std::set<std::string> english;
        for (const auto& type : catalogue::ModelAt(row)->types) {
            SCOPED_TRACE(type.name);
            EXPECT_TRUE(english.insert(type.english).second) << type.english << " twice";
            for (const QChar c : QString::fromStdString(type.english))
                EXPECT_FALSE(c.script() == QChar::Script_Han) << type.english;
            EXPECT_EQ(catalogue::TypeOfName(row, type.english), &type);
            EXPECT_EQ(catalogue::TypeOfName(row, type.name), &type);
        }
    }
    EXPECT_EQ(catalogue::ModelAt(2)->types[0].english, "type K thermocouple");
    EXPECT_EQ(catalogue::TypeOfName(0, "type K thermocouple"), nullptr);
    EXPECT_EQ(catalogue::TypeOfName(-1, "type K thermocouple"), nullptr);
}

TEST(Model, CommandLineWords) {
    const struct {
        const char* key;
        const char* word;
        std::optional<uint16_t> raw;
    } cases[] = {
        {"offset_ch1", "-1.5", 0xFFF1},
        {"offset_ch1", "1,5", std::nullopt},
        {"offset_ch1", "0.25", 3},
        {"offset_ch1", "-0.25", 0xFFFD},
        {"backlight", "on", 1},
        {"backlight", "开启", 1},
        {"parity", "even", 2},
        {"parity", "EVEN", 2},
        {"stop_bits", "1.5", 1},
        {"baud_rate", "56000", 9},
        {"baud_rate", "1000", std::nullopt},
        {"station", "247", 247},
        {"sensor_type", "J型热电偶", 17},
        {"sensor_type", "type J thermocouple", 17},
        {"sensor_type", "17", 17},
        {"sensor_type", "J", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model::FromWord(Key(c.key), c.word, kModelK).raw, c.raw) << c.key << " " << c.word;
}

}  // namespace
