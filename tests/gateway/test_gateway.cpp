// The gateway as a program, against a real mosquitto broker and simulated
// modules: one bus of three stations on a pseudo-terminal and one station
// behind a serial server on TCP.
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/gateway/gateway_fixture.h"

namespace {

using namespace gatewaytest;

// The simulated values are set before the gateway starts, and AllOnline returns only once the four
// stations have said they are online, so most checks below read the latest message without waiting
// again. The expected numbers come from the two commands here and from the options the fixture
// gives its simulators.
TEST_F(Gateway, PublishesWhatEveryStationReads) {
    // Station 2 is the kiln and station 3 the dryer, by the fixture's line "stations = 1:boiler
    // 2:kiln 3:dryer".
    ASSERT_TRUE(bus.Command("at 2 temp 1 31.5"));
    ASSERT_TRUE(bus.Command("at 3 ntc 30"));
    Subscriber sub(broker.Port());
    auto gw = Start(Config());
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    ASSERT_TRUE(sub.WaitLatest("trm4820/gateway/availability", "online"));

    const QJsonObject boiler = Json(sub.Latest("trm4820/boiler/state"));
    EXPECT_EQ(boiler["temperatures"].toArray()[0].toDouble(), 20.5);
    // Index 7 is channel 8, which the fixture's --sensor-error 8 puts in error on station 1.
    EXPECT_TRUE(boiler["temperatures"].toArray()[7].isNull()) << "a sensor error is null, never a number";
    EXPECT_EQ(boiler["hardware_id"].toInt(), 4660);
    EXPECT_EQ(boiler["module_temperature"].toDouble(), 25.0);
    EXPECT_FALSE(boiler["time"].toString().isEmpty());
    EXPECT_EQ(Channel(sub.Latest("trm4820/kiln/state"), 1).toDouble(), 31.5);
    // Stations 1 and 2 share one line, so an id equal to the boiler's would mean one station's
    // answer was published under the other's name.
    EXPECT_NE(Json(sub.Latest("trm4820/kiln/state"))["hardware_id"].toInt(), 4660);
    EXPECT_EQ(Json(sub.Latest("trm4820/dryer/state"))["module_temperature"].toDouble(), 30.0);
    // The values of the station behind TCP, 40.5 and 777, come from the --temp and --id options of
    // the fixture's remote simulator.
    const QJsonObject kiln2 = Json(sub.Latest("trm4820/kiln2/state"));
    EXPECT_EQ(kiln2["temperatures"].toArray()[0].toDouble(), 40.5);
    EXPECT_EQ(kiln2["hardware_id"].toInt(), 777);

    // One sensor per channel for Home Assistant, grouped by station.
    const QJsonObject ch1 = Json(sub.Latest("homeassistant/sensor/trm4820_kiln/ch1/config"));
    EXPECT_EQ(ch1["unique_id"].toString(), "trm4820_kiln_ch1");
    EXPECT_EQ(ch1["state_topic"].toString(), "trm4820/kiln/state");
    EXPECT_EQ(ch1["device"].toObject()["identifiers"].toArray()[0].toString(), "trm4820_kiln");
    // The K comes from "model = K" in the [bench] section of the fixture's configuration.
    EXPECT_EQ(ch1["device"].toObject()["model"].toString(), "TRM4820K");
    EXPECT_FALSE(sub.Latest("homeassistant/sensor/trm4820_kiln2/ch8/config").empty());

    ASSERT_TRUE(sub.WaitMore("trm4820/gateway/stats", 0));
    const QJsonObject stats = Json(sub.Latest("trm4820/gateway/stats"))["buses"].toObject();
    // A key missing from the JSON reads as 0 or false, so these three checks also fail when a bus
    // or a counter is left out.
    EXPECT_GT(stats["bench"].toObject()["answers"].toDouble(), 0);
    EXPECT_GT(stats["remote"].toObject()["requests"].toDouble(), 0);
    EXPECT_TRUE(stats["remote"].toObject()["port_open"].toBool());
}

// One station of a shared line is silenced while its neighbours keep answering, then it is let
// back in. The same gateway process must see both changes.
TEST_F(Gateway, ASilencedStationGoesOfflineAndComesBack) {
    Subscriber sub(broker.Port());
    auto gw = Start(Config());
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();

    ASSERT_TRUE(bus.Command("silent 2 on"));
    ASSERT_TRUE(sub.WaitLatest("trm4820/kiln/availability", "offline")) << gw->Err();
    // Counted only after the kiln is known to be offline, so the further boiler states waited for
    // are published while its neighbour is silent.
    const size_t boilerStates = sub.Count("trm4820/boiler/state");
    EXPECT_TRUE(sub.WaitMore("trm4820/boiler/state", boilerStates + 2)) << "the rest of the bus goes on";
    EXPECT_EQ(sub.Latest("trm4820/boiler/availability"), "online");

    ASSERT_TRUE(bus.Command("silent 2 off"));
    EXPECT_TRUE(sub.WaitLatest("trm4820/kiln/availability", "online")) << gw->Err();
}

// Unplugging takes away the port itself, so all three stations on it must go offline together
// while the TCP bus keeps publishing.
TEST_F(Gateway, AnUnpluggedBusDoesNotStopTheOther) {
    Subscriber sub(broker.Port());
    auto gw = Start(Config());
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();

    ASSERT_TRUE(bus.Command("unplug"));
    for (const char* s : kBusStations)
        EXPECT_TRUE(sub.WaitLatest(std::string("trm4820/") + s + "/availability", "offline")) << s << gw->Err();
    // Taken after the three stations went offline. The states waited for next prove the other bus
    // still polls, and they also give a late reading on the lost port time to show itself before
    // the check that follows.
    const size_t remoteStates = sub.Count("trm4820/kiln2/state");
    EXPECT_TRUE(sub.WaitMore("trm4820/kiln2/state", remoteStates + 3));
    EXPECT_EQ(sub.Latest("trm4820/kiln2/availability"), "online");
    // Latest and not WaitLatest: the stations must still be offline now, after the wait above, and
    // waiting could hide a short return to online.
    for (const char* s : kBusStations)
        EXPECT_EQ(sub.Latest(std::string("trm4820/") + s + "/availability"), "offline")
            << s << ": a reading under way when the port went does not bring it back";

    // The gateway is not restarted, so it has to open the returned port by itself.
    ASSERT_TRUE(bus.Command("plug"));
    for (const char* s : kBusStations)
        EXPECT_TRUE(sub.WaitLatest(std::string("trm4820/") + s + "/availability", "online")) << s << gw->Err();
}

// The broker loses its connection to a running gateway and comes back. The dryer can give no new
// reading by then, so its state can reach the new subscriber only if the gateway kept it.
TEST_F(Gateway, ARestartedBrokerGetsEveryStationsLatestStateBack) {
    auto gw = Start(Config());
    // Kept outside the block because the first subscriber is gone before the broker stops.
    std::string dryerState;
    {
        Subscriber sub(broker.Port());
        ASSERT_TRUE(AllOnline(sub)) << gw->Err();
        // The dryer falls silent: its last state is the one a broker that
        // forgot everything must still get back.
        ASSERT_TRUE(bus.Command("silent 3 on"));
        ASSERT_TRUE(sub.WaitLatest("trm4820/dryer/availability", "offline"));
        // Read after the offline message, so that it is the last state published before the dryer
        // went silent.
        dryerState = sub.Latest("trm4820/dryer/state");
    }
    broker.Stop();
    ASSERT_TRUE(bus.Command("at 1 temp 1 22.5"));  // polling goes on while the broker is away
    // The condition never holds, so this simply lets 1.5 seconds pass with the broker down.
    WaitUntil([] { return false; }, 1500);
    ASSERT_TRUE(broker.Start());

    // A new subscriber has no messages from before the restart, so whatever it holds was delivered
    // by the restarted broker.
    Subscriber late(broker.Port());
    // The whole text is compared, including its time field, so a state rebuilt with a new time
    // would not match.
    ASSERT_TRUE(late.WaitLatest("trm4820/dryer/state", dryerState, 20000)) << gw->Err();
    EXPECT_TRUE(late.WaitLatest("trm4820/dryer/availability", "offline"));
    EXPECT_TRUE(late.WaitLatest("trm4820/gateway/availability", "online"));
    // Waited for rather than read once, because a state from before the change to 22.5 may arrive
    // first.
    EXPECT_TRUE(WaitUntil([&] { return Channel(late.Latest("trm4820/boiler/state"), 1).toDouble() == 22.5; }, 5000));
    EXPECT_FALSE(late.Latest("trm4820/kiln2/state").empty());
    EXPECT_FALSE(late.Latest("homeassistant/sensor/trm4820_dryer/module/config").empty());
}

TEST_F(Gateway, WritesAreRefusedUnlessAllowedAndListed) {
    // The rows open one gate at a time: nothing allowed; writes allowed but no setting listed; a
    // setting outside the listed offsets; a listed offset with the value 99; a good value the
    // module itself turns down; and last a write that goes through. Only the last moves channel 1:
    // 20.5 + 1.5 = 22.0.
    struct Case {
        // Lines added to the [mqtt] section; the next field is added to the [bench] section, which
        // the boiler belongs to.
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
    // Each row gets its own subscriber and gateway, but the broker and the simulated modules live
    // through the whole loop, so what one row leaves behind can reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mqtt) + " | " + c.bus + " | " + c.topic + " " + c.payload);
        ASSERT_TRUE(bus.Command("at 1 temp 1 20.5"));
        // The simulator remembers a refusal, so every other row lifts it; without that the last
        // row would inherit the one set just before it.
        ASSERT_TRUE(bus.Command(c.moduleRefuses ? "refuse 0x2F8" : "refuse none"));
        Subscriber sub(broker.Port());
        // Left retained by someone earlier: never carried out.
        sub.Send("trm4820/boiler/set/offset_ch2", "3", true);
        // Started after the retained message is in place, so the broker hands that message over as
        // soon as the gateway subscribes to the topic.
        auto gw = Start(Config(c.mqtt, c.bus));
        ASSERT_TRUE(AllOnline(sub)) << gw->Err();
        sub.Send(c.topic, c.payload);
        ASSERT_TRUE(sub.WaitMore("trm4820/boiler/result", 0)) << gw->Err();
        const QJsonObject result = Json(sub.Latest("trm4820/boiler/result"));
        EXPECT_EQ(result["result"].toString().toStdString(), c.result) << result["detail"].toString().toStdString();
        // A state already received may have been read before the write, so the values are checked
        // on one that arrives after the result.
        const size_t states = sub.Count("trm4820/boiler/state");
        ASSERT_TRUE(sub.WaitMore("trm4820/boiler/state", states));
        const std::string state = sub.Latest("trm4820/boiler/state");
        EXPECT_DOUBLE_EQ(Channel(state, 1).toDouble(), c.ch1);
        // Had the retained 3 been carried out, this channel would read 27.0.
        EXPECT_DOUBLE_EQ(Channel(state, 2).toDouble(), 24.0) << "a retained write is not carried out";
        // The single result belongs to the message sent above: the retained one is dropped without
        // even a refusal being published.
        EXPECT_EQ(sub.Count("trm4820/boiler/result"), 1u);
        sub.Send("trm4820/boiler/set/offset_ch2", "", true);  // clears the retained message
        // The old gateway must be gone before the next row starts one, because both use the client
        // id test-gateway and the same serial port.
        gw->Signal(SIGTERM);
        ASSERT_TRUE(gw->Ended(10000));
        if (c.ch1 != 20.5) {
            ASSERT_TRUE(bus.Command("at 1 temp 1 " + std::to_string(20.5 - (c.ch1 - 20.5))));
        }
    }
}

// The subscriber stays connected past the gateway's end, so it can see the last messages. The
// gateway's own topic is checked along with the four stations'.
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
    // Mode 0644 lets group and others read the file, which is what the password_file case and the
    // first key_file case turn on. The same file serves as ca_file and cert_file, where the fault
    // is expected on a later line.
    ASSERT_EQ(chmod(secret.toLocal8Bit().constData(), 0644), 0);
    // Lines count from 1 and section headers count too: in the first case baud is the third line,
    // hence ":3: baud:". When two buses give the same Modbus unit, the later bus is blamed, at its
    // stations line (7), or at its unit_offset line (6) if it has one.
    struct Case {
        std::string text;
        std::string where;  // what stderr must hold after the file's path
    } const cases[] = {
        {"[bus]\nport = COM5\nbaud = 43000\nstations = 1:a\n", ":3: baud:"},
        {"[mqtt]\nusername = plant\npassword_file = " + secret.toStdString() + "\n[bus]\nport = COM5\nstations = 1:a\n",
         ":3: password_file:"},
        {"[bus]\nport = COM5\nstations = 1:a 2:a\n", ":3: stations:"},
        // With a Modbus TCP server: a range that is not one, two stations that
        // would be one unit.
        {"[modbus_tcp]\nallow = 10.1.2.0/24 plant\n[bus]\nport = COM5\nstations = 1:a\n", ":2: allow:"},
        {"[modbus_tcp]\n[a]\nport = COM5\nstations = 1:a\n[b]\nport = COM6\nstations = 1:b\n", ":7: stations:"},
        {"[a]\nport = COM5\nstations = 1:a\n[b]\nport = COM6\nunit_offset = 0\nstations = 1:b\n[modbus_tcp]\n",
         ":6: unit_offset:"},
        // What the broker would refuse or a reader would misread.
        {"[mqtt]\nclient_id = caf\xE9\n[bus]\nport = COM5\nstations = 1:a\n", ":2: client_id: not valid UTF-8"},
        {"[mqtt]\nprefix = plant\tb\n[bus]\nport = COM5\nstations = 1:a\n", ":2: prefix: holds a control character"},
        {"[mqtt]\nusername = " + std::string(2000, 'u') + "\n[bus]\nport = COM5\nstations = 1:a\n",
         ":2: username: longer than 1024 bytes"},
        {"[mqtt]\nclient_id = \"cabinet 3\n[bus]\nport = COM5\nstations = 1:a\n", ":2: client_id:"},
        // A client certificate: its key kept private, never one without the other.
        {"[mqtt]\nca_file = " + secret.toStdString() + "\ncert_file = " + secret.toStdString() +
             "\nkey_file = " + secret.toStdString() + "\n[bus]\nport = COM5\nstations = 1:a\n",
         ":4: key_file:"},
        {"[mqtt]\nca_file = " + secret.toStdString() + "\ncert_file = " + secret.toStdString() +
             "\n[bus]\nport = COM5\nstations = 1:a\n",
         ":3: cert_file: a client certificate needs its key"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("gw.conf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text.c_str());
        // Closed before the gateway starts, since QFile may still hold the text in its buffer
        // until then.
        file.close();
        // A normal start and --check-config must refuse the same file in the same way; the normal
        // start must also end by itself instead of going on to serve.
        for (const QStringList& args :
             {QStringList{"--config", path}, QStringList{"--config", path, "--check-config"}}) {
            CliRunning gw(TRM_GATEWAY_PATH, args);
            ASSERT_TRUE(gw.Ended(10000));
            EXPECT_EQ(gw.ExitCode(), 2) << c.text;
            EXPECT_NE(gw.Err().find(path.toStdString() + c.where), std::string::npos) << gw.Err();
            // The password read from the file must not be repeated in any message.
            EXPECT_EQ(gw.Err().find("hunter2"), std::string::npos);
        }
    }
    // The counterpart to the faults above: a file with nothing wrong gives 0, even though COM5
    // need not exist for a check.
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

// A bus device that is not there is warned of, at its port line, and the
// file is still good (exit 0): an adapter may be plugged in before the
// service starts. The summary names the broker as it will be reached, the
// default one said to be so, and HTTP.
TEST(GatewayConfig, CheckConfigWarnsOfADeviceNotThereAndNamesBrokerAndHttp) {
    QTemporaryDir dir;
    // Kept open for the whole test so that its slave path stays a real device and [live] raises no
    // warning.
    PtyMaster pty;
    ASSERT_TRUE(pty.ok());
    const std::string live = "[live]\nport = " + pty.SlavePath() + "\nstations = 1:a\n";
    // Nothing creates this file in the fresh directory, so the device is certain to be missing.
    const std::string gone = dir.filePath("ttyUSB9").toStdString();
    const struct {
        std::string text;
        std::vector<std::string> warnings;  // each after "trm4820-gateway: warning: PATH"
        std::vector<std::string> out;       // each in the standard output's good line
        // Text that must not appear on standard output: the first case has no [http] section, and
        // the second names its own broker.
        const char* unsaid;
    } cases[] = {
        {live + "[gone]\nstations = 2:b\nport = " + gone + "\n",
         {":6: port: [gone]: " + gone + ": no serial device is there (missing or unplugged)"},
         {"good: 2 buses, 2 stations; broker 127.0.0.1:1883 without TLS (the default: the file has no [mqtt]) as ",
          "; HTTP off\n"},
         "HTTP on"},
        {"[mqtt]\nhost = broker.plant\nport = 1884\n" + live + "[http]\nlisten = 0.0.0.0:9100\n",
         {},
         {"good: 1 bus, 1 station; broker broker.plant:1884 without TLS as ",
          "; HTTP on 0.0.0.0:9100 for 127.0.0.0/8 ::1/128\n"},
         "the default"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath("gw.conf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text.c_str());
        file.close();
        CliRunning check(TRM_GATEWAY_PATH, {"--config", path, "--check-config"});
        ASSERT_TRUE(check.Ended(10000));
        EXPECT_EQ(check.ExitCode(), 0) << check.Err();
        const std::string err = check.Err();
        // Counting the warnings catches extra ones, which searching for the expected texts alone
        // would miss.
        size_t told = 0;
        for (size_t at = err.find("warning: "); at != std::string::npos; at = err.find("warning: ", at + 1))
            ++told;
        EXPECT_EQ(told, c.warnings.size()) << err;
        for (const std::string& w : c.warnings)
            EXPECT_NE(err.find("trm4820-gateway: warning: " + path.toStdString() + w), std::string::npos) << err;
        // rfind with position 0 can match only at the very start, so the output has to begin with
        // this text.
        EXPECT_EQ(check.Out().rfind(path.toStdString() + ": good: ", 0), 0u) << check.Out();
        for (const std::string& part : c.out)
            EXPECT_NE(check.Out().find(part), std::string::npos) << check.Out();
        EXPECT_EQ(check.Out().find(c.unsaid), std::string::npos) << check.Out();
    }
}

// The configuration, and each file it names, must be a regular file of
// bounded size: a device or a named pipe is refused at once, by name, rather
// than read until the memory runs out or waited on for ever.
TEST(GatewayConfig, OnlyRegularFilesOfBoundedSizeAreRead) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("pipe").toStdString();
    // Opening a named pipe for reading normally blocks until a writer comes, and none does here,
    // so a gateway that simply opened it would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto write = [&](const char* name, const std::string& text) {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.c_str(), static_cast<qint64>(text.size()));
        file.close();
        // Private to the owner, so that a password file written here is not refused for its mode
        // before the fault under test is reached.
        chmod(path.toLocal8Bit().constData(), 0600);
        return path.toStdString();
    };
    const std::string bus = "[bus]\nport = COM5\nstations = 1:a\n";
    // The '#' characters alone make up 1 MiB, so the 33 bytes of configuration before them take
    // the file just past the limit.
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
        // The time limit is part of the test: a gateway waiting on the pipe or reading /dev/zero
        // without end would fail here.
        ASSERT_TRUE(gw.Ended(10000)) << c.config;
        EXPECT_EQ(gw.ExitCode(), 2) << c.config;
        EXPECT_NE(gw.Err().find(c.said), std::string::npos) << gw.Err();
    }
}

// A pseudo-terminal has no RS-485 mode: the bus says so once, however often
// its port opens, and polls without it.
TEST_F(Gateway, DirectionControlARefusingDeviceCannotGiveIsToldOnce) {
    Subscriber sub(broker.Port());
    // The extra lines land in the [bench] section, so only the bus on the pseudo-terminal asks for
    // direction control.
    auto gw = Start(Config("", "rs485 = rts\nrts_delay_before = 1\n"));
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    // Waiting for offline before plugging back in makes sure the gateway noticed the loss and has
    // to open the port a second time.
    ASSERT_TRUE(bus.Command("unplug"));
    ASSERT_TRUE(sub.WaitLatest("trm4820/boiler/availability", "offline")) << gw->Err();
    ASSERT_TRUE(bus.Command("plug"));
    ASSERT_TRUE(sub.WaitLatest("trm4820/boiler/availability", "online")) << gw->Err();

    const std::string err = gw->Err();
    const std::string opened = "bench: " + bus.Com().toStdString() + " open at";
    // Looks for a second opening by searching from just past the first. If there was no first,
    // npos + 1 wraps to 0 and the search again finds nothing, so the check still fails.
    ASSERT_NE(err.find(opened, err.find(opened) + 1), std::string::npos) << "opened twice: " << err;
    const std::string said =
        " does not take RS-485 direction control (its driver offers no RS-485 mode); sending "
        "without it";
    const size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    // With no newline before the message it stands on the first line, which begins at 0.
    const size_t lineStart = err.rfind('\n', at) == std::string::npos ? 0 : err.rfind('\n', at) + 1;
    // The part of the line before the message must name the bus and a device path beginning with
    // '/'.
    EXPECT_NE(err.substr(lineStart, at - lineStart).find("bench: /"), std::string::npos) << err;
    // The port was opened at least twice by now, so a message given at each opening would be found
    // again here.
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << "told once: " << err;
}

}  // namespace
