// The gateway's plain parts: when stations are polled, when they count as
// offline, what is published and which writes are let through.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <clocale>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "gateway/availability.h"
#include "gateway/messages.h"
#include "gateway/schedule.h"
#include "gateway/writes.h"

namespace gateway {
namespace {

// Text that does not parse gives an empty object here, and a missing key then reads as an empty
// string or 0. A malformed payload so shows up as a failed comparison in the test, not as a crash.
QJsonObject Json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

// With an interval of 0 all three stations are due at every look, so a scheduler that took the
// first one due would poll station 0 for ever. The order 0, 1, 2, 0, 1, 2 shows that having just
// been polled puts a station behind the others.
TEST(PollSchedule, StationsTakeTurnsWhenTheBusCannotKeepUp) {
    PollSchedule schedule(3, 0);
    std::vector<int> order;
    // Starts at a value that no wait can have, so that the 0 checked at the end must have been
    // written by Next.
    int64_t wait = -1;
    for (int64_t now = 0; now < 6; ++now) {
        const auto next = schedule.Next(now, wait);
        ASSERT_TRUE(next);
        order.push_back(*next);
        // Next only proposes a station; Began records that its poll started and when. Without this
        // call the turn would not pass on.
        schedule.Began(*next, now);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(wait, 0);
}

// Due times follow each station's own last start: polls at 0 and 40 make the two due at 1000 and
// 1040, so at 500 nothing is due and the wait is the 500 ms left until station 0.
TEST(PollSchedule, EachStationWaitsOneIntervalFromItsLastPoll) {
    PollSchedule schedule(2, 1000);
    int64_t wait = 0;
    schedule.Began(*schedule.Next(0, wait), 0);
    schedule.Began(*schedule.Next(40, wait), 40);
    EXPECT_FALSE(schedule.Next(500, wait));
    EXPECT_EQ(wait, 500);
    EXPECT_EQ(schedule.Next(1000, wait), 0);
    // A late poll does not pull the next one earlier to catch up.
    schedule.Began(0, 1700);
    // Station 1 has been due since 1040, while station 0, begun at 1700, is now due at 2700.
    EXPECT_EQ(schedule.Next(1700, wait), 1);
    schedule.Began(1, 1700);
    // Both stations are due at 2700, which leaves 700 ms. Had station 0 kept to a fixed grid of
    // 1000, 2000 and so on, it would have been returned here.
    EXPECT_FALSE(schedule.Next(2000, wait));
    EXPECT_EQ(wait, 700);
}

// The calls return a change, not a state: true for gone online, false for gone offline, and
// nothing when there is no news to publish. The expectations depend on their order, since all of
// them drive one object.
TEST(Availability, OfflineAfterThreeMissesOnlineAtTheNextAnswer) {
    Availability a;
    EXPECT_FALSE(a.Online());
    EXPECT_EQ(a.Answered(), true);
    EXPECT_EQ(a.Answered(), std::nullopt) << "told once";
    EXPECT_EQ(a.Missed(), std::nullopt);
    EXPECT_EQ(a.Missed(), std::nullopt);
    // Two misses came before this answer. If it did not clear them, the very next miss would be
    // the third and would report offline too early.
    EXPECT_EQ(a.Answered(), std::nullopt) << "an answer starts the count again";
    EXPECT_EQ(a.Missed(), std::nullopt);
    EXPECT_EQ(a.Missed(), std::nullopt);
    EXPECT_EQ(a.Missed(), false);
    EXPECT_EQ(a.Missed(), std::nullopt);
    EXPECT_EQ(a.Answered(), true);
    EXPECT_EQ(a.PortGone(), false) << "a lost port does not wait for three misses";
    EXPECT_EQ(a.PortGone(), std::nullopt);
}

// Online() is false from the start, yet the third miss still has to return false as news. Not yet
// known and known to be offline are therefore different states inside, and merging them would
// leave a dead station unannounced.
TEST(Availability, AStationThatNeverAnswersIsToldOffline) {
    Availability a;
    a.Missed();
    a.Missed();
    EXPECT_EQ(a.Missed(), false);
}

// The prefix has two levels on purpose of the checks below: topics keep its slash, discovery ids
// turn it into an underscore (plant_trm), and the set topic parser must strip it whole.
MqttConfig Mqtt() {
    MqttConfig m;
    m.prefix = "plant/trm";
    return m;
}

TEST(Messages, StateCarriesDegreesInTheCLocaleAndNullsForFaults) {
    // The string setlocale returns may be overwritten by the next call to it, so the name is
    // copied before the locale is changed.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    // German writes a decimal comma. Formatting that followed the locale would turn 23.4 into
    // 23,4, which JSON reads as two array elements.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    watch::Sample sample;
    // This is 6 December 2025, 05:46 UTC. The check further down compares only the start of the
    // date, so it holds in any time zone.
    sample.timeMs = 1765000000000;
    // Readings in tenths of a degree: the first eight are the channels, the ninth is the module's
    // own temperature. So -15 becomes -1.5, 251 becomes 25.1, and the sensor error mark must
    // become null and not a number.
    const int16_t tenths[watch::kValues] = {234, -15, watch::kSensorError, 0, 1000, -2000, 5, 6, 251};
    for (int i = 0; i < watch::kValues; ++i)
        sample.tenths[static_cast<size_t>(i)] = tenths[i];
    const Message m = StateMessage(Mqtt(), {7, "kiln", 2}, sample, 4660);
    // Put back before the checks, so that parsing and the later tests run in the locale they
    // started with.
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_EQ(m.topic, "plant/trm/kiln/state");
    EXPECT_TRUE(m.retain);
    // Compared as text because parsing would hide how the numbers were written, for example 100
    // against 100.0.
    EXPECT_NE(m.payload.find("\"temperatures\":[23.4,-1.5,null,0,100,-200,0.5,0.6]"), std::string::npos) << m.payload;
    const QJsonObject state = Json(m.payload);
    EXPECT_EQ(state["module_temperature"].toDouble(), 25.1);
    EXPECT_EQ(state["hardware_id"].toInt(), 4660);
    EXPECT_TRUE(state["time"].toString().startsWith("2025-12-0"));
}

// Nine messages are eight channels and the module temperature. They share one device identifier,
// which groups them under one device, while each unique_id must differ or one sensor would
// displace another.
TEST(Messages, DiscoveryGivesEveryChannelItsOwnSensorUnderOneDevice) {
    const StationConfig station{3, "dryer", 1};
    BusConfig bus;
    bus.stations = {station};
    const auto messages = Discovery(Mqtt(), bus, station);
    ASSERT_EQ(messages.size(), 9u);
    std::set<QString> ids;
    for (const Message& m : messages) {
        const QJsonObject c = Json(m.payload);
        EXPECT_TRUE(m.retain);
        EXPECT_EQ(m.topic.rfind("homeassistant/sensor/plant_trm_dryer/", 0), 0u) << m.topic;
        EXPECT_EQ(c["state_topic"].toString(), "plant/trm/dryer/state");
        EXPECT_EQ(c["device"].toObject()["identifiers"].toArray()[0].toString(), "plant_trm_dryer");
        EXPECT_EQ(c["device"].toObject()["model"].toString(), "TRM4820P");
        EXPECT_EQ(c["availability"].toArray().size(), 2);
        EXPECT_EQ(c["expire_after"].toInt(), ExpireAfterS(bus));
        ids.insert(c["unique_id"].toString());
    }
    EXPECT_EQ(ids.size(), 9u);
    // The index in the template counts from 0, like the array in the state payload, so message 2
    // reads the third channel.
    EXPECT_EQ(Json(messages[2].payload)["value_template"].toString(), "{{ value_json.temperatures[2] }}");
    EXPECT_EQ(Json(messages[8].payload)["value_template"].toString(), "{{ value_json.module_temperature }}");

    MqttConfig off = Mqtt();
    off.discovery = false;
    EXPECT_TRUE(Discovery(off, bus, station).empty());
}

// Long enough for the slowest round a live station's state can take, three
// times over, and never a few seconds only; not a minute longer than that.
TEST(Messages, DiscoveryExpiresAfterThreeOfTheStationsLongestGaps) {
    // The gap is the longer of the interval and a full round of stations x 2 x timeout; when
    // publishing on change, the heartbeat counts as well. Three gaps are rounded up to whole
    // seconds, with a floor of 10. The last row: 32 x 2 x 1000 ms = 64 s, longer than the 10 s
    // heartbeat, so 192 s. With onChange false the heartbeat plays no part, or the first row would
    // give 180.
    struct Case {
        int stations;
        int intervalMs;
        int timeoutMs;
        bool onChange;
        int heartbeatS;
        int expireS;
    } const cases[] = {
        {1, 1000, 300, false, 60, 10},    // 3 x 1 s, raised to the floor
        {3, 200, 100, false, 60, 10},     // 3 x 600 ms round, raised to the floor
        {4, 4000, 100, false, 60, 12},    // the interval rules: 3 x 4 s
        {3, 3500, 100, false, 60, 11},    // 10.5 s, rounded up
        {8, 1000, 500, false, 60, 24},    // 8 stations x 2 x 500 ms = 8 s round, x 3
        {2, 1000, 300, true, 60, 180},    // on change: the heartbeat, x 3
        {32, 1000, 1000, true, 10, 192},  // a slow line outlasts the heartbeat
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stations);
        BusConfig bus;
        bus.intervalMs = c.intervalMs;
        bus.timeoutMs = c.timeoutMs;
        bus.publishOnChange = c.onChange;
        bus.heartbeatS = c.heartbeatS;
        for (int i = 1; i <= c.stations; ++i)
            bus.stations.push_back({i, "s" + std::to_string(i), 0});
        EXPECT_EQ(ExpireAfterS(bus), c.expireS);
        // The figure is checked in the published message too, so the function and the payload
        // cannot drift apart.
        EXPECT_EQ(Json(Discovery(Mqtt(), bus, bus.stations[0]).front().payload)["expire_after"].toInt(), c.expireS);
    }
}

// Every topic the station was published on, and nothing else, is emptied
// and retained, which is how a broker forgets a topic.
TEST(Messages, RemovalEmptiesTheStationsStateAvailabilityAndDiscovery) {
    const StationConfig station{3, "dryer", 1};
    BusConfig bus;
    // The discovery topics are taken from Discovery itself, so a topic added there and forgotten
    // in Removal makes the sets differ.
    std::set<std::string> expected{"plant/trm/dryer/state", "plant/trm/dryer/availability"};
    for (const Message& m : Discovery(Mqtt(), bus, station))
        expected.insert(m.topic);
    std::set<std::string> cleared;
    for (const Message& m : Removal(Mqtt(), station)) {
        EXPECT_TRUE(m.retain);
        EXPECT_TRUE(m.payload.empty()) << m.topic;
        cleared.insert(m.topic);
    }
    EXPECT_EQ(cleared, expected);
    MqttConfig off = Mqtt();
    off.discovery = false;
    // With discovery off there are only the state and availability topics to clear.
    EXPECT_EQ(Removal(off, station).size(), 2u);
}

TEST(Writes, SetTopicsAreTheStationAndTheSettingUnderThePrefix) {
    const MqttConfig m = Mqtt();
    const auto set = ParseSetTopic(m, "plant/trm/kiln/set/offset_ch3");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->station, "kiln");
    EXPECT_EQ(set->key, "offset_ch3");
    // Not sets, in order: a state topic, an empty setting name, no station level, a foreign
    // prefix, a station name of two levels, and a setting name of two levels.
    for (const char* other : {"plant/trm/kiln/state", "plant/trm/kiln/set/", "plant/trm/set/x",
                              "other/kiln/set/backlight", "plant/trm/a/b/set/backlight", "plant/trm/kiln/set/a/b"})
        EXPECT_FALSE(ParseSetTopic(m, other)) << other;
}

TEST(Writes, OnlyAllowedListedAndHoldableValuesGetThrough) {
    MqttConfig allowed = Mqtt();
    allowed.allowWrites = true;
    BusConfig bus;
    bus.name = "line1";
    bus.writable = {"offset_ch1", "enable_ch2", "sensor_type", "baud_rate", "stop_bits", "station"};
    const StationConfig station{1, "kiln", 2};  // TRM4820K
    // The second station occupies address 7 on the same line, which is what makes moving kiln to 7
    // a refusal, while 8 is free and 1 is kiln's own.
    bus.stations = {station, {7, "dryer", 2}};
    // 302 bytes with the quotes, over the limit of 256 that the refusal names.
    const std::string tooLong = "\"" + std::string(300, 'x') + "\"";
    // Offsets go out in tenths as a 16-bit register value: 1.5 is 15, and -0.5 is -5, stored as
    // 65531. The range written is -128 to 127 tenths, so 12.8 is the first value too high. Finer
    // input is rounded to a tenth, as 0.16 becomes 2 and is shown as 0.2.
    struct Case {
        bool allowWrites;
        const char* key;
        const char* payload;
        std::optional<uint16_t> value;  // nothing: refused
        const char* why;                // a fragment of the reason, or of the value reported written
    } const cases[] = {
        {false, "offset_ch1", "1.5", std::nullopt, "allow_writes"},
        {true, "offset_ch1", "1.5", 15, ""},
        {true, "offset_ch1", "-0.5", static_cast<uint16_t>(-5), ""},
        {true, "offset_ch1", "12.8", std::nullopt, ""},
        {true, "offset_ch1", "1,5", std::nullopt, ""},
        // Every refused offset names the range this tool writes.
        {true, "offset_ch1", "20", std::nullopt, "this tool writes an offset from -12.8 to 12.7"},
        {true, "offset_ch1", "+20", std::nullopt, "this tool writes one from -12.8 to 12.7"},
        {true, "offset_ch1", "4000", std::nullopt, "holds -3276.8 to 3276.7 degrees; this tool writes"},
        {true, "enable_ch2", "off", 0, ""},
        {true, "enable_ch2", "\"on\"", 1, ""},
        {true, "enable_ch3", "on", std::nullopt, "not writable"},
        {true, "backlight", "on", std::nullopt, "not writable"},
        {true, "no_such", "1", std::nullopt, "no setting"},
        {true, "baud_rate", "19200", 6, ""},
        {true, "sensor_type", "255", std::nullopt, "TRM4820K"},
        // What the command line writes only when forced, nobody can force here.
        {true, "baud_rate", "43000", std::nullopt, "cannot open"},
        {true, "baud_rate", "56000", std::nullopt, "cannot open"},
        {true, "stop_bits", "1.5", std::nullopt, "cannot open"},
        {true, "station", "0", std::nullopt, "1 to 247"},
        {true, "station", "7", std::nullopt, "station 7 is already dryer on line1"},
        {true, "station", "1", 1, "1"},
        {true, "station", "8", 8, "8"},
        {true, "sensor_type", tooLong.c_str(), std::nullopt, "at most 256"},
        {true, "sensor_type", R"({"code": 17, "name": "K型热电偶"})", std::nullopt, "TRM4820K"},
        // What is reported is what the module will hold.
        {true, "offset_ch1", "0.05", 1, "0.1"},
        {true, "offset_ch1", "0.04", 0, "0"},
        {true, "offset_ch1", "0.16", 2, "0.2"},
        {true, "sensor_type", "17", 17, "J型热电偶"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.payload);
        // A fresh copy for each case, so that switching writes off in one does not carry over to
        // the next.
        MqttConfig m = allowed;
        m.allowWrites = c.allowWrites;
        std::string why;
        const auto ask = CheckWrite(m, bus, station, c.key, c.payload, why);
        // This one must stop the test on failure, because the lines below dereference both
        // optionals.
        ASSERT_EQ(ask.has_value(), c.value.has_value()) << why;
        if (ask) {
            EXPECT_EQ(ask->value, *c.value);
            EXPECT_NE(ask->shown.find(c.why), std::string::npos) << ask->shown;
        } else
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// A result says what happened without repeating what it should not.
TEST(Writes, ResultsNameTheOutcomeAndNeverEchoAnOverlongValue) {
    // A result is an event and not a state, so it is not retained: a later subscriber must not
    // take an old outcome for a new one. The value comes back as a JSON number, not as the text
    // that was sent.
    const StationConfig station{1, "kiln", 2};
    const struct {
        WriteOutcome outcome;
        const char* word;
    } outcomes[] = {{WriteOutcome::Written, "written"},    {WriteOutcome::Refused, "refused"},
                    {WriteOutcome::NotTaken, "not_taken"}, {WriteOutcome::Unknown, "unknown"},
                    {WriteOutcome::Mismatch, "mismatch"},  {WriteOutcome::Busy, "busy"},
                    {WriteOutcome::Offline, "offline"}};
    for (const auto& o : outcomes) {
        const Message m = ResultMessage(Mqtt(), station, 0, "offset_ch1", "1.5", o.outcome, "");
        EXPECT_EQ(m.topic, "plant/trm/kiln/result");
        EXPECT_FALSE(m.retain);
        EXPECT_EQ(Json(m.payload)["result"].toString().toStdString(), o.word);
        EXPECT_EQ(Json(m.payload)["value"].toDouble(), 1.5);
    }
    // One byte past the limit. The search for a short run of the letter also catches an echo that
    // was merely cut down.
    const std::string flood(kSetPayloadLimit + 1, 'A');
    const Message m = ResultMessage(Mqtt(), station, 0, "offset_ch1", flood, WriteOutcome::Refused, "too long");
    EXPECT_EQ(m.payload.find("AAAA"), std::string::npos) << m.payload;
    EXPECT_TRUE(Json(m.payload)["value"].isNull());
}

// A set may come with an id to find its result by; the value alone works as
// it always did, and an object that is a value (a sensor type) stays one.
TEST(Writes, ASetsIdIsReadAndRefusedWhenItCannotBeEchoed) {
    const std::string longId(kSetIdLimit + 1, 'i');
    // An object counts as a wrapper once it has a "value" or an "id"; the bare sensor type object
    // has neither and passes through unchanged. A wrapped object is written out again compactly,
    // so {"code": 17} loses its space. The id is kept as JSON text, quotes included. An unusable
    // id is left empty, but a good one survives other errors, so that the refusal can still be
    // matched to its set. The payload split over two lines contains a real line break, the control
    // character refused.
    struct Case {
        std::string payload;
        std::string value;  // what CheckWrite is given
        std::string id;     // as JSON text
        const char* refusal;
    } const cases[] = {
        {"1.5", "1.5", "", ""},
        {"on", "on", "", ""},
        {R"({"code": 17, "name": "J"})", R"({"code": 17, "name": "J"})", "", ""},
        {R"({"value": 1.5, "id": "abc"})", "1.5", R"("abc")", ""},
        {R"( {"id": 42, "value": "on"} )", R"("on")", "42", ""},
        {R"({"value": {"code": 17}, "id": "t"})", R"({"code":17})", R"("t")", ""},
        {R"({"value": 1.5})", "1.5", "", ""},
        {R"({"id": "abc"})", "", R"("abc")", R"(no "value")"},
        {R"({"value": null, "id": "abc"})", "null", R"("abc")", R"(no "value")"},
        {R"({"value": 1, "id": "abc", "vaule": 2})", "1", R"("abc")", R"(not "vaule")"},
        {R"({"value": 1, "id": 1.5})", "1", "", "whole number"},
        {R"({"value": 1, "id": ""})", "1", "", "1 to 64"},
        {R"({"value": 1, "id": ")" + longId + R"("})", "1", "", "1 to 64"},
        {R"({"value": 1, "id": "a
b"})",
         "1", "", "control"},
        {R"({"value": 1, "id": [1]})", "1", "", "a string or a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const SetPayload set = ParseSetPayload(c.payload);
        EXPECT_EQ(set.value, c.value);
        EXPECT_EQ(set.id, c.id);
        // Any text contains an empty fragment, so the cases without a refusal need an exact
        // comparison instead.
        if (*c.refusal)
            EXPECT_NE(set.refusal.find(c.refusal), std::string::npos) << set.refusal;
        else
            EXPECT_EQ(set.refusal, "");
    }
    // Well-formed and with a usable id, so only its length can keep it from being unwrapped.
    const std::string flood = R"({"value": 1, "id": "abc", "x": ")" + std::string(kSetPayloadLimit, 'A') + R"("})";
    EXPECT_EQ(ParseSetPayload(flood).value, flood) << "left whole, for CheckWrite to refuse unread";
    EXPECT_EQ(ParseSetPayload(flood).id, "");
}

TEST(Writes, AResultCarriesItsSetsIdAsItCame) {
    const StationConfig station{1, "kiln", 2};
    for (const std::string id : {R"("abc")", "42"}) {
        const QJsonObject r =
            Json(ResultMessage(Mqtt(), station, 0, "offset_ch1", "1.5", WriteOutcome::Refused, "no", id).payload);
        // A JSON document holds an array or an object at its top, so the id is wrapped in an array
        // to turn it back into text. The number must give [42]; sent back as a string it would
        // give ["42"].
        EXPECT_EQ(QJsonDocument(QJsonArray{r["id"]}).toJson(QJsonDocument::Compact).toStdString(), "[" + id + "]");
    }
    // Without an id the key is left out altogether, not set to null.
    EXPECT_FALSE(
        Json(ResultMessage(Mqtt(), station, 0, "offset_ch1", "1.5", WriteOutcome::Written, "").payload).contains("id"));
}

}  // namespace
}  // namespace gateway
