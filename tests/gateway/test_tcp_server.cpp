// The gateway's Modbus TCP server in this process, its bus answering at
// once: a client that sends and never reads what comes back fills its
// socket, and is then idle, not busy, so that it cannot hold a place for
// ever.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <string>
#include <vector>

#include "gateway/config.h"
#include "gateway/tcpserver.h"
#include "tests/support/pty.h"

namespace {

using gateway::Refusal;

// A read of the eight temperatures, transaction 1, unit 1.
const std::string kRead("\x00\x01\x00\x00\x00\x06\x01\x03\x00\x28\x00\x08", 12);

TEST(ModbusTcpServer, AClientThatNeverReadsIsClosedOnceIdle) {
    gateway::Config config;
    gateway::BusConfig bus;
    bus.name = "bench";
    bus.stations.push_back({1, "boiler", 2});
    config.buses.push_back(bus);
    gateway::ModbusTcpConfig tcp;
    tcp.port = 0;
    tcp.idleTimeoutS = 1;
    std::vector<std::string> log;
    gateway::ModbusTcpServer server(
        tcp, gateway::UnitMap(config),
        [](const gateway::UnitTarget&, const engine::Request& request, const gateway::ModbusTcpServer::Wanted&,
           const gateway::ModbusTcpServer::Answer& answer) {
            engine::Reply reply;
            reply.failure = engine::Failure::None;
            reply.answer = {request.station, request.function, 16};
            reply.answer.resize(3 + 16 + 2, 0);
            answer(reply);
        },
        [&log](const std::string& line) { log.push_back(line); });
    std::string why;
    ASSERT_TRUE(server.Listen(why)) << why;

    // A small receive buffer, never read: the answers back up into the
    // server's socket.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);

    // Sends until the server has stopped taking requests for a while: its
    // unsent answers are past what it holds for a client.
    std::string pending;
    QElapsedTimer stalled;
    stalled.start();
    ASSERT_TRUE(WaitUntil(
        [&] {
            while (pending.size() < 64 * 1024)
                pending += kRead;
            const ssize_t n = send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
            if (n > 0) {
                pending.erase(0, static_cast<size_t>(n));
                stalled.restart();
            }
            return stalled.elapsed() > 500;
        },
        20000));
    EXPECT_EQ(server.Counts().connections, 1);

    // Nothing more is sent: the client is idle from now, its answers
    // waiting for it to read.
    EXPECT_TRUE(WaitUntil([&] { return server.Counts().Refused(Refusal::Idle) == 1; }, (tcp.idleTimeoutS + 3) * 1000));
    EXPECT_EQ(server.Counts().connections, 0);
    bool told = false;
    for (const std::string& line : log)
        told = told || line.find("closed 127.0.0.1: idle for 1 s (idle_timeout_s)") != std::string::npos;
    EXPECT_TRUE(told);
    close(fd);
}

}  // namespace
