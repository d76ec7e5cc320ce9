// Names as the gateway gives them to the broker and takes them from it:
// names a broker would refuse end the program before it starts, one device
// is one bus, two gateways with one client id stop taking the session from
// each other, and every set gets an answer that echoes nothing misleading.
#include <sys/stat.h>

#include <QDir>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/broker.h"
#include "gateway/health.h"
#include "gateway/metrics.h"
#include "tests/gateway/gateway_fixture.h"
#include "tests/gateway/mqtt_name_cases.h"

namespace {

using namespace gatewaytest;

std::string WriteFile(const QTemporaryDir& dir, const char* name, const std::string& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.c_str(), static_cast<qint64>(text.size()));
    return path.toStdString();
}

// Both --check-config and a start end with exit status 2 and the file, line
// and key: the names the broker would refuse are found before anything is
// opened, the same way by both.
TEST(GatewayConfig, NamesABrokerWouldRefuseEndTheProgramAtTheirLineAndKey) {
    QTemporaryDir dir;
    for (const auto& c : mqttnamecases::BadNames()) {
        const std::string path = WriteFile(dir, "gw.conf", c.text);
        const std::string where = path + ":" + std::to_string(c.line) + ": " + c.key + ": ";
        for (const QStringList& args : {QStringList{"--config", QString::fromStdString(path), "--check-config"},
                                        QStringList{"--config", QString::fromStdString(path)}}) {
            CliRunning gw(TRM_GATEWAY_PATH, args);
            ASSERT_TRUE(gw.Ended(10000)) << c.text;
            EXPECT_EQ(gw.ExitCode(), 2) << c.text << gw.Err();
            const size_t at = gw.Err().find(where);
            EXPECT_NE(at, std::string::npos) << c.text << "\n" << gw.Err();
            EXPECT_NE(gw.Err().find(c.fragment, at), std::string::npos) << c.text << "\n" << gw.Err();
        }
    }
    const std::string good = WriteFile(dir, "good.conf", mqttnamecases::kGoodNames);
    CliRunning check(TRM_GATEWAY_PATH, {"--config", QString::fromStdString(good), "--check-config"});
    ASSERT_TRUE(check.Ended(10000));
    EXPECT_EQ(check.ExitCode(), 0) << check.Err();
    EXPECT_NE(check.Out().find("topics under \xE5\xB7\xA5\xE5\x8E\x82/\xD0\xB7\xD0\xB0\xD0\xB2\xD0\xBE\xD0\xB4/"
                               "\xF0\x9F\x94\xA5/"),
              std::string::npos)
        << check.Out();
}

// A bus on a device and another on a link to it would take the port from
// each other every second for as long as both run: the file is refused,
// naming both sections' lines.
TEST(GatewayConfig, TwoNamesOfOneDeviceEndTheProgram) {
    QTemporaryDir dir;
    PtyMaster pty;
    ASSERT_TRUE(pty.ok());
    const std::string link = dir.filePath("usb-FTDI_FT232R-if00-port0").toStdString();
    std::filesystem::create_symlink(pty.SlavePath(), link);
    const std::string path = WriteFile(
        dir, "gw.conf",
        "[line1]\nport = " + pty.SlavePath() + "\nstations = 1:a\n[line2]\nport = " + link + "\nstations = 1:b\n");
    for (const QStringList& args : {QStringList{"--config", QString::fromStdString(path), "--check-config"},
                                    QStringList{"--config", QString::fromStdString(path)}}) {
        CliRunning gw(TRM_GATEWAY_PATH, args);
        ASSERT_TRUE(gw.Ended(10000));
        EXPECT_EQ(gw.ExitCode(), 2) << gw.Err();
        EXPECT_NE(gw.Err().find(path + ":5: port: [line2]: " + link + " (" + pty.SlavePath() +
                                ") is the device of [line1] as well, whose port at line 2 is " + pty.SlavePath()),
                  std::string::npos)
            << gw.Err();
    }
}

// A broker connection's log, kept for the test to read.
class LogLines {
public:
    gateway::Broker::Log Sink() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            text_ += line + "\n";
        };
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    // Connections made: each is told on a line of its own.
    size_t Connections() {
        const std::string text = "\n" + Text();
        return Occurrences(text, "\nconnected to the broker") + Occurrences(text, "\nconnected again");
    }

private:
    std::mutex mutex_;
    std::string text_;
};

// Two gateways' connections with one client id against a real mosquitto,
// on shortened times: after the second takeover within the window one of
// them says so once and waits its long pause while the other keeps the
// session; the state shows in the metrics and the status line, and ends
// once a connection of its own lasts.
TEST(GatewaySharedClientId, TheFightStopsAfterTheSecondTakeoverUntilAConnectionLasts) {
    MosquittoBroker broker;
    gateway::MqttConfig mqtt;
    mqtt.port = broker.Port();
    mqtt.clientId = "cabinet-3";
    gateway::BrokerTimes times;
    times.firstRetryMs = 200;
    times.longestRetryMs = 1000;
    times.pushedOffWithinMs = 1500;
    times.fight = {10000, 3000, 6000, 1500};
    LogLines logs[2];
    const auto nothing = [](const std::string&, const std::string&, bool) {};
    gateway::Broker first(mqtt, {}, nothing, logs[0].Sink(), times);
    gateway::Broker second(mqtt, {}, nothing, logs[1].Sink(), times);
    std::string why;
    ASSERT_TRUE(first.Start(why)) << why;
    ASSERT_TRUE(WaitUntil([&] { return first.Connected(); }, 5000)) << logs[0].Text();
    ASSERT_TRUE(second.Start(why)) << why;

    ASSERT_TRUE(WaitUntil([&] { return first.ClientIdConflict() || second.ClientIdConflict(); }, 10000))
        << logs[0].Text() << "--\n"
        << logs[1].Text();
    const int stopped = first.ClientIdConflict() ? 0 : 1;
    gateway::Broker& waiting = stopped == 0 ? first : second;
    gateway::Broker& holding = stopped == 0 ? second : first;
    LogLines& waitingLog = logs[stopped];
    LogLines& holdingLog = logs[1 - stopped];
    EXPECT_FALSE(holding.ClientIdConflict());
    const std::string told =
        "another client uses client id cabinet-3: the broker at 127.0.0.1:" + std::to_string(broker.Port()) +
        " gave the session to it twice within 10 s; " + "not taking it back: retrying in 3 s";
    EXPECT_EQ(Occurrences(waitingLog.Text(), told), 1u) << waitingLog.Text();

    // The other keeps the session while this one waits.
    ASSERT_TRUE(WaitUntil([&] { return holding.Connected(); }, 2000)) << holdingLog.Text();
    const size_t held = holdingLog.Connections();
    WaitUntil([] { return false; }, 2000);
    EXPECT_TRUE(holding.Connected());
    EXPECT_EQ(holdingLog.Connections(), held) << holdingLog.Text();

    gateway::ServiceState state;
    state.clientId = mqtt.clientId;
    state.clientIdConflict = waiting.ClientIdConflict();
    EXPECT_NE(gateway::MetricsText(state).find("\ntrm4820_mqtt_client_id_conflict 1\n"), std::string::npos);
    EXPECT_NE(gateway::StatusLine(state).find("; broker not connected: another client uses client id cabinet-3"),
              std::string::npos)
        << gateway::StatusLine(state);

    // Over the next pauses (3 s, then 6 s), it comes back at most twice,
    // where fighting would have made a connection every second or so.
    const size_t before = waitingLog.Connections();
    WaitUntil([] { return false; }, 8000);
    EXPECT_LE(waitingLog.Connections() - before, 2u) << waitingLog.Text();
    EXPECT_EQ(Occurrences(waitingLog.Text(), "another client uses client id"), 1u) << waitingLog.Text();

    // Alone, its next connection lasts and the conflict is over.
    holding.Finish({}, 1000);
    ASSERT_TRUE(WaitUntil([&] { return !waiting.ClientIdConflict(); }, 15000)) << waitingLog.Text();
    EXPECT_TRUE(waiting.Connected());
    EXPECT_NE(waitingLog.Text().find("as cabinet-3 has lasted 1.5 s: no other client uses the client id now"),
              std::string::npos)
        << waitingLog.Text();
    state.clientIdConflict = waiting.ClientIdConflict();
    EXPECT_NE(gateway::MetricsText(state).find("\ntrm4820_mqtt_client_id_conflict 0\n"), std::string::npos);
}

// A set to a station no gateway under the prefix has is answered with a
// refusal on its result topic, and logged once however many come; one to a
// station another gateway announces is left to that gateway, until its
// station is taken off the broker.
TEST_F(Gateway, ASetToAStationNoGatewayHasIsRefused) {
    Subscriber sub(broker.Port());
    sub.Send("trm4820/elsewhere/availability", "online", true);
    auto gw = Start(Config());
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    sub.Send("trm4820/nosuch/set/offset_ch1", R"({"value": 1.5, "id": "job-1"})");
    ASSERT_TRUE(sub.WaitMore("trm4820/nosuch/result", 0)) << gw->Err();
    const QJsonObject result = Json(sub.Latest("trm4820/nosuch/result"));
    EXPECT_EQ(result["result"].toString(), "refused");
    EXPECT_EQ(result["id"].toString(), "job-1");
    EXPECT_EQ(result["setting"].toString(), "offset_ch1");
    EXPECT_NE(result["detail"].toString().toStdString().find("no station nosuch under trm4820"), std::string::npos)
        << result["detail"].toString().toStdString();

    // Sets are taken in order: once the second answer is here, the set to
    // the other gateway's station has been seen, and left alone.
    sub.Send("trm4820/elsewhere/set/offset_ch1", "1.5");
    sub.Send("trm4820/nosuch/set/offset_ch1", "1.5");
    ASSERT_TRUE(sub.WaitMore("trm4820/nosuch/result", 1)) << gw->Err();
    EXPECT_EQ(sub.Count("trm4820/elsewhere/result"), 0u);
    EXPECT_EQ(Occurrences(gw->Err(), "set offset_ch1 refused: no station nosuch"), 1u) << gw->Err();

    sub.Send("trm4820/elsewhere/availability", "", true);
    sub.Send("trm4820/elsewhere/set/offset_ch1", "1.5");
    ASSERT_TRUE(sub.WaitMore("trm4820/elsewhere/result", 0)) << gw->Err();
    EXPECT_EQ(Json(sub.Latest("trm4820/elsewhere/result"))["result"].toString(), "refused");
}

// An id that reads as another (a right-to-left override, a zero-width
// space) is refused, and nothing of it comes back in the result or the log.
TEST_F(Gateway, ASetIdThatReadsAsAnotherIsRefusedAndNotEchoed) {
    Subscriber sub(broker.Port());
    auto gw = Start(Config("allow_writes = true", "writable = offsets"));
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    // Each on a topic of its own, so that neither log line is held back.
    const struct {
        const char* key;
        const char* id;
        const char* said;
    } cases[] = {
        {"offset_ch1",
         "job\xE2\x80\xAE"
         "1-boj",
         "bidirectional control (U+202E)"},
        {"offset_ch2",
         "job\xE2\x80\x8B"
         "1",
         "zero-width character (U+200B)"},
    };
    size_t results = 0;
    for (const auto& c : cases) {
        sub.Send(std::string("trm4820/boiler/set/") + c.key, std::string(R"({"value": 1.5, "id": ")") + c.id + "\"}");
        ASSERT_TRUE(sub.WaitMore("trm4820/boiler/result", results++)) << gw->Err();
        const std::string payload = sub.Latest("trm4820/boiler/result");
        const QJsonObject result = Json(payload);
        EXPECT_EQ(result["result"].toString(), "refused") << payload;
        EXPECT_FALSE(result.contains("id")) << payload;
        EXPECT_NE(result["detail"].toString().toStdString().find(c.said), std::string::npos) << payload;
        EXPECT_EQ(payload.find("job"), std::string::npos) << payload;
        EXPECT_TRUE(gw->WaitForErr(std::string("set ") + c.key + " refused: the id holds a " + c.said)) << gw->Err();
    }
    EXPECT_EQ(gw->Err().find("job"), std::string::npos) << gw->Err();
    EXPECT_DOUBLE_EQ(Channel(sub.Latest("trm4820/boiler/state"), 1).toDouble(), 20.5) << "nothing was written";
}

}  // namespace
