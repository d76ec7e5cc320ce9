/*
 * Turns what was seen of one failed attempt into a line of text, and separately paces reconnects
 * while another client keeps taking the session. DescribeFailure tests the facts in a fixed order,
 * time-outs first, then result codes, then TLS, then plain connections, and the first match wins;
 * TlsFailure does the same within TLS. ClientIdFight holds state between calls: TakenOver begins
 * or lengthens a conflict, Lasted ends it. It takes no lock, so its calls must not overlap.
 */
#include "gateway/brokerfailure.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gateway {

namespace {

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// OpenSSL's reason at the end of "error:0A000086:SSL routines::certificate
// verify failed".
std::string Reason(const std::string& libraryError) {
    // Text without a colon comes back whole.
    const size_t colon = libraryError.rfind(':');
    return colon == std::string::npos ? libraryError : libraryError.substr(colon + 1);
}

std::string TlsFailure(const AttemptFacts& f) {
    const std::string& e = f.libraryError;
    // The recorded check comes first because it tells more than the library's general "certificate
    // verify failed".
    if (!f.verifyFailure.empty()) {
        std::string line =
            "the broker's certificate at " + f.where + " was refused: certificate verify failed: " + f.verifyFailure;
        // OpenSSL says "hostname mismatch" or "IP address mismatch" when the name check fails.
        if (Has(f.verifyFailure, "mismatch"))
            line += "; it does not name " + f.host +
                    ": connect by a name it holds, or set tls_insecure = true to skip the host name check";
        return line;
    }
    // A handshake failure alert has many causes, so it counts as a wanted certificate only when
    // none was configured. This must precede the general alert test, which would match too.
    if (Has(e, "certificate required") || (!f.clientCertificate && Has(e, "alert handshake failure")))
        return "the broker at " + f.where + " wants a client certificate: give cert_file and key_file";
    if (Has(e, "alert")) {
        const std::string who = f.clientCertificate ? "the gateway's client certificate" : "the TLS connection";
        return "the broker at " + f.where + " refused " + who + " (TLS " + Reason(e) + ")";
    }
    if (Has(e, "wrong version number") || Has(e, "packet length too long") || Has(e, "record layer failure"))
        return "the broker at " + f.where + " does not speak TLS on this port (" + Reason(e) +
               "): a plain listener? use its TLS port, or leave out ca_file";
    if (!f.handshakeDone)
        return "the broker at " + f.where +
               " closed the connection during the TLS handshake: a plain listener? use its TLS port, or leave out "
               "ca_file" +
               (e.empty() ? "" : " (" + Reason(e) + ")");
    return "TLS with the broker at " + f.where + " failed" + (e.empty() ? "" : ": " + Reason(e));
}

}  // namespace

std::string DescribeFailure(const AttemptFacts& f) {
    if (f.connackTimedOut && !f.tcpConnected)
        return "the broker at " + f.where + " did not take the TCP connection within " +
               std::to_string(f.connackTimeoutS) + " s: a host that is down, or a firewall that drops the packets";
    if (f.connackTimedOut)
        return "the broker at " + f.where + " took the connection but did not answer CONNECT within " +
               std::to_string(f.connackTimeoutS) + " s" +
               (f.tls && !f.handshakeDone ? " (the TLS handshake did not end)" : "");
    switch (f.rc) {
    case MOSQ_ERR_EAI:
        return "cannot find the broker's host " + f.host + ": the name does not resolve";
    case MOSQ_ERR_ERRNO:
        if (f.error == ECONNREFUSED)
            return "nothing listens at " + f.where + " (connection refused)";
        return "cannot reach the broker at " + f.where + ": " + std::strerror(f.error);
    default:
        break;
    }
    // A TLS attempt whose handshake finished and that left no error text falls through to
    // libmosquitto's own wording.
    if (f.tls && (f.rc == MOSQ_ERR_TLS || !f.verifyFailure.empty() || !f.libraryError.empty() || !f.handshakeDone))
        return TlsFailure(f);
    if (!f.tls && (f.rc == MOSQ_ERR_CONN_LOST || f.rc == MOSQ_ERR_PROTOCOL || f.rc == MOSQ_ERR_MALFORMED_PACKET))
        return "the broker at " + f.where +
               " closed the connection without answering CONNECT: a TLS listener does that to a plain client; if "
               "this port is one, give ca_file";
    return "cannot reach the broker at " + f.where + ": " + mosquitto_strerror(f.rc);
}

ClientIdFight::Step ClientIdFight::TakenOver(int64_t nowMs) {
    if (conflict_) {
        // With the default times the pauses run 5, 10, 20, then 30 minutes, 40 being cut to the
        // longest.
        pauseMs_ = std::min(pauseMs_ * 2, times_.longestPauseMs);
        return Step::GoesOn;
    }
    // With a 60000 ms window, takeovers at 0 and 59999 begin a conflict; at 0 and 60000 the first
    // is dropped.
    while (!takeovers_.empty() && nowMs - takeovers_.front() >= times_.windowMs)
        takeovers_.pop_front();
    takeovers_.push_back(nowMs);
    if (takeovers_.size() < 2)
        return Step::None;
    conflict_ = true;
    pauseMs_ = times_.pauseMs;
    // Once this conflict has ended, it again takes two takeovers to begin another.
    takeovers_.clear();
    return Step::Begins;
}

bool ClientIdFight::Lasted(int64_t connectedAtMs, int64_t nowMs) {
    if (!conflict_ || nowMs - connectedAtMs < times_.lastsMs)
        return false;
    conflict_ = false;
    pauseMs_ = 0;
    return true;
}

}  // namespace gateway
