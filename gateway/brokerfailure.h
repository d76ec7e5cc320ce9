// Why an attempt to reach the broker failed, in words an operator can act
// on: nothing listening, a host name that does not resolve, a listener that
// took the connection and never answered, TLS spoken to a plain listener or
// the reverse, a client certificate wanted or refused, which check of the
// broker's certificate failed. Made of what was seen of the attempt only, so
// that it can be tested without a broker.
#pragma once

#include <cstdint>
#include <deque>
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

// Two clients with one client id take the session from each other in turn,
// for as long as both run, each away half the time. One takeover may be a
// client that restarted; a second within kWindowMs is another client using
// the id, and fighting it only keeps both away: the gateway then waits
// kPauseMs before it tries again, twice as long after each takeover after
// that up to kLongestPauseMs, until a connection lasts kLastsMs. Pure, on
// whatever clock the caller gives; the times may be shortened for a test.
struct FightTimes {
    int64_t windowMs = 60000;
    int64_t pauseMs = 5 * 60000;
    int64_t longestPauseMs = 30 * 60000;
    int64_t lastsMs = 60000;
};

class ClientIdFight {
public:
    explicit ClientIdFight(FightTimes times = {}) : times_(times) {}

    enum class Step {
        None,    // no conflict: the usual pause
        Begins,  // the conflict begins: tell it, then pause
        GoesOn,  // the conflict goes on: pause again, longer
    };
    // The session was taken over at nowMs.
    Step TakenOver(int64_t nowMs);
    // The pause to wait now, while in conflict.
    int64_t PauseMs() const { return pauseMs_; }
    // A connection made at connectedAtMs is still up at nowMs: true when
    // that has ended a conflict.
    bool Lasted(int64_t connectedAtMs, int64_t nowMs);
    bool Conflict() const { return conflict_; }
    const FightTimes& Times() const { return times_; }

private:
    FightTimes times_;
    std::deque<int64_t> takeovers_;  // within the window
    bool conflict_ = false;
    int64_t pauseMs_ = 0;
};

}  // namespace gateway
