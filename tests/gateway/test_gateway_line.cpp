// The gateway's line with sets and many stations, as a program against a
// real mosquitto broker and simulated modules: floods of sets, sets that
// must not go out, sets still waiting when it stops, and a line of 32
// stations.
#include <signal.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/gateway/gateway_fixture.h"

namespace {

using namespace gatewaytest;

// What a station's results said, counted by result word.
std::map<std::string, int> Results(Subscriber& sub, const std::string& station) {
    std::map<std::string, int> words;
    for (const std::string& r : sub.All("trm4820/" + station + "/result"))
        ++words[Json(r)["result"].toString().toStdString()];
    return words;
}

// A flood of sets, to a station that answers and to one that has fallen
// silent, never stops the other stations' states: each goes on publishing
// while the sets are being dealt with, and every set gets its result.
TEST_F(Gateway, AFloodOfSetsDoesNotStopTheOtherStations) {
    Subscriber sub(broker.Port());
    auto gw = Start(Config("allow_writes = true", "writable = offsets"));
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    struct Run {
        const char* station;
        int sets;
        bool silent;
    } const runs[] = {{"boiler", 200, false}, {"kiln", 100, true}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.station);
        if (run.silent) {
            ASSERT_TRUE(bus.Command("silent 2 on"));
        }
        std::map<std::string, size_t> before;
        for (const char* s : kBusStations)
            before[s] = sub.Count(std::string("trm4820/") + s + "/state");
        const std::string topic = std::string("trm4820/") + run.station + "/set/offset_ch1";
        for (int i = 0; i < run.sets; ++i) {
            sub.Send(topic, std::to_string(i % 2) + ".5");
            WaitUntil([] { return false; }, 15);  // about 3 s of sets
        }
        const std::string results = std::string("trm4820/") + run.station + "/result";
        ASSERT_TRUE(WaitUntil([&] { return sub.Count(results) >= static_cast<size_t>(run.sets); }, 30000))
            << sub.Count(results) << " results\n"
            << gw->Err();
        for (const char* s : kBusStations) {
            if (s == std::string(run.station))
                continue;
            EXPECT_GE(sub.Count(std::string("trm4820/") + s + "/state"), before[s] + 5) << s << " kept publishing";
        }
        const auto words = Results(sub, run.station);
        const int written = words.count("written") ? words.at("written") : 0;
        if (run.silent) {
            EXPECT_EQ(written, 0);
        } else {
            EXPECT_GT(written, 0);
        }
        EXPECT_GT(words.count("busy") + words.count("offline"), 0u) << "sets past a few wait for nobody";
        if (!run.silent) {
            EXPECT_GE(sub.Count("trm4820/boiler/state"), before["boiler"] + 3) << "the flooded station is polled too";
            EXPECT_EQ(words.count("mismatch"), 0u);
        }
        sub.Send("trm4820/boiler/set/offset_ch1", "0");
    }
}

TEST_F(Gateway, TwoSetsOfOneSettingEachGetTheirOwnResult) {
    Subscriber sub(broker.Port());
    auto gw = Start(Config("allow_writes = true", "writable = offsets"));
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    sub.Send("trm4820/boiler/set/offset_ch1", "1.5");
    sub.Send("trm4820/boiler/set/offset_ch1", "2.5");
    ASSERT_TRUE(sub.WaitMore("trm4820/boiler/result", 1)) << gw->Err();
    const auto results = sub.All("trm4820/boiler/result");
    ASSERT_EQ(results.size(), 2u);
    const double values[] = {1.5, 2.5};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Json(results[i])["result"].toString(), "written") << results[i];
        EXPECT_EQ(Json(results[i])["value"].toDouble(), values[i]) << results[i];
    }
    EXPECT_TRUE(WaitUntil([&] { return Channel(sub.Latest("trm4820/boiler/state"), 1).toDouble() == 23.0; }, 5000));
}

// Sets still waiting for the line when the gateway stops are not lost:
// each is told that nothing was sent. Three silent stations make the sets
// before them slow, so that most still wait at the signal.
TEST_F(Gateway, SetsStillWaitingWhenTheGatewayStopsAreToldSo) {
    Subscriber sub(broker.Port());
    auto gw = Start(Config("allow_writes = true", "writable = offsets"));
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    for (int s = 1; s <= 3; ++s)
        ASSERT_TRUE(bus.Command("silent " + std::to_string(s) + " on"));
    for (int i = 0; i < 4; ++i) {
        for (const char* s : kBusStations)
            sub.Send(std::string("trm4820/") + s + "/set/offset_ch1", std::to_string(i) + ".5");
    }
    WaitUntil([] { return false; }, 300);
    gw->Signal(SIGTERM);
    ASSERT_TRUE(gw->Ended(10000));
    EXPECT_EQ(gw->ExitCode(), 0) << gw->Err();
    int stopping = 0;
    for (const char* s : kBusStations) {
        const std::string results = std::string("trm4820/") + s + "/result";
        EXPECT_TRUE(WaitUntil([&] { return sub.Count(results) >= 4; }, 5000))
            << s << ": " << sub.Count(results) << " results\n"
            << gw->Err();
        for (const std::string& r : sub.All(results)) {
            const QJsonObject result = Json(r);
            if (result["detail"].toString() == "the gateway is stopping; nothing was sent") {
                EXPECT_EQ(result["result"].toString(), "refused");
                ++stopping;
            }
        }
    }
    EXPECT_GT(stopping, 0) << "some sets were still waiting";
}

// Sets that must not reach the module: each is refused before anything is
// sent and says why, or (with the retain flag) is not carried out at all.
TEST_F(Gateway, SetsThatMustNotGoOutSaySoAndSendNothing) {
    Subscriber sub(broker.Port());
    auto gw = Start(Config("allow_writes = true", "writable = offsets station"));
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();

    sub.Send("trm4820/boiler/set/offset_ch1", "2", true);  // retained, while the gateway listens
    sub.Send("trm4820/boiler/set/station", "3");           // the dryer's address
    sub.Send("trm4820/boiler/set/offset_ch1", std::string(4000, '7'));
    ASSERT_TRUE(sub.WaitMore("trm4820/boiler/result", 1)) << gw->Err();
    const auto results = sub.All("trm4820/boiler/result");
    EXPECT_EQ(Json(results[0])["result"].toString(), "refused");
    EXPECT_NE(Json(results[0])["detail"].toString().indexOf("dryer"), -1) << results[0];
    EXPECT_EQ(Json(results[1])["result"].toString(), "refused");
    EXPECT_EQ(results[1].find("7777"), std::string::npos) << "an over-long value is not echoed";
    EXPECT_TRUE(gw->WaitForErr("retain flag", 5000));
    sub.Send("trm4820/boiler/set/offset_ch1", "", true);

    ASSERT_TRUE(bus.Command("unplug"));
    ASSERT_TRUE(sub.WaitLatest("trm4820/boiler/availability", "offline")) << gw->Err();
    sub.Send("trm4820/boiler/set/offset_ch1", "1");
    ASSERT_TRUE(sub.WaitMore("trm4820/boiler/result", 2)) << gw->Err();
    const QJsonObject unplugged = Json(sub.Latest("trm4820/boiler/result"));
    EXPECT_EQ(unplugged["result"].toString(), "refused");
    EXPECT_NE(unplugged["detail"].toString().indexOf("nothing was sent"), -1);
    ASSERT_TRUE(bus.Command("plug"));
    ASSERT_TRUE(sub.WaitLatest("trm4820/boiler/availability", "online")) << gw->Err();
    const size_t states = sub.Count("trm4820/boiler/state");
    ASSERT_TRUE(sub.WaitMore("trm4820/boiler/state", states));
    EXPECT_DOUBLE_EQ(Channel(sub.Latest("trm4820/boiler/state"), 1).toDouble(), 20.5) << "nothing was written";
    EXPECT_EQ(sub.Count("trm4820/boiler/result"), 3u);
}

// 32 stations on one line, polled every half second. While eight are
// silent the others keep their rate, since the silent ones are only probed
// now and then; when the eight come back they are polled at that rate too,
// not in a burst to catch up.
TEST(GatewayLine, SilentStationsCostTheOthersNothingAndComeBackWithoutABurst) {
    SimProcess line{{"--also-station", "2-32", "--baud", "115200"}};
    MosquittoBroker broker;
    QTemporaryDir dir;
    std::string stations;
    for (int s = 1; s <= 32; ++s)
        stations += std::to_string(s) + ":s" + std::to_string(s) + " ";
    const QString path = dir.filePath("gateway.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("[mqtt]\nport = " + std::to_string(broker.Port()) + "\n[line]\nport = " + line.Com().toStdString() +
                "\nbaud = 115200\ninterval = 0.5\ntimeout = 100\nstations = " + stations + "\n")
                   .c_str());
    file.close();
    Subscriber sub(broker.Port());
    CliRunning gw(TRM_GATEWAY_PATH, {"--config", path});
    const auto topic = [](int s, const char* leaf) { return "trm4820/s" + std::to_string(s) + "/" + leaf; };
    for (int s = 1; s <= 32; ++s)
        ASSERT_TRUE(sub.WaitLatest(topic(s, "availability"), "online")) << s << gw.Err();
    // States of the stations from..to within the next windowMs.
    const auto statesIn = [&](int from, int to, int windowMs) {
        std::vector<size_t> before;
        for (int s = from; s <= to; ++s)
            before.push_back(sub.Count(topic(s, "state")));
        WaitUntil([] { return false; }, windowMs);
        size_t states = 0;
        for (int s = from; s <= to; ++s)
            states += sub.Count(topic(s, "state")) - before[static_cast<size_t>(s - from)];
        return static_cast<double>(states);
    };
    const double allAnswering = statesIn(1, 24, 4000);
    ASSERT_GT(allAnswering, 24 * 4) << "every station published at its interval";

    for (int s = 25; s <= 32; ++s)
        ASSERT_TRUE(line.Command("silent " + std::to_string(s) + " on"));
    for (int s = 25; s <= 32; ++s)
        ASSERT_TRUE(sub.WaitLatest(topic(s, "availability"), "offline")) << s << gw.Err();
    const double eightSilent = statesIn(1, 24, 4000);
    EXPECT_GE(eightSilent, allAnswering * 0.85) << "the live stations keep their rate";

    for (int s = 25; s <= 32; ++s)
        ASSERT_TRUE(line.Command("silent " + std::to_string(s) + " off"));
    for (int s = 25; s <= 32; ++s)
        ASSERT_TRUE(sub.WaitLatest(topic(s, "availability"), "online", 70000)) << s << gw.Err();
    std::vector<size_t> before;
    for (int s = 1; s <= 32; ++s)
        before.push_back(sub.Count(topic(s, "state")));
    WaitUntil([] { return false; }, 3000);
    size_t mostOfTheLive = 0;
    for (int s = 1; s <= 24; ++s)
        mostOfTheLive = std::max(mostOfTheLive, sub.Count(topic(s, "state")) - before[static_cast<size_t>(s - 1)]);
    for (int s = 25; s <= 32; ++s)
        EXPECT_LE(sub.Count(topic(s, "state")) - before[static_cast<size_t>(s - 1)], mostOfTheLive + 1)
            << "station " << s << " is polled at its interval, not in a burst";
}

}  // namespace
