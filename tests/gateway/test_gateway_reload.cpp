// The gateway reading its file again on SIGHUP, as a program against a real
// mosquitto broker and simulated modules, while a subscriber watches: what
// did not change goes on without a pause, a station that left is taken off
// the broker, a new one publishes, a faulty file changes nothing; and Home
// Assistant coming back, and sets with an id.
#include <signal.h>

#include <QElapsedTimer>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/gateway/gateway_fixture.h"

namespace {

using namespace gatewaytest;

class Reload : public ::testing::Test {
protected:
    // The serial servers first: the pseudo-terminal's simulator leaves its
    // runtime folder in the environment, where the gateway finds COMn.
    SimProcess remote{{"--tcp", "127.0.0.1:0", "--addr", "5"}};
    SimProcess annex{{"--tcp", "127.0.0.1:0", "--addr", "6", "--temp", "1=61.5"}};
    SimProcess bus{{"--also-station", "2-3"}};
    MosquittoBroker broker;
    QTemporaryDir dir;
    const QString path = dir.filePath("gateway.conf");

    std::string Mqtt(const std::string& extra = "") const {
        return "[mqtt]\nport = " + std::to_string(broker.Port()) + "\nclient_id = test-gateway\n" + extra + "\n";
    }
    std::string Bench(const std::string& interval = "0.2") const {
        return "[bench]\nport = " + bus.Com().toStdString() + "\ninterval = " + interval +
               "\ntimeout = 100\nstations = 1:boiler 2:kiln 3:dryer\n";
    }
    std::string Remote() const {
        return "[remote]\nport = " + remote.Announced() + "\ninterval = 0.2\ntimeout = 200\nstations = 5:kiln2\n";
    }
    std::string Annex() const {
        return "[annex]\nport = " + annex.Announced() + "\ninterval = 0.2\ntimeout = 200\nstations = 6:oven\n";
    }
    void Write(const std::string& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.c_str());
    }
    std::unique_ptr<CliRunning> Start(const std::string& text) {
        Write(text);
        return std::make_unique<CliRunning>(TRM_GATEWAY_PATH, QStringList{"--config", path});
    }
    static bool Online(Subscriber& sub, const std::vector<std::string>& stations) {
        for (const std::string& s : stations) {
            if (!sub.WaitLatest("trm4820/" + s + "/availability", "online"))
                return false;
        }
        return true;
    }
    // The longest wait, in ms, between two states of any of the stations
    // while act runs and windowMs after, seen every few milliseconds.
    static qint64 LongestGap(Subscriber& sub, const std::vector<std::string>& stations, int windowMs,
                             const std::function<void()>& act) {
        std::map<std::string, size_t> seen;
        for (const std::string& s : stations)
            seen[s] = sub.Count("trm4820/" + s + "/state");
        std::map<std::string, qint64> last;
        qint64 longest = 0;
        QElapsedTimer t;
        t.start();
        act();
        while (t.elapsed() < windowMs) {
            WaitUntil([] { return false; }, 5);
            for (const std::string& s : stations) {
                const size_t now = sub.Count("trm4820/" + s + "/state");
                if (now == seen[s])
                    continue;
                seen[s] = now;
                longest = std::max(longest, t.elapsed() - (last.count(s) ? last[s] : 0));
                last[s] = t.elapsed();
            }
        }
        for (const std::string& s : stations)
            longest = std::max(longest, t.elapsed() - (last.count(s) ? last[s] : 0));
        return longest;
    }
};

std::vector<std::string> KilnTwoTopics() {
    std::vector<std::string> topics{"trm4820/kiln2/state", "trm4820/kiln2/availability"};
    for (const char* object : {"ch1", "ch2", "ch3", "ch4", "ch5", "ch6", "ch7", "ch8", "module"})
        topics.push_back(std::string("homeassistant/sensor/trm4820_kiln2/") + object + "/config");
    return topics;
}

// The remote bus leaves the file and the annex comes in, while the bench
// bus, the same in both files, goes on polling as if nothing happened; then
// the bench bus itself changes and is started again without its stations
// ever being told offline.
TEST_F(Reload, SighupAddsAndRemovesStationsWhileTheRestGoesOn) {
    Subscriber sub(broker.Port());
    auto gw = Start(Mqtt() + Bench() + Remote());
    ASSERT_TRUE(Online(sub, {"boiler", "kiln", "dryer", "kiln2"})) << gw->Err();
    ASSERT_TRUE(WaitUntil([&] { return !sub.Latest("homeassistant/sensor/trm4820_kiln2/ch1/config").empty(); }, 5000));
    const size_t boilerOnline = sub.Count("trm4820/boiler/availability");

    Write(Mqtt() + Bench() + Annex());
    const qint64 gap = LongestGap(sub, {"boiler", "kiln", "dryer"}, 3000, [&] { gw->Signal(SIGHUP); });
    ASSERT_TRUE(gw->WaitForErr("1 kept, 0 restarted, 1 added, 1 removed")) << gw->Err();
    EXPECT_NE(gw->Err().find("stations added: oven; stations removed: kiln2"), std::string::npos) << gw->Err();
    EXPECT_LT(gap, 1000) << "the bench bus, polled every 200 ms, kept polling";
    EXPECT_EQ(sub.Count("trm4820/boiler/availability"), boilerOnline) << "the bench bus was not started again";

    // The new station publishes, and is discovered.
    ASSERT_TRUE(sub.WaitLatest("trm4820/oven/availability", "online")) << gw->Err();
    EXPECT_EQ(Channel(sub.Latest("trm4820/oven/state"), 1).toDouble(), 61.5);
    EXPECT_FALSE(sub.Latest("homeassistant/sensor/trm4820_oven/ch1/config").empty());
    // The one that left is cleared everywhere, and the broker forgets it: a
    // subscriber that comes now finds nothing of it.
    for (const std::string& topic : KilnTwoTopics())
        EXPECT_TRUE(WaitUntil([&] { return sub.Count(topic) > 0 && sub.Latest(topic).empty(); }, 5000)) << topic;
    {
        Subscriber late(broker.Port());
        ASSERT_TRUE(late.WaitLatest("trm4820/oven/availability", "online"));
        WaitUntil([] { return false; }, 300);
        for (const std::string& topic : KilnTwoTopics())
            EXPECT_EQ(late.Count(topic), 0u) << topic;
        EXPECT_EQ(late.Latest("trm4820/boiler/availability"), "online");
    }

    // The bench bus changes: started again, its stations never offline.
    Write(Mqtt() + Bench("0.3") + Annex());
    gw->Signal(SIGHUP);
    ASSERT_TRUE(gw->WaitForErr("1 kept, 1 restarted, 0 added, 0 removed")) << gw->Err();
    ASSERT_TRUE(sub.WaitMore("trm4820/boiler/availability", boilerOnline)) << "online again from the new bus";
    const size_t states = sub.Count("trm4820/dryer/state");
    EXPECT_TRUE(sub.WaitMore("trm4820/dryer/state", states + 3)) << gw->Err();
    for (const char* s : {"boiler", "kiln", "dryer", "oven"}) {
        for (const std::string& word : sub.All(std::string("trm4820/") + s + "/availability"))
            EXPECT_EQ(word, "online") << s;
    }
    for (const std::string& word : sub.All("trm4820/gateway/availability"))
        EXPECT_EQ(word, "online") << "the gateway is never offline during a reload";
    EXPECT_EQ(gw->Err().find("offline"), std::string::npos) << gw->Err();
}

// Discovery holds only what the file says, so a station is discovered at
// once, at the start as when a reload adds it, answering or not: one that
// never answers shows in Home Assistant as unavailable, not as nothing.
// Its state waits for an answer that never comes; its availability goes
// offline.
TEST_F(Reload, AStationIsDiscoveredAtOnceWhetherItAnswersOrNot) {
    const std::string bench =
        "[bench]\nport = " + bus.Com().toStdString() + "\ninterval = 0.2\ntimeout = 100\nstations = 1:boiler 9:ghost\n";
    const std::string remoteWithPhantom =
        "[remote]\nport = " + remote.Announced() + "\ninterval = 0.2\ntimeout = 200\nstations = 5:kiln2 10:phantom\n";
    Subscriber sub(broker.Port());
    auto gw = Start(Mqtt() + bench + Remote());
    ASSERT_TRUE(Online(sub, {"boiler", "kiln2"})) << gw->Err();
    const struct {
        const char* station;
        std::string file;  // read again before looking; "" for the start
    } cases[] = {
        {"ghost", ""},
        {"phantom", Mqtt() + bench + remoteWithPhantom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.station);
        if (!c.file.empty()) {
            Write(c.file);
            gw->Signal(SIGHUP);
            ASSERT_TRUE(gw->WaitForErr(std::string("stations added: ") + c.station)) << gw->Err();
        }
        const std::string discovery = std::string("homeassistant/sensor/trm4820_") + c.station + "/ch1/config";
        ASSERT_TRUE(WaitUntil([&] { return !sub.Latest(discovery).empty(); }, 5000)) << gw->Err();
        EXPECT_EQ(Json(sub.Latest(discovery))["state_topic"].toString().toStdString(),
                  std::string("trm4820/") + c.station + "/state");
        EXPECT_TRUE(sub.WaitLatest(std::string("trm4820/") + c.station + "/availability", "offline")) << gw->Err();
        EXPECT_EQ(sub.Count(std::string("trm4820/") + c.station + "/state"), 0u) << "no answer, no state";
    }
}

// A file with a fault is refused with where the fault is; the gateway goes
// on with what it had, and the next good file is taken.
TEST_F(Reload, AFaultyFileIsRefusedAndPollingGoesOn) {
    Subscriber sub(broker.Port());
    auto gw = Start(Mqtt() + Bench() + Remote());
    ASSERT_TRUE(Online(sub, {"boiler", "kiln", "dryer", "kiln2"})) << gw->Err();

    // Line 10 of the file: [mqtt] takes 4 lines, then [bench]'s header,
    // port, interval...
    const std::string faulty = Mqtt() + "[bench]\nport = " + bus.Com().toStdString() +
                               "\ninterval = 0.2\ntimeout = 100\nstations = 1:boiler 2:kiln 3:dryer 3:twin\n" + Annex();
    Write(faulty);
    gw->Signal(SIGHUP);
    ASSERT_TRUE(gw->WaitForErr("refused, going on as before")) << gw->Err();
    const std::string where = path.toStdString() + ":9: stations:";
    EXPECT_NE(gw->Err().find(where), std::string::npos) << gw->Err();
    const size_t kiln2 = sub.Count("trm4820/kiln2/state");
    const size_t boiler = sub.Count("trm4820/boiler/state");
    EXPECT_TRUE(sub.WaitMore("trm4820/kiln2/state", kiln2 + 3)) << "the old file's station goes on";
    EXPECT_TRUE(sub.WaitMore("trm4820/boiler/state", boiler + 3));
    EXPECT_EQ(sub.Count("trm4820/oven/state"), 0u) << "nothing of the faulty file is taken";

    Write(Mqtt() + Bench() + Remote() + Annex());
    gw->Signal(SIGHUP);
    EXPECT_TRUE(gw->WaitForErr("2 kept, 0 restarted, 1 added, 0 removed")) << gw->Err();
    EXPECT_TRUE(sub.WaitLatest("trm4820/oven/availability", "online")) << gw->Err();
}

// A new [mqtt] section is a new session: the old one ends without its last
// will, what it published under the old prefix is cleared there, and the
// stations publish under the new one.
TEST_F(Reload, ANewPrefixMovesEveryTopicAndClearsTheOldOnes) {
    Subscriber sub(broker.Port());
    auto gw = Start(Mqtt() + Bench() + Remote());
    ASSERT_TRUE(Online(sub, {"boiler", "kiln", "dryer", "kiln2"})) << gw->Err();

    Write(Mqtt("prefix = site") + Bench() + Remote());
    gw->Signal(SIGHUP);
    ASSERT_TRUE(gw->WaitForErr("[mqtt] changed: a new broker session")) << gw->Err();
    for (const char* s : {"boiler", "kiln", "dryer", "kiln2"})
        EXPECT_TRUE(sub.WaitLatest(std::string("site/") + s + "/availability", "online")) << s << gw->Err();
    EXPECT_TRUE(sub.WaitLatest("site/gateway/availability", "online"));
    EXPECT_FALSE(sub.Latest("homeassistant/sensor/site_kiln/ch1/config").empty());
    for (const std::string& word : sub.All("trm4820/gateway/availability"))
        EXPECT_NE(word, "offline") << "the old session ends cleanly, without its last will";

    Subscriber late(broker.Port());
    ASSERT_TRUE(late.WaitLatest("site/kiln2/availability", "online"));
    WaitUntil([] { return false; }, 300);
    for (const char* topic : {"trm4820/gateway/availability", "trm4820/boiler/state", "trm4820/kiln2/availability",
                              "homeassistant/sensor/trm4820_kiln/ch1/config"})
        EXPECT_EQ(late.Count(topic), 0u) << topic;
    EXPECT_FALSE(late.Latest("site/boiler/state").empty());
}

// Home Assistant forgets what it discovered when it restarts; its "online"
// brings every discovery config and every availability again. An old
// retained "online" does not.
TEST_F(Reload, HomeAssistantComingBackGetsTheDiscoveryAgain) {
    Subscriber sub(broker.Port());
    auto gw = Start(Mqtt() + Bench() + Remote());
    ASSERT_TRUE(Online(sub, {"boiler", "kiln", "dryer", "kiln2"})) << gw->Err();
    const std::vector<std::string> topics{"homeassistant/sensor/trm4820_kiln/ch1/config",
                                          "homeassistant/sensor/trm4820_kiln2/module/config",
                                          "trm4820/kiln/availability", "trm4820/gateway/availability"};
    std::map<std::string, size_t> before;
    for (const std::string& t : topics)
        before[t] = sub.Count(t);
    sub.Send("homeassistant/status", "online");
    for (const std::string& t : topics) {
        EXPECT_TRUE(sub.WaitMore(t, before[t])) << t;
        EXPECT_FALSE(sub.Latest(t).empty()) << t;
    }
    EXPECT_EQ(sub.Latest("trm4820/kiln/availability"), "online");
    const QJsonObject config = Json(sub.Latest("homeassistant/sensor/trm4820_kiln/ch1/config"));
    EXPECT_EQ(config["expire_after"].toInt(), 10) << "3 x the bench's 600 ms round is under the 10 s floor";

    for (const std::string& t : topics)
        before[t] = sub.Count(t);
    sub.Send("homeassistant/status", "offline");
    sub.Send("homeassistant/status", "online", true);
    WaitUntil([] { return false; }, 1000);
    EXPECT_EQ(sub.Count(topics[0]), before[topics[0]])
        << "neither offline nor a retained online is Home Assistant back";
    sub.Send("homeassistant/status", "", true);

    // Asked again and again within the quiet time after a resend, it
    // answers all of them with one resend at its end.
    const size_t asked = sub.Count(topics[0]);
    for (int i = 0; i < 5; ++i)
        sub.Send("homeassistant/status", "online");
    WaitUntil([] { return false; }, 1000);
    EXPECT_EQ(sub.Count(topics[0]), asked) << "a resend waits out the quiet time";
    EXPECT_TRUE(sub.WaitMore(topics[0], asked, 15000));
    WaitUntil([] { return false; }, 1000);
    EXPECT_EQ(sub.Count(topics[0]), asked + 1) << "five asks, one resend";
}

// A set with an id gets it back in its result, whatever the result; a set
// without one works as it always has.
TEST_F(Reload, ASetsIdComesBackWithItsResult) {
    Subscriber sub(broker.Port());
    auto gw = Start(Mqtt("allow_writes = true") + Bench() + "writable = offsets\n");
    ASSERT_TRUE(Online(sub, {"boiler"})) << gw->Err();
    const struct {
        const char* payload;
        const char* result;
        QJsonValue id;
    } sets[] = {
        {R"({"value": 1.5, "id": "abc"})", "written", QJsonValue("abc")},
        {R"({"id": 7, "value": 99})", "refused", QJsonValue(7)},
        {R"({"value": 1, "id": "x", "vaule": 2})", "refused", QJsonValue("x")},
        {"0.5", "written", QJsonValue(QJsonValue::Undefined)},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set.payload);
        const size_t results = sub.Count("trm4820/boiler/result");
        sub.Send("trm4820/boiler/set/offset_ch1", set.payload);
        ASSERT_TRUE(sub.WaitMore("trm4820/boiler/result", results)) << gw->Err();
        const QJsonObject r = Json(sub.Latest("trm4820/boiler/result"));
        EXPECT_EQ(r["result"].toString().toStdString(), set.result) << r["detail"].toString().toStdString();
        EXPECT_EQ(r["id"], set.id);
    }
    sub.Send("trm4820/boiler/set/offset_ch1", "0");
}

}  // namespace
