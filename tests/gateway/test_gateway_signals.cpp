// The gateway's signals at the edges of its life, as a program against a
// real mosquitto broker and simulated modules: a file caught half-written
// at a hangup is not applied, a hangup or a stop in the first milliseconds
// of the start neither kills it nor is lost, and the sets a reload cuts off
// are told that it was a reload.
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QTcpSocket>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/gateway/gateway_fixture.h"

namespace {

using namespace gatewaytest;

bool Accepts(int port) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
    return socket.waitForConnected(2000);
}

class Signals : public Gateway {
protected:
    const QString path = dir.filePath("signals.conf");
    const int tcpPort = FreeLoopbackPort();
    const int httpPort = FreeLoopbackPort();

    std::string Mqtt(const std::string& extra = "") const {
        return "[mqtt]\nport = " + std::to_string(broker.Port()) + "\nclient_id = test-gateway\n" + extra + "\n";
    }
    std::string Bench(const std::string& extra = "") const {
        return "[bench]\nport = " + bus.Com().toStdString() +
               "\ninterval = 0.2\ntimeout = 100\nstations = 1:boiler 2:kiln 3:dryer\n" + extra + "\n";
    }
    std::string Remote() const {
        return "[remote]\nport = " + remote.Announced() + "\ninterval = 0.2\ntimeout = 200\nstations = 5:kiln2\n";
    }
    std::string Servers() const {
        return "[modbus_tcp]\nlisten = 127.0.0.1:" + std::to_string(tcpPort) +
               "\n[http]\nlisten = 127.0.0.1:" + std::to_string(httpPort) + "\n";
    }
    void Put(const std::string& text, bool append = false) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)));
        file.write(text.c_str());
    }
    std::unique_ptr<CliRunning> Launch() const {
        return std::make_unique<CliRunning>(TRM_GATEWAY_PATH, QStringList{"--config", path});
    }
};

// A deploy that writes the file in place: its first half (which parses, and
// lacks the remote bus and both servers) is there when the hangup comes,
// the rest 100 ms later. Only the whole file is applied: the remote
// station's topics are never cleared, and the servers never go off.
TEST_F(Signals, AFileStillBeingWrittenAtAHangupIsTakenOnlyWhenWhole) {
    Subscriber sub(broker.Port());
    Put(Mqtt() + Bench() + Remote() + Servers());
    auto gw = Launch();
    ASSERT_TRUE(AllOnline(sub)) << gw->Err();
    ASSERT_TRUE(Accepts(tcpPort) && Accepts(httpPort)) << gw->Err();

    const std::string half = Mqtt("stats_interval = 5") + Bench();
    Put(half);
    gw->Signal(SIGHUP);
    WaitUntil([] { return false; }, 100);
    Put(Remote() + Servers(), true);

    ASSERT_TRUE(gw->WaitForErr("configuration read again: ", 5000)) << gw->Err();
    EXPECT_NE(gw->Err().find("the file changed while being read; waiting for it to settle"), std::string::npos)
        << gw->Err();
    // [mqtt] changed (stats_interval): every bus restarted, none removed.
    EXPECT_NE(gw->Err().find("buses: 0 kept, 2 restarted, 0 added, 0 removed; stations added: none; stations "
                             "removed: none; [mqtt] changed"),
              std::string::npos)
        << gw->Err();
    EXPECT_EQ(gw->Err().find("[modbus_tcp] changed"), std::string::npos) << gw->Err();
    EXPECT_EQ(Occurrences(gw->Err(), "configuration read again: "), 1u) << gw->Err();
    EXPECT_TRUE(Accepts(tcpPort) && Accepts(httpPort)) << gw->Err();
    const size_t states = sub.Count("trm4820/kiln2/state");
    EXPECT_TRUE(sub.WaitMore("trm4820/kiln2/state", states + 2)) << gw->Err();
    for (const char* topic :
         {"trm4820/kiln2/state", "trm4820/kiln2/availability", "homeassistant/sensor/trm4820_kiln2/ch1/config"}) {
        for (const std::string& payload : sub.All(topic))
            EXPECT_FALSE(payload.empty()) << topic << " was cleared";
    }
}

// The gateway started with the stop and hangup signals blocked, as a
// supervisor may start a program: a signal sent while the program is still
// being loaded, before any of its code runs, then waits for it instead of
// ending it, so that every moment tested is the program's own.
class Held {
public:
    explicit Held(const QString& config) {
        process_.setChildProcessModifier([] {
            sigset_t set;
            sigemptyset(&set);
            for (int signo : {SIGHUP, SIGTERM, SIGINT})
                sigaddset(&set, signo);
            sigprocmask(SIG_BLOCK, &set, nullptr);
        });
        process_.start(TRM_GATEWAY_PATH, {"--config", config});
        process_.waitForStarted(5000);
    }
    ~Held() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    void Signal(int signo) { ::kill(static_cast<pid_t>(process_.processId()), signo); }
    bool WaitForErr(const std::string& text, int timeoutMs = 10000) {
        WaitUntil([&] { return Err().find(text) != std::string::npos || process_.state() == QProcess::NotRunning; },
                  timeoutMs);
        return Err().find(text) != std::string::npos;
    }
    bool Ended(int timeoutMs) {
        return WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs) &&
               process_.exitStatus() == QProcess::NormalExit;
    }
    int ExitCode() const { return process_.exitCode(); }
    const std::string& Err() {
        err_ += process_.readAllStandardError().toStdString();
        return err_;
    }

private:
    QProcess process_;
    std::string err_;
};

// A hangup at 1 ms into the start and at every moment of the first 20 ms:
// the gateway lives, and once running reads its file again as it was
// asked. A stop at the same moments ends it cleanly. The gateways start one
// after the other and run side by side, each with a bus that has no port
// to open.
TEST(SignalsAtStart, AHangupIsAReloadOnceRunningAndAStopACleanEnd) {
    MosquittoBroker broker;
    QTemporaryDir dir;
    const struct {
        int signo;
        int count;
    } runs[] = {{SIGHUP, 21}, {SIGTERM, 10}, {SIGINT, 5}};
    for (const auto& run : runs) {
        SCOPED_TRACE(strsignal(run.signo));
        std::vector<std::unique_ptr<Held>> gateways;
        for (int i = 0; i < run.count; ++i) {
            const QString config = dir.filePath(QString("gw%1-%2.conf").arg(run.signo).arg(i));
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(("[mqtt]\nport = " + std::to_string(broker.Port()) + "\nclient_id = start-" +
                        std::to_string(run.signo) + "-" + std::to_string(i) +
                        "\n[bus]\nport = /dev/ttyNOSUCHPORT\nstations = 1:s" + std::to_string(i) + "\n")
                           .c_str());
            file.close();
            gateways.push_back(std::make_unique<Held>(config));
            // 1 ms first, then each moment from 0 to 19 ms.
            usleep(static_cast<useconds_t>(i == 0 ? 1000 : (i - 1) * 1000));
            gateways.back()->Signal(run.signo);
        }
        for (int i = 0; i < run.count; ++i) {
            Held& gw = *gateways[static_cast<size_t>(i)];
            if (run.signo == SIGHUP) {
                EXPECT_TRUE(gw.WaitForErr("configuration read again: ")) << i << "\n" << gw.Err();
                EXPECT_TRUE(gw.WaitForErr("connected to the broker")) << i << "\n" << gw.Err();
                gw.Signal(SIGTERM);
            }
            EXPECT_TRUE(gw.Ended(5000)) << i << ": ended by the signal, or not at all\n" << gw.Err();
            EXPECT_EQ(gw.ExitCode(), 0) << i << "\n" << gw.Err();
        }
    }
}

// Sets waiting on a bus when a reload ends it are told so, as a reload:
// whoever sent them may send them again to the bus that follows. Three
// silent stations make the sets before them slow, so that most still wait
// at the hangup.
TEST_F(Signals, SetsCutOffByAReloadAreToldItWasAReload) {
    const struct {
        const char* name;
        std::string next;  // the file the hangup brings
        std::string told;
    } cases[] = {
        {"restarted", Mqtt("allow_writes = true") + Bench("writable = offsets enables") + Remote(),
         "the bus was started again by a reload; nothing was sent"},
        {"removed", Mqtt("allow_writes = true") + Remote(),
         "the bus was taken out of the configuration by a reload; nothing was sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Subscriber sub(broker.Port());
        Put(Mqtt("allow_writes = true") + Bench("writable = offsets") + Remote());
        auto gw = Launch();
        ASSERT_TRUE(AllOnline(sub)) << gw->Err();
        for (int s = 1; s <= 3; ++s)
            ASSERT_TRUE(bus.Command("silent " + std::to_string(s) + " on"));
        for (int i = 0; i < 4; ++i) {
            for (const char* s : kBusStations)
                sub.Send(std::string("trm4820/") + s + "/set/offset_ch1", std::to_string(i) + ".5");
        }
        WaitUntil([] { return false; }, 300);
        Put(c.next);
        gw->Signal(SIGHUP);
        ASSERT_TRUE(gw->WaitForErr("configuration read again: ")) << gw->Err();
        int told = 0;
        for (const char* s : kBusStations) {
            const std::string results = std::string("trm4820/") + s + "/result";
            EXPECT_TRUE(WaitUntil([&] { return sub.Count(results) >= 4; }, 5000)) << s << "\n" << gw->Err();
            for (const std::string& r : sub.All(results)) {
                const QJsonObject result = Json(r);
                EXPECT_NE(result["detail"].toString().toStdString(), "the gateway is stopping; nothing was sent");
                if (result["detail"].toString().toStdString() == c.told) {
                    EXPECT_EQ(result["result"].toString(), "refused");
                    ++told;
                }
            }
        }
        EXPECT_GT(told, 0) << "some sets were still waiting";
        for (int s = 1; s <= 3; ++s)
            ASSERT_TRUE(bus.Command("silent " + std::to_string(s) + " off"));
        gw->Signal(SIGTERM);
        ASSERT_TRUE(gw->Ended(10000)) << gw->Err();
    }
}

}  // namespace
