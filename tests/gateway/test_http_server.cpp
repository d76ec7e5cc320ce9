// The gateway's HTTP server in this process, against raw sockets: what it
// answers and when it closes (limits, HTTP/1.0, Connection: close, a
// request left half-sent, a client that shuts its writing end), a long
// answer read slowly before the close, idle clients closed, and the
// connection that gives way when every place is taken.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gateway/httpparse.h"
#include "gateway/httpserver.h"
#include "gateway/metrics.h"
#include "tests/gateway/raw_client.h"

namespace {

using gateway::Refusal;
using rawtest::RawClient;
using rawtest::Spin;

struct Served {
    std::unique_ptr<gateway::HttpServer> server;
    std::vector<std::string> log;

    explicit Served(gateway::HttpConfig config, gateway::ServiceState state = {}) {
        config.host = "127.0.0.1";
        config.port = 0;
        server = std::make_unique<gateway::HttpServer>(
            config, [state] { return state; }, [] { return gateway::Health{}; },
            [this](const std::string& line) { log.push_back(line); });
        std::string why;
        EXPECT_TRUE(server->Listen(why)) << why;
    }
    int Port() const { return server->Port(); }
    uint64_t Refused(Refusal reason) const { return server->Bounds().Counts().Refused(reason); }
    bool Logged(const std::string& text) const {
        for (const std::string& line : log) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
};

const std::string kHealthz = "GET /healthz HTTP/1.1\r\nHost: gw\r\n\r\n";

// The value of the first answer's Connection header in got, "" without one.
std::string ConnectionHeader(const std::string& got) {
    const size_t end = got.find("\r\n\r\n");
    const size_t at = got.find("\r\nConnection: ");
    if (at == std::string::npos || at >= end)
        return "";
    const size_t from = at + 14;
    return got.substr(from, got.find("\r\n", from) - from);
}

// How many whole answers got holds, back to back; an answer cut short, or
// bytes that are none, count as none more.
size_t Answers(const std::string& got) {
    size_t count = 0;
    for (size_t at = 0; at < got.size(); ++count) {
        const size_t end = got.find("\r\n\r\n", at);
        const size_t length = got.find("\r\nContent-Length: ", at);
        if (got.compare(at, 9, "HTTP/1.1 ") != 0 || end == std::string::npos || length > end)
            return count;
        at = end + 4 + std::stoul(got.substr(length + 18));
        if (at > got.size())
            return count;
    }
    return count;
}

// Every row on a connection of its own, all at once: the half-sent one is
// closed after its 5 s while the kept ones stay open past them, and answer
// a second request on the same connection.
TEST(HttpServer, AnswersAndClosesAsTheRequestAndItsLimitsSay) {
    Served served(gateway::HttpConfig{});
    const std::string wide = "X-Pad: " + std::string(gateway::http::kMaxHeadBytes, 'a') + "\r\n";
    const struct {
        const char* name;
        std::string send;
        int status;
        bool closed;
        std::optional<Refusal> counted;  // what the server counts it as, when it refused it
        const char* connection;          // the answer's Connection header, "" for none
        bool shutsWriting = false;       // the client shuts its writing end right after the request
    } rows[] = {
        {"a head past the limit", "GET / HTTP/1.1\r\nHost: gw\r\n" + wide + "\r\n", 431, true, Refusal::Headers,
         "close"},
        {"a body past the limit",
         "GET / HTTP/1.1\r\nHost: gw\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'b'), 413, true,
         Refusal::Body, "close"},
        {"a chunked body past the limit",
         "GET / HTTP/1.1\r\nHost: gw\r\nTransfer-Encoding: chunked\r\n\r\n4000\r\n" + std::string(0x4000, 'c'), 413,
         true, Refusal::Body, "close"},
        {"HTTP/1.0", "GET /healthz HTTP/1.0\r\n\r\n", 200, true, std::nullopt, "close"},
        {"HTTP/1.0 asking keep-alive", "GET /healthz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200, false,
         std::nullopt, "keep-alive"},
        {"Connection: close", "GET /healthz HTTP/1.1\r\nHost: gw\r\nConnection: close\r\n\r\n", 200, true, std::nullopt,
         "close"},
        {"a request half-sent", "GET /healthz HTTP/1.1\r\nHost:", 408, true, Refusal::Partial, "close"},
        {"not HTTP", std::string("\x16\x03\x01\x02\x00\x01\r\n\r\n", 10), 400, true, Refusal::Malformed, "close"},
        {"keep-alive", kHealthz, 200, false, std::nullopt, ""},
        {"writing end shut after the request", kHealthz, 200, true, std::nullopt, "", true},
        {"writing end shut after Connection: close", "GET /healthz HTTP/1.1\r\nHost: gw\r\nConnection: close\r\n\r\n",
         200, true, std::nullopt, "close", true},
        {"writing end shut after two pipelined", kHealthz + kHealthz, 200, true, std::nullopt, "", true},
        {"a small body read and dropped", "GET /healthz HTTP/1.1\r\nHost: gw\r\nContent-Length: 3\r\n\r\nabc", 200,
         false, std::nullopt, ""},
        {"a method not served", "POST /metrics HTTP/1.1\r\nHost: gw\r\nContent-Length: 0\r\n\r\n", 405, false,
         std::nullopt, ""},
        {"a path not served", "GET /etc/passwd HTTP/1.1\r\nHost: gw\r\n\r\n", 404, false, std::nullopt, ""},
    };
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<RawClient*> all;
    for (const auto& row : rows) {
        clients.push_back(std::make_unique<RawClient>(served.Port()));
        ASSERT_TRUE(clients.back()->Connected()) << row.name;
        clients.back()->Send(row.send);
        if (row.shutsWriting)
            clients.back()->ShutWriting();
        all.push_back(clients.back().get());
    }
    QElapsedTimer clock;
    clock.start();
    const auto settled = [&] {
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i]->Status() == 0 || (rows[i].closed && !all[i]->Closed()))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(Spin(all, settled, 10000));
    EXPECT_GE(clock.elapsed(), gateway::HttpServer::kRequestMs - 100) << "the half-sent one had its time";
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(all[i]->Status(), rows[i].status) << all[i]->Got().substr(0, 200);
        EXPECT_EQ(all[i]->Closed(), rows[i].closed);
        EXPECT_EQ(ConnectionHeader(all[i]->Got()), rows[i].connection);
        // Every answer whole, the pipelined ones too, and nothing after.
        const size_t answers = rows[i].send == kHealthz + kHealthz ? 2 : 1;
        EXPECT_EQ(Answers(all[i]->Got()), answers) << all[i]->Got();
        if (rows[i].counted) {
            EXPECT_EQ(served.Refused(*rows[i].counted), *rows[i].counted == Refusal::Body ? 2u : 1u)
                << "the two bodies count as one reason";
        }
    }
    EXPECT_EQ(served.Refused(Refusal::Idle), 0u);
    EXPECT_TRUE(served.Logged("HTTP: closed 127.0.0.1: a request's line and headers past 8 KiB (431)"));

    // The kept ones answer again on the same connection.
    for (size_t i = 0; i < all.size(); ++i) {
        if (!rows[i].closed) {
            all[i]->Forget();
            all[i]->Send(kHealthz);
        }
    }
    EXPECT_TRUE(Spin(
        all,
        [&] {
            for (size_t i = 0; i < all.size(); ++i) {
                if (!rows[i].closed && all[i]->Status() == 0)
                    return false;
            }
            return true;
        },
        5000));
    for (size_t i = 0; i < all.size(); ++i) {
        std::string body;
        if (!rows[i].closed) {
            EXPECT_EQ(all[i]->Status(&body), 200) << rows[i].name;
            EXPECT_EQ(body, "ok: 0 threads turning\n") << rows[i].name;
        }
    }
}

// A page far longer than the kernel holds between the two ends, to a client
// that takes it a little at a time for longer than kLingerMs: all of it
// comes, then the close, whichever way the client said it was done.
TEST(HttpServer, ALongAnswerReadSlowlyComesWholeBeforeTheClose) {
    gateway::ServiceState state;
    gateway::BusState bus;
    bus.name = "bus";
    for (int i = 0; i < 8000; ++i) {
        gateway::StationState station;
        station.config.name = "station" + std::to_string(i) + std::string(1000, 'n');
        bus.stations.push_back(station);
    }
    state.buses.push_back(bus);
    const std::string page = gateway::MetricsText(state);
    Served served(gateway::HttpConfig{}, state);

    const struct {
        const char* name;
        std::string send;
        bool shutsWriting;
    } rows[] = {
        {"Connection: close", "GET /metrics HTTP/1.1\r\nHost: gw\r\nConnection: close\r\n\r\n", false},
        {"HTTP/1.0", "GET /metrics HTTP/1.0\r\n\r\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RawClient slow(served.Port(), 4096);
        slow.ReadAtMost(4096);
        slow.Send(row.send);
        if (row.shutsWriting)
            slow.ShutWriting();
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(Spin(
            {&slow}, [&] { return slow.Closed(); }, 60000));
        ASSERT_GT(clock.elapsed(), gateway::HttpServer::kLingerMs) << "ms; read faster than the linger lasts";
        std::string body;
        EXPECT_EQ(slow.Status(&body), 200);
        EXPECT_EQ(Answers(slow.Got()), 1u) << slow.Got().size() << " bytes of " << page.size();
        EXPECT_TRUE(body == page) << body.size() << " bytes of " << page.size();
    }
    EXPECT_EQ(served.Refused(Refusal::Idle), 0u);
}

TEST(HttpServer, IdleClientsAreClosedAndGiveWayToNewcomers) {
    gateway::HttpConfig config;
    config.maxClients = 2;
    config.idleTimeoutS = 4;
    Served served(config);

    // Two fresh connections take both places: a third is closed at once.
    RawClient first(served.Port());
    RawClient second(served.Port());
    ASSERT_TRUE(Spin(
        {&first, &second}, [&] { return served.server->Bounds().Counts().connections == 2; }, 2000));
    RawClient refused(served.Port());
    EXPECT_TRUE(Spin(
        {&first, &second, &refused}, [&] { return refused.Closed(); }, 1000));
    EXPECT_EQ(served.Refused(Refusal::Full), 1u);
    EXPECT_FALSE(first.Closed());
    EXPECT_FALSE(second.Closed());

    // Once they have been idle a while, a newcomer takes the place of the
    // one idle longest, while the one that asked meanwhile stays.
    Spin(
        {&first, &second}, [] { return false; }, static_cast<int>(gateway::kGiveWayMs) + 200);
    second.Send(kHealthz);
    ASSERT_TRUE(Spin(
        {&first, &second}, [&] { return second.Status() == 200; }, 2000));
    RawClient newcomer(served.Port());
    newcomer.Send(kHealthz);
    EXPECT_TRUE(Spin(
        {&first, &second, &newcomer}, [&] { return first.Closed() && newcomer.Status() == 200; }, 2000));
    EXPECT_FALSE(second.Closed());
    EXPECT_EQ(served.Refused(Refusal::Evicted), 1u);
    EXPECT_TRUE(served.Logged("s, its place given to 127.0.0.1 (max_clients)"));

    // Nothing more asked: both closed after idle_timeout_s.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(Spin(
        {&second, &newcomer}, [&] { return second.Closed() && newcomer.Closed(); }, 8000));
    EXPECT_GE(clock.elapsed(), 3000) << "ms; closed for idleness before idle_timeout_s";
    EXPECT_EQ(served.Refused(Refusal::Idle), 2u);
    EXPECT_EQ(served.server->Bounds().Counts().connections, 0);
}

}  // namespace
