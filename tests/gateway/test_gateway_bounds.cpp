// The gateway as a program under load on its servers, against the
// simulator and a real mosquitto: thousands of idle HTTP connections and a
// full house of idle Modbus TCP clients while a real client, /healthz and a
// bus losing and finding its port go on; then oversized requests, against
// which its memory stays small.
#include <signal.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "gateway/serverbounds.h"
#include "tests/gateway/gateway_fixture.h"
#include "tests/gateway/raw_client.h"

namespace {

using rawtest::RawClient;
using rawtest::Spin;

constexpr int kIdleTimeoutS = 8;
const std::string kHealthz = "GET /healthz HTTP/1.1\r\nHost: gw\r\nConnection: close\r\n\r\n";
// Transaction 1, unit 1: the eight temperatures.
const std::string kRead("\x00\x01\x00\x00\x00\x06\x01\x03\x00\x28\x00\x08", 12);
constexpr size_t kReadAnswerBytes = 7 + 2 + 16;

// The process's resident memory in KiB, from /proc.
long RssKiB(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// A sample's value in the metrics text; -1 when it is not there.
double Sample(const std::string& text, const std::string& series) {
    const size_t at = text.find("\n" + series + " ");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + series.size() + 2);
}

class GatewayBounds : public gatewaytest::Gateway {
protected:
    QProcess gw;
    std::string err;
    int httpPort = 0;
    int tcpPort = 0;

    void SetUp() override {
        // Thousands of sockets of this test, and the gateway inherits it.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    void TearDown() override {
        gw.kill();
        gw.waitForFinished(5000);
    }

    const std::string& Err() {
        err += gw.readAllStandardError().toStdString();
        return err;
    }
    int PortAfter(const std::string& text) {
        if (!WaitUntil([&] { return Err().find(text) != std::string::npos; }, 10000))
            return 0;
        return std::atoi(err.c_str() + err.find(text) + text.size());
    }
    bool StartGateway() {
        const std::string servers =
            "[http]\nlisten = 127.0.0.1:0\nidle_timeout_s = " + std::to_string(kIdleTimeoutS) +
            "\n[modbus_tcp]\nlisten = 127.0.0.1:0\nidle_timeout_s = " + std::to_string(kIdleTimeoutS) + "\n";
        gw.start(TRM_GATEWAY_PATH, {"--config", QString::fromStdString(Config(servers))});
        if (!gw.waitForStarted(5000))
            return false;
        httpPort = PortAfter("HTTP: listening on 127.0.0.1:");
        tcpPort = PortAfter("Modbus TCP: listening on 127.0.0.1:");
        return httpPort > 0 && tcpPort > 0;
    }
    std::string Metrics() {
        RawClient scrape(httpPort);
        scrape.Send("GET /metrics HTTP/1.1\r\nHost: gw\r\nConnection: close\r\n\r\n");
        Spin(
            {&scrape}, [&] { return scrape.Closed(); }, 5000);
        return scrape.Got();
    }
};

TEST_F(GatewayBounds, IdleCrowdsOnBothServersLockNoOneOut) {
    Subscriber sub(broker.Port());
    ASSERT_TRUE(StartGateway()) << Err();
    ASSERT_TRUE(AllOnline(sub)) << Err();

    // In batches the listener's queue holds, each let in before the next:
    // a burst past the queue would have the kernel drop handshakes and the
    // clients try again up to half a minute later, whatever the gateway
    // does, and a slower build would see them come after the timeout.
    std::vector<std::unique_ptr<RawClient>> idle;
    std::vector<RawClient*> all;
    for (int batch = 0; batch < 21; ++batch) {
        std::vector<RawClient*> these;
        for (int i = 0; i < (batch < 20 ? 100 : 8); ++i) {
            idle.push_back(std::make_unique<RawClient>(batch < 20 ? httpPort : tcpPort));
            ASSERT_TRUE(idle.back()->Connected());
            these.push_back(idle.back().get());
            all.push_back(idle.back().get());
        }
        ASSERT_TRUE(Spin(
            these,
            [&] {
                for (RawClient* c : these) {
                    if (!c->Established() && !c->Closed())
                        return false;
                }
                return true;
            },
            10000));
    }
    QElapsedTimer sinceCrowd;
    sinceCrowd.start();
    // Long enough for the idle ones to be the ones that give way.
    Spin(
        all, [] { return false; }, static_cast<int>(gateway::kGiveWayMs) + 500);

    QElapsedTimer took;
    RawClient scada(tcpPort);
    took.start();
    scada.Send(kRead);
    ASSERT_TRUE(Spin(
        all,
        [&] {
            scada.Turn();
            return scada.Got().size() >= kReadAnswerBytes;
        },
        1000))
        << Err();
    EXPECT_EQ(scada.Got().substr(7, 4), std::string("\x03\x10\x00\xcd", 4)) << "20.5 on channel 1";
    std::cout << "Modbus TCP read among 8 idle clients: " << took.elapsed() << " ms\n";

    RawClient health(httpPort);
    took.restart();
    health.Send(kHealthz);
    ASSERT_TRUE(Spin(
        all,
        [&] {
            health.Turn();
            return health.Status() == 200;
        },
        1000))
        << Err();
    std::cout << "/healthz among 2000 idle connections: " << took.elapsed() << " ms\n";

    // The bus loses its port and finds it again; the real client reads
    // through it again within a second of the bus's next try.
    ASSERT_TRUE(bus.Command("unplug"));
    ASSERT_TRUE(sub.WaitLatest("trm4820/boiler/availability", "offline")) << Err();
    ASSERT_TRUE(bus.Command("plug"));
    took.restart();
    bool back = false;
    for (uint16_t t = 2; !back && took.elapsed() < 3000; ++t) {
        scada.Forget();
        std::string frame = kRead;
        frame[1] = static_cast<char>(t);
        scada.Send(frame);
        Spin(
            all,
            [&] {
                scada.Turn();
                return scada.Got().size() >= 7 + 2;
            },
            1000);
        back = scada.Got().size() == kReadAnswerBytes;
    }
    EXPECT_TRUE(back) << "read through the bus again after it reopened its port";
    // The port is tried once a second: one try, one poll, one read.
    EXPECT_LT(took.elapsed(), 1000 + 1000) << "ms from the port's return to a read through it";
    std::cout << "bus reopened and read through Modbus TCP: " << took.elapsed() << " ms after plug\n";

    // Every idle one is closed: the HTTP ones past the limit at once, the
    // rest after idle_timeout_s; the real client, which goes on asking once
    // a second, stays. Those the kernel's full queue made try again come
    // seconds late.
    QElapsedTimer poll;
    poll.start();
    EXPECT_TRUE(Spin(
        all,
        [&] {
            scada.Turn();
            if (poll.elapsed() >= 1000) {
                scada.Send(kRead);
                poll.restart();
            }
            for (RawClient* c : all) {
                if (!c->Closed())
                    return false;
            }
            return true;
        },
        (kIdleTimeoutS + 20) * 1000));
    EXPECT_GE(sinceCrowd.elapsed(), (kIdleTimeoutS - 1) * 1000) << "ms; closed before idle_timeout_s";
    scada.Turn();
    EXPECT_FALSE(scada.Closed());

    const std::string m = Metrics();
    // Those that came while every place was fresh were refused; those that
    // came later took the place of one idle long enough.
    const double full = Sample(m, "trm4820_http_refused_total{reason=\"full\"}");
    const double evicted = Sample(m, "trm4820_http_refused_total{reason=\"evicted\"}");
    const double idled = Sample(m, "trm4820_http_refused_total{reason=\"idle\"}");
    EXPECT_GE(full, 1) << m;
    EXPECT_GE(evicted, 1);
    EXPECT_GE(idled, 1);
    EXPECT_EQ(full + evicted + idled, 2000) << "each of the crowd once";
    EXPECT_EQ(Sample(m, "trm4820_http_connections"), 1) << "the scrape's own";
    EXPECT_EQ(Sample(m, "trm4820_modbus_tcp_refused_total{reason=\"evicted\"}"), 1);
    EXPECT_EQ(Sample(m, "trm4820_modbus_tcp_refused_total{reason=\"idle\"}"), 7);
    EXPECT_EQ(Sample(m, "trm4820_modbus_tcp_connections"), 1);
    // Told once, not two thousand times.
    const std::string told = "HTTP: refused 127.0.0.1: 64 clients already connected (max_clients)";
    EXPECT_NE(Err().find(told), std::string::npos) << err;
    EXPECT_EQ(err.find(told), err.rfind(told));
}

// A reload that changes [modbus_tcp] listens anew, and its refusals count
// on from the old server's: a counter in /metrics never goes back.
TEST_F(GatewayBounds, RefusalsAreCountedOnAcrossAReload) {
    ASSERT_TRUE(StartGateway()) << Err();
    RawClient garbage(tcpPort);
    garbage.Send(std::string(12, '\xff'));
    ASSERT_TRUE(Spin(
        {&garbage}, [&] { return garbage.Closed(); }, 5000));
    const std::string malformed = "trm4820_modbus_tcp_refused_total{reason=\"malformed\"}";
    ASSERT_EQ(Sample(Metrics(), malformed), 1);

    // [http] as it was, so that its listener and port stay.
    Config("[http]\nlisten = 127.0.0.1:0\nidle_timeout_s = " + std::to_string(kIdleTimeoutS) +
           "\n[modbus_tcp]\nlisten = 127.0.0.1:0\nidle_timeout_s = " + std::to_string(kIdleTimeoutS + 1) + "\n");
    ::kill(static_cast<pid_t>(gw.processId()), SIGHUP);
    ASSERT_TRUE(WaitUntil([&] { return Err().find("configuration read again") != std::string::npos; }, 10000)) << Err();
    EXPECT_EQ(Sample(Metrics(), malformed), 1) << Err();
}

TEST_F(GatewayBounds, OversizedRequestsAreRefusedInLittleMemory) {
    ASSERT_TRUE(StartGateway()) << Err();
    const std::string header = "X-Pad: " + std::string(64 * 1024, 'a') + "\r\n";
    std::string huge = "GET / HTTP/1.1\r\nHost: gw\r\n";
    for (int i = 0; i < 200; ++i)
        huge += header;
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<RawClient*> all;
    for (int i = 0; i < 32; ++i) {
        clients.push_back(std::make_unique<RawClient>(httpPort));
        clients.back()->Send(huge + "\r\n");
        all.push_back(clients.back().get());
    }
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<RawClient>(httpPort));
        clients.back()->Send("POST / HTTP/1.1\r\nHost: gw\r\nContent-Length: 629145600\r\n\r\n" + huge);
        all.push_back(clients.back().get());
    }
    long maxRss = 0;
    EXPECT_TRUE(Spin(
        all,
        [&] {
            maxRss = std::max(maxRss, RssKiB(gw.processId()));
            for (RawClient* c : all) {
                if (!c->Closed())
                    return false;
            }
            return true;
        },
        20000));
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i]->Status(), i < 32 ? 431 : 413) << i << ": " << all[i]->Got().substr(0, 100);
    std::cout << "gateway's largest VmRSS while refusing " << huge.size() * 36 / 1024 / 1024
              << " MiB of oversized requests: " << maxRss / 1024 << " MiB\n";
    EXPECT_GT(maxRss, 0);
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps what was freed in quarantine, some 256 MiB: the
    // bound is the released build's.
    EXPECT_LT(maxRss, 100 * 1024) << "KiB";
#endif
    const std::string m = Metrics();
    EXPECT_EQ(Sample(m, "trm4820_http_refused_total{reason=\"headers\"}"), 32) << m;
    EXPECT_EQ(Sample(m, "trm4820_http_refused_total{reason=\"body\"}"), 4) << m;
}

}  // namespace
