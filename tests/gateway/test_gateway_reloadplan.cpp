// What a reload changes, worked out before anything is touched: which buses
// go on, which restart, what the broker must forget and what it must hear.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gateway/reloadplan.h"

namespace gateway {
namespace {

BusConfig Bus(const std::string& name, std::vector<StationConfig> stations) {
    BusConfig bus;
    bus.name = name;
    bus.port = "COM1";
    bus.stations = std::move(stations);
    return bus;
}

Config Plant() {
    Config c;
    c.mqtt.prefix = "plant";
    c.buses = {Bus("hall", {{1, "boiler", 0}, {2, "kiln", 0}}), Bus("yard", {{1, "tank", 0}}),
               Bus("shed", {{4, "dryer", 0}})};
    return c;
}

std::set<std::string> Topics(const std::vector<Message>& messages) {
    std::set<std::string> topics;
    for (const Message& m : messages) {
        EXPECT_TRUE(m.retain && m.payload.empty()) << m.topic << " is cleared";
        topics.insert(m.topic);
    }
    return topics;
}

std::set<std::string> StationTopics(const MqttConfig& mqtt, const std::string& name) {
    std::set<std::string> topics;
    for (const Message& m : Removal(mqtt, {1, name, 0}))
        topics.insert(m.topic);
    return topics;
}

// A change to any field is a change of the section, whatever field it is;
// where the section stands in the file is not.
TEST(ReloadPlan, EverySettingOfABusMakesItAnotherButItsPlaceInTheFile) {
    const BusConfig base = Plant().buses[0];
    BusConfig moved = base;
    moved.line = 40;
    EXPECT_TRUE(moved == base);
    const std::vector<std::function<void(BusConfig&)>> changes = {
        [](BusConfig& b) { b.port = "COM2"; },
        [](BusConfig& b) { b.baud = 19200; },
        [](BusConfig& b) { b.parityIndex = 2; },
        [](BusConfig& b) { b.stopIndex = 1; },
        [](BusConfig& b) { b.intervalMs = 500; },
        [](BusConfig& b) { b.timeoutMs = 200; },
        [](BusConfig& b) { b.stations[1].address = 3; },
        [](BusConfig& b) { b.stations[1].modelRow = 2; },
        [](BusConfig& b) { b.stations.pop_back(); },
        [](BusConfig& b) { b.writable.insert("backlight"); },
        [](BusConfig& b) { b.publishOnChange = true; },
        [](BusConfig& b) { b.deadbandMilli = 100; },
        [](BusConfig& b) { b.heartbeatS = 30; },
        [](BusConfig& b) { b.unitOffset = 10; },
        [](BusConfig& b) { b.direction.mode = direction::Mode::Rts; },
        [](BusConfig& b) { b.direction.delayAfterMs = 1; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        BusConfig changed = base;
        changes[i](changed);
        EXPECT_TRUE(changed != base) << "change " << i;
    }
    MqttConfig mqtt;
    MqttConfig other = mqtt;
    other.password = "new";
    EXPECT_TRUE(other != mqtt) << "a new password is a new session";
}

TEST(ReloadPlan, BusesAreKeptRestartedAddedAndRemovedByName) {
    const Config old = Plant();
    Config next = Plant();
    next.buses[0].line = 99;         // hall: only moved
    next.buses[1].intervalMs = 500;  // yard: changed
    next.buses.pop_back();           // shed: gone, dryer with it
    next.buses.insert(next.buses.begin(), Bus("roof", {{9, "fan", 0}}));
    const ReloadPlan plan = PlanReload(old, next);
    ASSERT_EQ(plan.kept.size(), 3u);
    EXPECT_EQ(plan.kept[0], std::nullopt);  // roof, new
    EXPECT_EQ(plan.kept[1], 0u);            // hall goes on, at its new place
    EXPECT_EQ(plan.kept[2], std::nullopt);  // yard, restarted
    EXPECT_EQ(plan.stopped, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(plan.restarted, std::set<size_t>{1}) << "yard stops to start again, shed for good";
    EXPECT_EQ(plan.busesKept, 1);
    EXPECT_EQ(plan.busesRestarted, 1);
    EXPECT_EQ(plan.busesAdded, 1);
    EXPECT_EQ(plan.busesRemoved, 1);
    EXPECT_EQ(plan.stationsAdded, std::vector<std::string>{"fan"});
    EXPECT_EQ(plan.stationsRemoved, std::vector<std::string>{"dryer"});
    EXPECT_FALSE(plan.newSession);
    EXPECT_NE(plan.Summary().find("1 kept, 1 restarted, 1 added, 1 removed"), std::string::npos) << plan.Summary();

    // Only the station that left is cleared; a station moved to another
    // bus keeps its topics.
    next.buses[0].stations.push_back({4, "dryer", 0});  // roof
    next.buses[2].stations.clear();                     // yard: tank leaves
    EXPECT_EQ(Topics(Retired(old, next)), StationTopics(old.mqtt, "tank"));
}

TEST(ReloadPlan, ANewMqttSectionRestartsEveryBusInANewSession) {
    const Config old = Plant();
    Config next = Plant();
    next.mqtt.statsIntervalS = 10;
    const ReloadPlan plan = PlanReload(old, next);
    EXPECT_TRUE(plan.newSession);
    EXPECT_EQ(plan.busesKept, 0);
    EXPECT_EQ(plan.busesRestarted, 3);
    EXPECT_EQ(plan.stopped.size(), 3u);
    EXPECT_EQ(plan.restarted, (std::set<size_t>{0, 1, 2}));
    EXPECT_TRUE(Retired(old, next).empty()) << "the same topics: nothing to clear";
}

// What the old configuration published and the new one will not is
// cleared; what both publish is left for the new one to overwrite.
TEST(ReloadPlan, TopicsTheNewFileNoLongerUsesAreCleared) {
    const Config old = Plant();
    std::set<std::string> states, discovery;
    for (const char* name : {"boiler", "kiln", "tank", "dryer"}) {
        for (const std::string& topic : StationTopics(old.mqtt, name))
            (topic.rfind("plant/", 0) == 0 ? states : discovery).insert(topic);
    }
    std::set<std::string> everything = states;
    everything.insert(discovery.begin(), discovery.end());
    everything.insert("plant/gateway/availability");
    std::set<std::string> topicsAndGateway = states;
    topicsAndGateway.insert("plant/gateway/availability");
    const struct {
        const char* what;
        std::function<void(MqttConfig&)> change;
        std::set<std::string> cleared;
    } cases[] = {
        {"new prefix", [](MqttConfig& m) { m.prefix = "site"; }, everything},
        {"another broker", [](MqttConfig& m) { m.host = "10.0.0.2"; }, everything},
        {"new discovery prefix", [](MqttConfig& m) { m.discoveryPrefix = "ha"; }, discovery},
        {"discovery off", [](MqttConfig& m) { m.discovery = false; }, discovery},
        {"new client id", [](MqttConfig& m) { m.clientId = "other"; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config next = Plant();
        c.change(next.mqtt);
        EXPECT_EQ(Topics(Retired(old, next)), c.cleared);
    }
}

TEST(ReloadPlan, DiscoveryIsSentAgainOnlyWhereItChanged) {
    Config old = Plant();
    old.buses[2].timeoutMs = 3000;  // a slow line: its round, not the floor, sets the expiry
    EXPECT_TRUE(ChangedDiscovery(old, old).empty());
    Config next = old;
    next.buses[1].intervalMs = 20000;                  // tank's expiry grows
    next.buses[2].stations.push_back({5, "oven", 0});  // a new station
    // tank's and oven's, and dryer's: the bus's round grew with oven.
    std::set<std::string> expected;
    const std::pair<size_t, size_t> changed[] = {{1, 0}, {2, 0}, {2, 1}};
    for (const auto& [bus, station] : changed) {
        for (const Message& m : Discovery(next.mqtt, next.buses[bus], next.buses[bus].stations[station]))
            expected.insert(m.topic);
    }
    std::set<std::string> sent;
    for (const Message& m : ChangedDiscovery(old, next)) {
        EXPECT_FALSE(m.payload.empty());
        sent.insert(m.topic);
    }
    EXPECT_EQ(sent, expected);
}

}  // namespace
}  // namespace gateway
