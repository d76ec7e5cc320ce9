// What the gateway says of a failed attempt to reach the broker, for the
// failures the program tests cannot easily stage: an expired certificate,
// a client certificate the broker does not trust, a name that does not
// resolve, a host that does not answer.
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "gateway/brokerfailure.h"

namespace {

using gateway::AttemptFacts;
using gateway::DescribeFailure;

AttemptFacts Facts(int rc, bool tls) {
    AttemptFacts f;
    f.where = "broker.plant:8883";
    f.host = "broker.plant";
    f.tls = tls;
    f.rc = rc;
    f.connackTimeoutS = 10;
    return f;
}

TEST(DescribeFailure, SaysWhichCheckOrWhichSideFailed) {
    struct Case {
        AttemptFacts facts;
        std::string said;
    };
    std::vector<Case> cases;
    auto add = [&](AttemptFacts f, const std::string& said) { cases.push_back({f, said}); };
    add(Facts(MOSQ_ERR_EAI, false), "cannot find the broker's host broker.plant: the name does not resolve");
    AttemptFacts f = Facts(MOSQ_ERR_ERRNO, false);
    f.error = EHOSTUNREACH;
    add(f, std::string("cannot reach the broker at broker.plant:8883: ") + std::strerror(EHOSTUNREACH));
    f.error = ECONNREFUSED;
    add(f, "nothing listens at broker.plant:8883 (connection refused)");
    f = Facts(MOSQ_ERR_SUCCESS, true);
    f.connackTimedOut = true;
    add(f, "did not answer CONNECT within 10 s (the TLS handshake did not end)");
    f = Facts(MOSQ_ERR_TLS, true);
    f.verifyFailure = "certificate has expired (certificate /CN=broker.plant)";
    f.libraryError = "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed";
    add(f, "was refused: certificate verify failed: certificate has expired (certificate /CN=broker.plant)");
    f.verifyFailure = "IP address mismatch (certificate /CN=broker)";
    add(f, "it does not name broker.plant: connect by a name it holds, or set tls_insecure = true");
    // The broker's verdict on the gateway's own certificate comes as an alert.
    f = Facts(MOSQ_ERR_CONN_LOST, true);
    f.clientCertificate = true;
    f.handshakeDone = true;
    f.libraryError = "OpenSSL Error[0]: error:0A000418:SSL routines::tlsv1 alert unknown ca";
    add(f, "refused the gateway's client certificate (TLS tlsv1 alert unknown ca)");
    f.clientCertificate = false;
    f.libraryError = "OpenSSL Error[0]: error:0A000410:SSL routines::sslv3 alert handshake failure";
    add(f, "wants a client certificate: give cert_file and key_file");
    f = Facts(MOSQ_ERR_TLS, true);
    f.libraryError = "OpenSSL Error[0]: error:0A00010B:SSL routines::wrong version number";
    add(f, "does not speak TLS on this port (wrong version number)");
    add(Facts(MOSQ_ERR_PROTOCOL, false), "a TLS listener does that to a plain client");
    for (const Case& c : cases) {
        const std::string line = DescribeFailure(c.facts);
        EXPECT_NE(line.find(c.said), std::string::npos) << line;
    }
}

// Takeovers of the session on a virtual clock: one alone, or two a window
// apart, is no conflict; two within the window begin one, with a pause
// that doubles at each takeover after it up to its longest, until a
// connection lasts; after that one takeover alone is none again.
TEST(ClientIdFight, TheSecondTakeoverWithinTheWindowStopsTheFight) {
    using gateway::ClientIdFight;
    using Step = ClientIdFight::Step;
    constexpr int64_t kMin = 60000;
    ClientIdFight fight;  // a window of a minute, 5 min doubling up to 30, lasting a minute
    enum Event { Takeover, Up };
    const struct {
        int64_t atMs;
        Event event;
        int64_t sinceMs;  // for Up: when the connection was made
        Step step;        // for Takeover
        bool ended;       // for Up: whether it ended the conflict
        int64_t pauseMs;  // after the event
        bool conflict;
    } steps[] = {
        {0, Takeover, 0, Step::None, false, 0, false},
        {kMin, Takeover, 0, Step::None, false, 0, false},  // a whole window after the first
        {kMin + 30000, Up, kMin, Step::None, false, 0, false},
        {kMin + 59999, Takeover, 0, Step::Begins, false, 5 * kMin, true},
        {kMin + 60000, Takeover, 0, Step::GoesOn, false, 10 * kMin, true},
        {20 * kMin, Up, 20 * kMin - 59999, Step::None, false, 10 * kMin, true},  // not lasted yet
        {20 * kMin + 1, Takeover, 0, Step::GoesOn, false, 20 * kMin, true},
        {50 * kMin, Takeover, 0, Step::GoesOn, false, 30 * kMin, true},
        {90 * kMin, Takeover, 0, Step::GoesOn, false, 30 * kMin, true},
        {130 * kMin, Up, 129 * kMin, Step::None, true, 0, false},
        {131 * kMin, Up, 129 * kMin, Step::None, false, 0, false},  // ended once
        {132 * kMin, Takeover, 0, Step::None, false, 0, false},
        {133 * kMin - 1, Takeover, 0, Step::Begins, false, 5 * kMin, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.atMs);
        if (s.event == Takeover)
            EXPECT_EQ(fight.TakenOver(s.atMs), s.step);
        else
            EXPECT_EQ(fight.Lasted(s.sinceMs, s.atMs), s.ended);
        EXPECT_EQ(fight.Conflict(), s.conflict);
        if (s.conflict) {
            EXPECT_EQ(fight.PauseMs(), s.pauseMs);
        }
    }
}

}  // namespace
