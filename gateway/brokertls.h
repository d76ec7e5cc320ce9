// The TLS side of the broker connection, set up by the gateway rather than
// left to libmosquitto, which reports every refused handshake alike: the CA
// file, the client certificate and its key, the broker's host name checked
// against its certificate (unless tls_insecure), and a record of each
// handshake — which certificate check failed and why, and whether the
// handshake got through — so that a refusal can be told by its reason.
#pragma once

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/config.h"

struct ssl_ctx_st;
struct x509_store_ctx_st;
struct ssl_st;

namespace gateway {

class TlsContext {
public:
    // Nothing, with the reason in why, when a file cannot be used (not a
    // certificate, a key that is not the certificate's, a key with a pass
    // phrase).
    static std::unique_ptr<TlsContext> Make(const MqttConfig& mqtt, std::string& why);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* Context() const { return context_; }

    // Forgets the last handshake, before an attempt.
    void Begin();
    // The first certificate check that failed in this attempt's handshake,
    // as "certificate has expired (subject CN=...)"; "" when none did.
    std::string VerifyFailure() const;
    bool HandshakeDone() const;

private:
    explicit TlsContext(ssl_ctx_st* context);
    static int Verify(int ok, x509_store_ctx_st* store);
    static void Info(const ssl_st* ssl, int where, int ret);
    static TlsContext* Of(const ssl_st* ssl);

    ssl_ctx_st* context_;
    mutable std::mutex mutex_;  // guards what follows
    std::string verifyFailure_;
    bool handshakeDone_ = false;
};

// What a PEM file given as a certificate or as a key holds instead of it,
// said in the file's name ("PATH holds a private key, not a certificate");
// "" when it holds what it should. OpenSSL alone would say "PEM lib".
enum class PemWanted { Certificate, PrivateKey };
std::string PemKindTrouble(const std::string& text, const std::string& path, PemWanted wanted);

// The certificates whose dates do not take in now: cert_file's own
// certificate expired or not yet valid, a CA of ca_file not yet valid
// (a bundle may well hold expired ones it no longer needs). Each names the
// key, the file, the certificate's subject and its dates. Warnings, not
// faults: the clock of this machine may be the one that is wrong.
std::vector<std::string> CertificateDateWarnings(const MqttConfig& mqtt, std::time_t now);

}  // namespace gateway
