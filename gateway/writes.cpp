#include "gateway/writes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "base/linefile.h"
#include "commission/apply.h"
#include "gateway/mqttnames.h"
#include "module/model.h"

namespace gateway {

namespace {

// A JSON scalar, or the text itself when it is not one ("on", "even").
QJsonValue PayloadValue(const std::string& payload) {
    QJsonParseError error;
    // The brackets make a bare scalar a whole document: 1.5 is parsed as [1.5]. An empty payload
    // gives a list of none and "1,2" a list of two, so both fall through to plain text.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString("[" + payload + "]"), &error);
    if (error.error == QJsonParseError::NoError && doc.array().size() == 1)
        return doc.array().first();
    // Trimmed, so that " on " still equals the list word "on", which is compared exactly.
    return QString::fromStdString(payload).trimmed();
}

// A JSON value as text; Qt writes whole documents only, so it goes in a
// list of one and comes out without the brackets.
std::string JsonText(const QJsonValue& value) {
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Compact output has no spaces or line breaks, so the first and last bytes are the brackets:
    // [0.2] becomes 0.2.
    return list.mid(1, list.size() - 2).toStdString();
}

// Past this a double no longer holds every whole number.
constexpr double kWholeLimit = 9007199254740992.0;  // 2^53

const char* OutcomeWord(WriteOutcome outcome) {
    switch (outcome) {
    case WriteOutcome::Written:
        return "written";
    case WriteOutcome::Refused:
        return "refused";
    case WriteOutcome::NotTaken:
        return "not_taken";
    case WriteOutcome::Unknown:
        return "unknown";
    case WriteOutcome::Mismatch:
        return "mismatch";
    case WriteOutcome::Busy:
        return "busy";
    case WriteOutcome::Offline:
        return "offline";
    }
    return "unknown";
}

// What the bus lets be written, whichever front end asks.
bool WritableOn(const BusConfig& bus, const model::Setting& setting, std::string& why) {
    if (bus.writable.count(setting.key))
        return true;
    why = setting.key + " is not writable on " + bus.name + " (see its writable key)";
    return false;
}

// Whether raw is a value the gateway writes to the station's setting.
bool ValueWritten(const BusConfig& bus, const StationConfig& station, int index, uint16_t raw, std::string& why) {
    const model::Setting& setting = model::Settings()[static_cast<size_t>(index)];
    // A module moved onto another's address would answer with it: two
    // modules on one address garble each other's answers.
    if (setting.kind == model::Kind::Station) {
        for (const StationConfig& other : bus.stations) {
            if (other.address == raw && other.address != station.address) {
                why = "station " + std::to_string(other.address) + " is already " + other.name + " on " + bus.name;
                return false;
            }
        }
    }
    // Nobody here can insist: what the command line writes only when forced,
    // the gateway does not write at all.
    commission::Values nothingKnown;
    why = commission::ForcedOnly(nothingKnown, {{index, 0, raw}}, station.modelRow);
    return why.empty();
}

}  // namespace

// An object with a "value" or an "id" is a set with its id; any other
// object is a value itself (a sensor type as a profile keeps it).
SetPayload ParseSetPayload(const std::string& payload) {
    SetPayload set{payload, "", ""};
    if (payload.size() > kSetPayloadLimit)
        return set;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(payload));
    const QJsonObject object = doc.object();
    if (!doc.isObject() || (!object.contains("value") && !object.contains("id")))
        return set;
    const QJsonValue id = object.value("id");
    if (id.isString()) {
        const QString s = id.toString();
        bool control = false;
        for (const QChar c : s)
            control = control || c.category() == QChar::Other_Control;
        // An id that reads as another would make a result seem to answer
        // someone else's set: refused without being echoed.
        const std::string lookalike = mqttnames::CheckLookalike(s.toStdString());
        if (s.isEmpty() || static_cast<size_t>(s.size()) > kSetIdLimit || control)
            set.refusal =
                "the id is to be 1 to " + std::to_string(kSetIdLimit) + " characters long, without control characters";
        else if (!lookalike.empty())
            set.refusal = "the id " + lookalike;
        else
            set.id = JsonText(id);
    } else if (id.isDouble()) {
        const double n = id.toDouble();
        if (n != std::floor(n) || std::fabs(n) > kWholeLimit)
            set.refusal = "a number as an id is to be a whole number";
        else
            set.id = JsonText(id);
    } else if (!id.isUndefined()) {
        set.refusal = "the id is to be a string or a whole number";
    }
    for (auto it = object.begin(); it != object.end() && set.refusal.empty(); ++it) {
        if (it.key() != "value" && it.key() != "id")
            set.refusal = "a set takes \"value\" and \"id\", not \"" + it.key().toStdString() + "\"";
    }
    const QJsonValue value = object.value("value");
    if (set.refusal.empty() && (value.isUndefined() || value.isNull()))
        set.refusal = "the set has no \"value\"";
    set.value = value.isUndefined() ? "" : JsonText(value);
    return set;
}

// Each + matches exactly one topic level: the station, then the key.
std::string SetSubscription(const MqttConfig& mqtt) { return mqtt.prefix + "/+/set/+"; }

std::optional<SetTopic> ParseSetTopic(const MqttConfig& mqtt, const std::string& topic) {
    const std::string head = mqtt.prefix + "/";
    if (topic.compare(0, head.size(), head) != 0)
        return std::nullopt;
    const std::string rest = topic.substr(head.size());
    const size_t mark = rest.find("/set/");
    // With the prefix removed, "oven/set/offset_ch3" has its mark at 4, giving "oven" and, five
    // characters on, "offset_ch3". A mark at 0 means an empty station name.
    if (mark == std::string::npos || mark == 0)
        return std::nullopt;
    SetTopic set{rest.substr(0, mark), rest.substr(mark + 5)};
    // The first "/set/" splits the topic, so a further slash in either part means more levels than
    // the subscription has.
    if (set.station.find('/') != std::string::npos || set.key.empty() || set.key.find('/') != std::string::npos)
        return std::nullopt;
    return set;
}

std::optional<WriteAsk> CheckWrite(const MqttConfig& mqtt, const BusConfig& bus, const StationConfig& station,
                                   const std::string& key, const std::string& payload, std::string& why) {
    if (payload.size() > kSetPayloadLimit) {
        why = "the value is " + std::to_string(payload.size()) + " bytes long; a setting's value is at most " +
              std::to_string(kSetPayloadLimit);
        return std::nullopt;
    }
    if (!mqtt.allowWrites) {
        why = "writes are not allowed (allow_writes = false)";
        return std::nullopt;
    }
    const int index = model::IndexOfKey(key);
    if (index < 0) {
        why = "no setting is called " + key;
        return std::nullopt;
    }
    const model::Setting& setting = model::Settings()[static_cast<size_t>(index)];
    if (!WritableOn(bus, setting, why))
        return std::nullopt;
    const model::Parsed parsed = model::FromJson(setting, PayloadValue(payload), station.modelRow);
    if (!parsed.raw) {
        why = model::RefusalText(setting, parsed.refusal, station.modelRow);
        return std::nullopt;
    }
    if (!ValueWritten(bus, station, index, *parsed.raw, why))
        return std::nullopt;
    return WriteAsk{index, *parsed.raw, JsonText(model::ToJson(setting, *parsed.raw, station.modelRow)), ""};
}

SettingCheck CheckSettingWrite(const BusConfig& bus, const StationConfig& station, int setting, uint16_t raw,
                               std::string& why) {
    if (!WritableOn(bus, model::Settings()[static_cast<size_t>(setting)], why))
        return SettingCheck::NotWritable;
    return ValueWritten(bus, station, setting, raw, why) ? SettingCheck::Allowed : SettingCheck::Refused;
}

Message ResultMessage(const MqttConfig& mqtt, const StationConfig& station, int64_t timeMs, const std::string& key,
                      const std::string& payload, WriteOutcome outcome, const std::string& detail,
                      const std::string& id) {
    QJsonObject result{
        {"time", QString::fromStdString(IsoLocalTime(timeMs))},
        {"setting", QString::fromStdString(key)},
        {"value", payload.size() > kSetPayloadLimit ? QJsonValue() : PayloadValue(payload)},
        {"result", OutcomeWord(outcome)},
        {"detail", QString::fromStdString(detail)},
    };
    // Parsing the JSON text restores the id's type: 42 goes out as a number, "42" in quotes as a
    // string. A set without an id gets no "id" key.
    if (!id.empty())
        result.insert("id", PayloadValue(id));
    return {StationTopic(mqtt, station, "result"), QJsonDocument(result).toJson(QJsonDocument::Compact).toStdString(),
            false, 1};
}

}  // namespace gateway
