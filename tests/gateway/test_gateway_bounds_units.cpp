// What the HTTP and Modbus TCP servers share: who gives way to a newcomer,
// refusals counted each time and told once a minute per peer and reason,
// and the keepalive every accepted socket gets.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <optional>
#include <string>
#include <vector>

#include "gateway/serverbounds.h"

namespace {

using namespace gateway;

// Each row runs the bare choice and then the bookkeeping around it on the same occupants, so the
// two cannot drift apart. The fixed clock makes every idle time exact: last active at now - 9000
// is told as "idle for 9 s".
TEST(ServerBounds, TheConnectionIdleLongestGivesWayOnceIdleLongEnough) {
    const int64_t now = 100000;
    // This sits right on the threshold, and old + 1 is one millisecond short of it. The two rows
    // that use them pin the comparison as inclusive.
    const int64_t old = now - kGiveWayMs;
    const auto at = [](uint64_t id, bool busy, int64_t lastActiveMs, bool closing = false) {
        return Occupant{id, busy, lastActiveMs, "10.0.0." + std::to_string(id), closing};
    };
    const struct {
        const char* name;
        std::vector<Occupant> occupants;
        std::optional<uint64_t> gives;
        std::string told;  // the line the choice logs
    } cases[] = {
        {"none there", {}, std::nullopt, "HTTP: refused 10.0.9.9: 2 clients already connected"},
        {"idle longest",
         {at(1, false, now - 5000), at(2, false, now - 9000), at(3, false, now - 3000)},
         2,
         "HTTP: closed 10.0.0.2: idle for 9 s, its place given to 10.0.9.9 (max_clients)"},
        {"idle exactly long enough", {at(1, false, old)}, 1, "HTTP: closed 10.0.0.1: idle for 2 s"},
        {"every one just used",
         {at(1, false, old + 1), at(2, false, now)},
         std::nullopt,
         "HTTP: refused 10.0.9.9: 2 clients already connected (max_clients), none idle for 2 s"},
        {"the longest idle is busy", {at(1, true, now - 60000), at(2, false, now - 3000)}, 2, "closed 10.0.0.2"},
        {"every one busy", {at(1, true, now - 60000), at(2, true, now - 9000)}, std::nullopt, "refused 10.0.9.9"},
        // One on its way out is closed by then anyway: not told again.
        {"one closing", {at(1, false, 0, true), at(2, false, now)}, 1, ""},
    };
    // A new ServerBounds for each row, since counts and the once-a-minute silence would otherwise
    // carry over from the row before.
    for (const auto& c : cases) {
        std::vector<std::string> log;
        ServerBounds bounds("HTTP", 2, [&](const std::string& line) { log.push_back(line); });
        EXPECT_EQ(GivesWay(c.occupants, now), c.gives) << c.name;
        EXPECT_EQ(bounds.MakeRoom(c.occupants, "10.0.9.9", 2, now), c.gives) << c.name;
        // The outcome decides the reason looked up: a place given counts as Evicted, none given as
        // Full. The closing occupant gives its place too, but adds nothing to the count.
        EXPECT_EQ(bounds.Counts().Refused(c.gives ? Refusal::Evicted : Refusal::Full), c.told.empty() ? 0u : 1u)
            << c.name;
        if (c.told.empty()) {
            EXPECT_TRUE(log.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_NE(log[0].find(c.told), std::string::npos) << c.name << ": " << log[0];
    }
}

// Two peers and two reasons make three distinct pairs in the loop, so 3000 refusals must leave
// 3000 counts but only three lines.
TEST(ServerBounds, EachRefusalCountsAndIsToldOnceAMinutePerPeerAndReason) {
    std::vector<std::string> log;
    ServerBounds bounds("HTTP", 64, [&](const std::string& line) { log.push_back(line); });
    for (int i = 0; i < 1000; ++i) {
        bounds.Refuse(Refusal::Full, "10.0.0.1", "refused", "64 clients already connected (max_clients)");
        bounds.Refuse(Refusal::Allow, "10.0.0.1", "refused", "not in allow");
        bounds.Refuse(Refusal::Full, "10.0.0.2", "refused", "64 clients already connected (max_clients)");
    }
    EXPECT_EQ(bounds.Counts().Refused(Refusal::Full), 2000u);
    EXPECT_EQ(bounds.Counts().Refused(Refusal::Allow), 1000u);
    EXPECT_EQ(bounds.Counts().Refused(Refusal::Idle), 0u);
    // The lines stand in the order in which each pair was first refused, which is the order of the
    // calls in the loop.
    EXPECT_EQ(log, (std::vector<std::string>{"HTTP: refused 10.0.0.1: 64 clients already connected (max_clients)",
                                             "HTTP: refused 10.0.0.1: not in allow",
                                             "HTTP: refused 10.0.0.2: 64 clients already connected (max_clients)"}));
}

// The result of getsockopt is not looked at: a failed call leaves value at -1, which fails the
// comparisons in the test below.
int Option(int fd, int level, int name) {
    int value = -1;
    socklen_t size = sizeof value;
    getsockopt(fd, level, name, &value, &size);
    return value;
}

TEST(ServerBounds, AnAcceptedSocketProbesAVanishedPeerWithinTwoMinutes) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(server.waitForNewConnection(5000));
    // The accepted socket is a child of the server, which deletes it, so the test must not.
    QTcpSocket* accepted = server.nextPendingConnection();
    ASSERT_TRUE(accepted);
    const int fd = static_cast<int>(accepted->socketDescriptor());
    // Without this check the one after SetKeepAlive would also pass if the option had been on from
    // the start.
    ASSERT_EQ(Option(fd, SOL_SOCKET, SO_KEEPALIVE), 0) << "off until set";
    SetKeepAlive(*accepted);
    EXPECT_EQ(Option(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    const int idle = Option(fd, IPPROTO_TCP, TCP_KEEPIDLE);
    const int interval = Option(fd, IPPROTO_TCP, TCP_KEEPINTVL);
    const int probes = Option(fd, IPPROTO_TCP, TCP_KEEPCNT);
    EXPECT_GT(idle, 0);
    EXPECT_GT(interval, 0);
    // The worst case is the silence before the first probe plus every probe going unanswered: 60 s
    // idle and 6 probes 10 s apart would make 120 and just pass.
    EXPECT_LE(idle + interval * probes, 120) << "s until a silent peer is given up";
}

}  // namespace
