// Why an attempt to reach the broker failed, in words an operator can act
// on: nothing listening, a host name that does not resolve, a listener that
// took the connection and never answered, TLS spoken to a plain listener or
// the reverse, a client certificate wanted or refused, which check of the
// broker's certificate failed. Made of what was seen of the attempt only, so
// that it can be tested without a broker.
#pragma once

#include <string>

namespace gateway {

struct AttemptFacts {
    std::string where;  // "HOST:PORT"
    std::string host;
    bool tls = false;
    bool clientCertificate = false;
    int rc = 0;     // libmosquitto's result of the attempt
    int error = 0;  // errno, when rc says to look there
    // The first error libmosquitto reported while trying ("OpenSSL Error[0]:
    // error:0A000086:SSL routines::certificate verify failed", ...).
    std::string libraryError;
    std::string verifyFailure;  // which check of the broker's certificate failed
    bool handshakeDone = false;
    bool connackTimedOut = false;
    bool tcpConnected = true;  // when timed out: whether the TCP handshake had ended
    int connackTimeoutS = 0;
};

// One line, without the "trying again" the caller adds.
std::string DescribeFailure(const AttemptFacts& facts);

}  // namespace gateway
