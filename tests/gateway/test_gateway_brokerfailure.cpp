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

}  // namespace
