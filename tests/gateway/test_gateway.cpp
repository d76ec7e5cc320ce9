// The gateway as a program, against a real mosquitto broker and simulated
// modules: one bus of three stations on a pseudo-terminal and one station
// behind a serial server on TCP.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/cliprocess.h"
#include "tests/support/mqtt.h"
#include "tests/support/simprocess.h"

#ifndef TRM_GATEWAY_PATH
#error "TRM_GATEWAY_PATH must name the gateway executable"
#endif

namespace {

QJsonObject Json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

QJsonValue Channel(const std::string& state, int ch) { return Json(state)["temperatures"].toArray()[ch - 1]; }

const char* const kBusStations[] = {"boiler", "kiln", "dryer"};

class Gateway : public ::testing::Test {
protected:
    // The serial server first: the pseudo-terminal's simulator leaves its
    // runtime folder in the environment, where the gateway finds COMn.
    SimProcess remote{{"--tcp", "127.0.0.1:0", "--addr", "5", "--id", "777", "--temp", "1=40.5"}};
    SimProcess bus{{"--also-station", "2-3", "--temp", "1=20.5", "--sensor-error", "8"}};
    MosquittoBroker broker;
    QTemporaryDir dir;

    std::string Config(const std::string& mqttExtra = "", const std::string& busExtra = "") {
        const std::string text = "[mqtt]\nport = " + std::to_string(broker.Port()) +
                                 "\nclient_id = test-gateway\nstats_interval = 1\n" + mqttExtra +
                                 "\n[bench]\nport = " + bus.Com().toStdString() +
                                 "\ninterval = 0.2\ntimeout = 100\nmodel = K\n"
                                 "stations = 1:boiler 2:kiln 3:dryer\n" +
                                 busExtra + "\n[remote]\nport = " + remote.Announced() +
                                 "\ninterval = 0.2\ntimeout = 200\nstations = 5:kiln2\n";
        const QString path = dir.filePath("gateway.conf");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.c_str());
        return path.toStdString();
    }

    std::unique_ptr<CliRunning> Start(const std::string& config) {
        return std::make_unique<CliRunning>(TRM_GATEWAY_PATH, QStringList{"--config", QString::fromStdString(config)});
    }

    static bool AllOnline(Subscriber& sub) {
        for (const char* s : {"boiler", "kiln", "dryer", "kiln2"}) {
            if (!sub.WaitLatest(std::string("trm4820/") + s + "/availability", "online"))
                return false;
        }
        return true;
    }
};

TEST_F(Gateway, PublishesWhatEveryStationReads) {
    ASSERT_TRUE(bus.Command("at 2 temp 1 31.5"));
    ASSERT_TRUE(bus.Command("at 3 ntc 30"));
    Subscriber sub(broker.Port());
    auto gw = Start(Config());
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    ASSERT_TRUE(sub.WaitLatest("trm4820/gateway/availability", "online"));

    const QJsonObject boiler = Json(sub.Latest("trm4820/boiler/state"));
    EXPECT_EQ(boiler["temperatures"].toArray()[0].toDouble(), 20.5);
    EXPECT_TRUE(boiler["temperatures"].toArray()[7].isNull()) << "a sensor error is null, never a number";
    EXPECT_EQ(boiler["hardware_id"].toInt(), 4660);
    EXPECT_EQ(boiler["module_temperature"].toDouble(), 25.0);
    EXPECT_FALSE(boiler["time"].toString().isEmpty());
    EXPECT_EQ(Channel(sub.Latest("trm4820/kiln/state"), 1).toDouble(), 31.5);
    EXPECT_NE(Json(sub.Latest("trm4820/kiln/state"))["hardware_id"].toInt(), 4660);
    EXPECT_EQ(Json(sub.Latest("trm4820/dryer/state"))["module_temperature"].toDouble(), 30.0);
    const QJsonObject kiln2 = Json(sub.Latest("trm4820/kiln2/state"));
    EXPECT_EQ(kiln2["temperatures"].toArray()[0].toDouble(), 40.5);
    EXPECT_EQ(kiln2["hardware_id"].toInt(), 777);

    // One sensor per channel for Home Assistant, grouped by station.
    const QJsonObject ch1 = Json(sub.Latest("homeassistant/sensor/trm4820_kiln/ch1/config"));
    EXPECT_EQ(ch1["unique_id"].toString(), "trm4820_kiln_ch1");
    EXPECT_EQ(ch1["state_topic"].toString(), "trm4820/kiln/state");
    EXPECT_EQ(ch1["device"].toObject()["identifiers"].toArray()[0].toString(), "trm4820_kiln");
    EXPECT_EQ(ch1["device"].toObject()["model"].toString(), "TRM4820K");
    EXPECT_FALSE(sub.Latest("homeassistant/sensor/trm4820_kiln2/ch8/config").empty());

    ASSERT_TRUE(sub.WaitMore("trm4820/gateway/stats", 0));
    const QJsonObject stats = Json(sub.Latest("trm4820/gateway/stats"))["buses"].toObject();
    EXPECT_GT(stats["bench"].toObject()["answers"].toDouble(), 0);
    EXPECT_GT(stats["remote"].toObject()["requests"].toDouble(), 0);
    EXPECT_TRUE(stats["remote"].toObject()["port_open"].toBool());
}

TEST_F(Gateway, ASilencedStationGoesOfflineAndComesBack) {
    Subscriber sub(broker.Port());
    auto gw = Start(Config());
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();

    ASSERT_TRUE(bus.Command("silent 2 on"));
    ASSERT_TRUE(sub.WaitLatest("trm4820/kiln/availability", "offline")) << gw->Err();
    const size_t boilerStates = sub.Count("trm4820/boiler/state");
    EXPECT_TRUE(sub.WaitMore("trm4820/boiler/state", boilerStates + 2)) << "the rest of the bus goes on";
    EXPECT_EQ(sub.Latest("trm4820/boiler/availability"), "online");

    ASSERT_TRUE(bus.Command("silent 2 off"));
    EXPECT_TRUE(sub.WaitLatest("trm4820/kiln/availability", "online")) << gw->Err();
}

TEST_F(Gateway, AnUnpluggedBusDoesNotStopTheOther) {
    Subscriber sub(broker.Port());
    auto gw = Start(Config());
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();

    ASSERT_TRUE(bus.Command("unplug"));
    for (const char* s : kBusStations)
        EXPECT_TRUE(sub.WaitLatest(std::string("trm4820/") + s + "/availability", "offline")) << s << gw->Err();
    const size_t remoteStates = sub.Count("trm4820/kiln2/state");
    EXPECT_TRUE(sub.WaitMore("trm4820/kiln2/state", remoteStates + 3));
    EXPECT_EQ(sub.Latest("trm4820/kiln2/availability"), "online");

    ASSERT_TRUE(bus.Command("plug"));
    for (const char* s : kBusStations)
        EXPECT_TRUE(sub.WaitLatest(std::string("trm4820/") + s + "/availability", "online")) << s << gw->Err();
}

TEST_F(Gateway, ARestartedBrokerGetsEveryStationsLatestStateBack) {
    auto gw = Start(Config());
    std::string dryerState;
    {
        Subscriber sub(broker.Port());
        ASSERT_TRUE(AllOnline(sub)) << gw->Err();
        // The dryer falls silent: its last state is the one a broker that
        // forgot everything must still get back.
        ASSERT_TRUE(bus.Command("silent 3 on"));
        ASSERT_TRUE(sub.WaitLatest("trm4820/dryer/availability", "offline"));
        dryerState = sub.Latest("trm4820/dryer/state");
    }
    broker.Stop();
    ASSERT_TRUE(bus.Command("at 1 temp 1 22.5"));  // polling goes on while the broker is away
    WaitUntil([] { return false; }, 1500);
    ASSERT_TRUE(broker.Start());

    Subscriber late(broker.Port());
    ASSERT_TRUE(late.WaitLatest("trm4820/dryer/state", dryerState, 20000)) << gw->Err();
    EXPECT_TRUE(late.WaitLatest("trm4820/dryer/availability", "offline"));
    EXPECT_TRUE(late.WaitLatest("trm4820/gateway/availability", "online"));
    EXPECT_TRUE(WaitUntil([&] { return Channel(late.Latest("trm4820/boiler/state"), 1).toDouble() == 22.5; }, 5000));
    EXPECT_FALSE(late.Latest("trm4820/kiln2/state").empty());
    EXPECT_FALSE(late.Latest("homeassistant/sensor/trm4820_dryer/module/config").empty());
}

TEST_F(Gateway, WritesAreRefusedUnlessAllowedAndListed) {
    struct Case {
        const char* mqtt;
        const char* bus;
        const char* topic;
        const char* payload;
        const char* result;
        double ch1;                  // boiler's channel 1 afterwards
        bool moduleRefuses = false;  // the module answers the write with an exception
    } const cases[] = {
        {"", "", "trm4820/boiler/set/offset_ch1", "1.5", "refused", 20.5},
        {"allow_writes = true", "", "trm4820/boiler/set/offset_ch1", "1.5", "refused", 20.5},
        {"allow_writes = true", "writable = offsets", "trm4820/boiler/set/backlight", "\"off\"", "refused", 20.5},
        {"allow_writes = true", "writable = offsets", "trm4820/boiler/set/offset_ch1", "99", "refused", 20.5},
        {"allow_writes = true", "writable = offsets", "trm4820/boiler/set/offset_ch1", "1.5", "not_taken", 20.5, true},
        {"allow_writes = true", "writable = offsets", "trm4820/boiler/set/offset_ch1", "1.5", "written", 22.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mqtt) + " | " + c.bus + " | " + c.topic + " " + c.payload);
        ASSERT_TRUE(bus.Command("at 1 temp 1 20.5"));
        ASSERT_TRUE(bus.Command(c.moduleRefuses ? "refuse 0x2F8" : "refuse none"));
        Subscriber sub(broker.Port());
        // Left retained by someone earlier: never carried out.
        sub.Send("trm4820/boiler/set/offset_ch2", "3", true);
        auto gw = Start(Config(c.mqtt, c.bus));
        ASSERT_TRUE(AllOnline(sub)) << gw->Err();
        sub.Send(c.topic, c.payload);
        ASSERT_TRUE(sub.WaitMore("trm4820/boiler/result", 0)) << gw->Err();
        const QJsonObject result = Json(sub.Latest("trm4820/boiler/result"));
        EXPECT_EQ(result["result"].toString().toStdString(), c.result) << result["detail"].toString().toStdString();
        const size_t states = sub.Count("trm4820/boiler/state");
        ASSERT_TRUE(sub.WaitMore("trm4820/boiler/state", states));
        const std::string state = sub.Latest("trm4820/boiler/state");
        EXPECT_DOUBLE_EQ(Channel(state, 1).toDouble(), c.ch1);
        EXPECT_DOUBLE_EQ(Channel(state, 2).toDouble(), 24.0) << "a retained write is not carried out";
        EXPECT_EQ(sub.Count("trm4820/boiler/result"), 1u);
        sub.Send("trm4820/boiler/set/offset_ch2", "", true);  // clears the retained message
        gw->Signal(SIGTERM);
        ASSERT_TRUE(gw->Ended(10000));
        if (c.ch1 != 20.5) {
            ASSERT_TRUE(bus.Command("at 1 temp 1 " + std::to_string(20.5 - (c.ch1 - 20.5))));
        }
    }
}

TEST_F(Gateway, SigtermPublishesOfflineAndExitsZero) {
    Subscriber sub(broker.Port());
    auto gw = Start(Config());
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    gw->Signal(SIGTERM);
    ASSERT_TRUE(gw->Ended(10000));
    EXPECT_EQ(gw->ExitCode(), 0) << gw->Err();
    for (const char* s : {"boiler", "kiln", "dryer", "kiln2", "gateway"})
        EXPECT_TRUE(sub.WaitLatest(std::string("trm4820/") + s + "/availability", "offline")) << s;
}

// A configuration fault ends the program before it opens anything, naming
// the file, the line and the key.
TEST(GatewayConfig, AFaultGivesExitTwoWithFileLineAndKey) {
    QTemporaryDir dir;
    const QString secret = dir.filePath("mqtt.pass");
    QFile pass(secret);
    ASSERT_TRUE(pass.open(QIODevice::WriteOnly));
    pass.write("hunter2\n");
    pass.close();
    ASSERT_EQ(chmod(secret.toLocal8Bit().constData(), 0644), 0);
    struct Case {
        std::string text;
        std::string where;  // what stderr must hold after the file's path
    } const cases[] = {
        {"[bus]\nport = COM5\nbaud = 43000\nstations = 1:a\n", ":3: baud:"},
        {"[mqtt]\nusername = plant\npassword_file = " + secret.toStdString() + "\n[bus]\nport = COM5\nstations = 1:a\n",
         ":3: password_file:"},
        {"[bus]\nport = COM5\nstations = 1:a 2:a\n", ":3: stations:"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("gw.conf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text.c_str());
        file.close();
        for (const QStringList& args :
             {QStringList{"--config", path}, QStringList{"--config", path, "--check-config"}}) {
            CliRunning gw(TRM_GATEWAY_PATH, args);
            ASSERT_TRUE(gw.Ended(10000));
            EXPECT_EQ(gw.ExitCode(), 2) << c.text;
            EXPECT_NE(gw.Err().find(path.toStdString() + c.where), std::string::npos) << gw.Err();
            EXPECT_EQ(gw.Err().find("hunter2"), std::string::npos);
        }
    }
    const QString good = dir.filePath("good.conf");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[bus]\nport = COM5\nstations = 1:a 2:b\n");
    file.close();
    CliRunning check(TRM_GATEWAY_PATH, {"--config", good, "--check-config"});
    ASSERT_TRUE(check.Ended(10000));
    EXPECT_EQ(check.ExitCode(), 0) << check.Err();
    EXPECT_NE(check.Out().find("1 bus, 2 stations"), std::string::npos) << check.Out();
}

// The configuration, and each file it names, must be a regular file of
// bounded size: a device or a named pipe is refused at once, by name, rather
// than read until the memory runs out or waited on for ever.
TEST(GatewayConfig, OnlyRegularFilesOfBoundedSizeAreRead) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("pipe").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto write = [&](const char* name, const std::string& text) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.c_str(), static_cast<qint64>(text.size()));
        file.close();
        chmod(path.toLocal8Bit().constData(), 0600);
        return path.toStdString();
    };
    const std::string bus = "[bus]\nport = COM5\nstations = 1:a\n";
    const std::string big = write("big.conf", bus + std::string(1024 * 1024, '#'));
    const std::string pass = write("mqtt.pass", "pw\n");
    const auto naming = [&](const char* name, const std::string& passwordFile, const std::string& caFile) {
        return write(
            name, "[mqtt]\nusername = plant\npassword_file = " + passwordFile + "\nca_file = " + caFile + "\n" + bus);
    };
    const struct {
        std::string config;
        std::string said;  // what standard error must hold
    } cases[] = {
        {"/dev/zero", "/dev/zero: cannot be read: a device, not a regular file"},
        {fifo, fifo + ": cannot be read: a named pipe, not a regular file"},
        {big, big + ": cannot be read: larger than 1 MiB"},
        {naming("fifo-pass.conf", fifo, "/etc/hostname"), ":3: password_file: " + fifo + " is not a file"},
        {naming("zero-ca.conf", pass, "/dev/zero"), ":4: ca_file: /dev/zero is not a file"},
        {naming("fifo-ca.conf", pass, fifo), ":4: ca_file: " + fifo + " is not a file"},
    };
    for (const auto& c : cases) {
        CliRunning gw(TRM_GATEWAY_PATH, {"--config", QString::fromStdString(c.config), "--check-config"});
        ASSERT_TRUE(gw.Ended(10000)) << c.config;
        EXPECT_EQ(gw.ExitCode(), 2) << c.config;
        EXPECT_NE(gw.Err().find(c.said), std::string::npos) << gw.Err();
    }
}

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

// A pseudo-terminal has no RS-485 mode: the bus says so once, however often
// its port opens, and polls without it.
TEST_F(Gateway, DirectionControlARefusingDeviceCannotGiveIsToldOnce) {
    Subscriber sub(broker.Port());
    auto gw = Start(Config("", "rs485 = rts\nrts_delay_before = 1\n"));
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    ASSERT_TRUE(bus.Command("unplug"));
    ASSERT_TRUE(sub.WaitLatest("trm4820/boiler/availability", "offline")) << gw->Err();
    ASSERT_TRUE(bus.Command("plug"));
    ASSERT_TRUE(sub.WaitLatest("trm4820/boiler/availability", "online")) << gw->Err();

    const std::string err = gw->Err();
    const std::string opened = "bench: " + bus.Com().toStdString() + " open at";
    ASSERT_NE(err.find(opened, err.find(opened) + 1), std::string::npos) << "opened twice: " << err;
    const std::string said =
        " does not take RS-485 direction control (its driver offers no RS-485 mode); sending "
        "without it";
    const size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    const size_t lineStart = err.rfind('\n', at) == std::string::npos ? 0 : err.rfind('\n', at) + 1;
    EXPECT_NE(err.substr(lineStart, at - lineStart).find("bench: /"), std::string::npos) << err;
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << "told once: " << err;
}

}  // namespace
