// The gateway against a real mosquitto with a TLS listener that requires
// client certificates, made by openssl for the test: the right CA and
// certificate connect; every kind of refusal is told once with its reason;
// a listener that never answers CONNECT, two gateways sharing a client id,
// and a standard error nobody reads each leave the gateway working.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/gateway/tls_fixture.h"

namespace {

using namespace tlstest;

// A listener on loopback that never accepts: with room in its accept queue
// the kernel completes the handshake on its own; with none, it drops the
// SYN. Its address is set.
int IdleListener(int backlog, sockaddr_in& address) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What a TLS subscriber with the client certificate hears of the gateway's
// availability: the first message, or "" when none came in time.
std::string TlsAvailability(const Certificates& certs, int port) {
    QProcess sub;
    sub.start("mosquitto_sub",
              {"-h", "127.0.0.1", "-p", QString::number(port), "--cafile", QString::fromStdString(certs.Path("ca.pem")),
               "--cert", QString::fromStdString(certs.Path("client.pem")), "--key",
               QString::fromStdString(certs.Path("client.key")), "-t", "trm4820/gateway/availability", "-C", "1", "-W",
               "15"});
    sub.waitForFinished(20000);
    return sub.readAllStandardOutput().trimmed().toStdString();
}

TEST_F(GatewayTls, RightCaAndClientCertificateConnect) {
    auto gw = StartGateway(WriteConfig(dir, "good", Tls("127.0.0.1", "ca.pem", true)));
    ASSERT_TRUE(gw->WaitForErr("connected to the broker at 127.0.0.1:" + std::to_string(broker.Tls()), 15000))
        << gw->Err();
    EXPECT_EQ(TlsAvailability(certs, broker.Tls()), "online");
    EXPECT_EQ(gw->Err().find("tls_insecure"), std::string::npos) << gw->Err();
}

// Each refusal is told with its reason, once however many attempts follow.
// The gateways run side by side, so the slowest case (the listener that
// never answers CONNECT) sets the test's length.
TEST_F(GatewayTls, EachRefusalIsToldOnceWithItsReason) {
    // Takes connections and never reads them.
    sockaddr_in address;
    const int silent = IdleListener(16, address);
    ASSERT_GE(silent, 0);
    const int silentPort = ntohs(address.sin_port);

    const std::string plainPort = "port = " + std::to_string(broker.Plain()) + "\n";
    const struct {
        const char* name;
        std::string mqtt;
        std::string told;  // what the log must hold, once
    } cases[] = {
        {"other-ca", Tls("127.0.0.1", "other.pem", true),
         "was refused: certificate verify failed: self-signed certificate in certificate chain (certificate /CN=ca CA)"},
        {"no-cert", Tls("127.0.0.1", "ca.pem", false), "wants a client certificate: give cert_file and key_file"},
        {"mismatch", Tls("localhost", "ca.pem", true), "certificate verify failed: hostname mismatch"},
        {"tls-to-plain",
         "host = 127.0.0.1\n" + plainPort + "ca_file = " + certs.Path("ca.pem") +
             "\ncert_file = " + certs.Path("client.pem") + "\nkey_file = " + certs.Path("client.key") + "\n",
         "a plain listener? use its TLS port"},
        {"plain-to-tls", "host = 127.0.0.1\nport = " + std::to_string(broker.Tls()) + "\n",
         "a TLS listener does that to a plain client"},
        {"silent", "host = 127.0.0.1\nport = " + std::to_string(silentPort) + "\n",
         "took the connection but did not answer CONNECT within 10 s"},
        {"refused", "host = 127.0.0.1\nport = " + std::to_string(FreeLoopbackPort()) + "\n", "(connection refused)"},
    };
    std::vector<std::unique_ptr<CliRunning>> gateways;
    for (const auto& c : cases)
        gateways.push_back(StartGateway(WriteConfig(dir, c.name, c.mqtt)));
    for (size_t i = 0; i < gateways.size(); ++i)
        EXPECT_TRUE(gateways[i]->WaitForErr(cases[i].told, 20000)) << cases[i].name << "\n" << gateways[i]->Err();
    // Long enough for two more attempts of the quick cases (after 1 s and
    // 2 s pauses) to have been made and kept quiet.
    WaitUntil([] { return false; }, 4000);
    for (size_t i = 0; i < gateways.size(); ++i) {
        EXPECT_EQ(Occurrences(gateways[i]->Err(), cases[i].told), 1u) << cases[i].name << "\n" << gateways[i]->Err();
        EXPECT_EQ(gateways[i]->Err().find("connected to the broker"), std::string::npos) << gateways[i]->Err();
    }
    close(silent);
}

// A broker whose network drops the handshake's packets (a firewall, a host
// that is down) is told as such after the CONNECT timeout, and does not hold
// the gateway's end: a connect waiting on the kernel would for two minutes.
TEST(GatewayBrokerUnreachable, ADroppedHandshakeIsToldAndDoesNotHoldTheEnd) {
    // A listener whose accept queue the fillers fill: the kernel drops
    // further SYNs.
    sockaddr_in address;
    const int full = IdleListener(0, address);
    ASSERT_GE(full, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    QTemporaryDir dir;
    auto gw = StartGateway(
        WriteConfig(dir, "dropped", "host = 127.0.0.1\nport = " + std::to_string(ntohs(address.sin_port)) + "\n"));
    EXPECT_TRUE(gw->WaitForErr("127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                                   " did not take the TCP connection within 10 s: a host that is down, or a firewall",
                               20000))
        << gw->Err();
    // After the first pause the next attempt is waiting on the network.
    WaitUntil([] { return false; }, 1500);
    gw->Signal(SIGTERM);
    EXPECT_TRUE(gw->Ended(5000)) << gw->Err();
    EXPECT_NE(gw->Err().find("stopped"), std::string::npos) << gw->Err();
    for (int fd : fillers)
        close(fd);
    close(full);
}

// Without the host name check the same certificate is taken, and the log
// says the check is off.
TEST_F(GatewayTls, InsecureSkipsOnlyTheHostNameCheck) {
    auto gw = StartGateway(WriteConfig(dir, "insecure", Tls("localhost", "ca.pem", true) + "tls_insecure = true\n"));
    ASSERT_TRUE(gw->WaitForErr("connected to the broker at localhost:", 15000)) << gw->Err();
    EXPECT_NE(gw->Err().find("tls_insecure = true: the broker's certificate is not checked against the host"),
              std::string::npos)
        << gw->Err();
    auto wrongCa = StartGateway(
        WriteConfig(dir, "insecure-other-ca", Tls("localhost", "other.pem", true) + "tls_insecure = true\n"));
    EXPECT_TRUE(wrongCa->WaitForErr("certificate verify failed: self-signed certificate in certificate chain", 15000))
        << wrongCa->Err();
}

// Two gateways given one client id push each other off the broker; each
// says so once, and the growing pause keeps them from doing it every second.
TEST(GatewaySharedClientId, TakeoverIsToldOnceAndTheyDoNotFlap) {
    MosquittoBroker broker;
    QTemporaryDir dir;
    const std::string mqtt = "port = " + std::to_string(broker.Port()) + "\nclient_id = cabinet-3\n";
    auto first = StartGateway(WriteConfig(dir, "first", mqtt));
    ASSERT_TRUE(first->WaitForErr("connected to the broker", 10000)) << first->Err();
    auto second = StartGateway(WriteConfig(dir, "second", mqtt));
    // mosquitto 2.0 closes the connection without the MQTT 5 reason.
    const std::string told = "another client with the same client id (cabinet-3)";
    EXPECT_TRUE(first->WaitForErr(told, 10000)) << first->Err();
    EXPECT_TRUE(second->WaitForErr(told, 10000)) << second->Err();
    // Pauses of 1, 2, 4 and 8 s: a handful of takeovers in this time, where
    // a pause that started again at 1 s would make about twenty.
    WaitUntil([] { return false; }, 15000);
    for (CliRunning* gw : {first.get(), second.get()}) {
        EXPECT_EQ(Occurrences(gw->Err(), told), 1u) << gw->Err();
        EXPECT_LE(Occurrences(gw->Err(), "connected"), 6u) << gw->Err();
    }
}

// A standard error nobody reads (a stalled journal, a full pipe) does not
// hold up polling, publishing or the broker's thread; once it is read again
// the log says how many lines it dropped, and a stop still ends in time.
class StalledLog : public gatewaytest::Gateway {
protected:
    ~StalledLog() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (read_ >= 0)
            close(read_);
    }

    // Starts the gateway with its standard error on a small pipe the test
    // reads only when it chooses to.
    void Spawn(const std::string& config) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(fds[1], STDERR_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execl(TRM_GATEWAY_PATH, TRM_GATEWAY_PATH, "--config", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        read_ = fds[0];
        fcntl(read_, F_SETFL, O_NONBLOCK);
    }

    // Reads what the pipe holds now.
    std::string Drain() {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(read_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }

    // Two log lines each: a set no one may make (writes are off) and a
    // retained one, each of its own topic so that none is held back as a
    // repeat. Only the first kind is answered; each batch is waited for, so
    // that the broker's queue for the gateway never overflows. Whether
    // every set was answered.
    static bool Flood(Subscriber& sub, int from, int count) {
        constexpr int kBatch = 100;
        for (int i = from; i < from + count; i += kBatch) {
            for (int j = i; j < i + kBatch && j < from + count; ++j) {
                sub.Send("trm4820/boiler/set/setting" + std::to_string(j), "1");
                sub.Send("trm4820/kiln/set/retained" + std::to_string(j), "1", true);
            }
            const size_t answered = static_cast<size_t>(std::min(i + kBatch, from + count));
            if (!WaitUntil([&] { return sub.Count("trm4820/boiler/result") >= answered; }, 20000))
                return false;
        }
        return true;
    }

    pid_t pid_ = -1;
    int read_ = -1;
};

TEST_F(StalledLog, PublishingGoesOnAndTheDroppedLinesAreCounted) {
    Subscriber sub(broker.Port());
    Spawn(Config());
    ASSERT_TRUE(AllOnline(sub));
    // More lines than the log's queue and the pipe hold together; every
    // set is answered although the log is stuck.
    ASSERT_TRUE(Flood(sub, 0, 800)) << sub.Count("trm4820/boiler/result");
    for (const char* station : kBusStations) {
        const std::string topic = std::string("trm4820/") + station + "/state";
        EXPECT_TRUE(sub.WaitMore(topic, sub.Count(topic) + 3)) << topic;
    }
    std::string log;
    ASSERT_TRUE(WaitUntil(
        [&] {
            log += Drain();
            return log.find(" log lines were dropped") != std::string::npos;
        },
        10000))
        << log;
    EXPECT_NE(log.find("boiler: set setting0 refused"), std::string::npos) << log;

    // Stuck again, the stop still ends within a bounded wait.
    ASSERT_TRUE(Flood(sub, 800, 150)) << sub.Count("trm4820/boiler/result");
    kill(pid_, SIGTERM);
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 10000));
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(sub.WaitLatest("trm4820/gateway/availability", "offline"));
}

}  // namespace
