/*
 * Builds the OpenSSL client context for the broker connection and records what its handshakes do.
 * Make loads the CA and the optional client certificate, sets the host check and installs two
 * callbacks; on failure it returns null with the reason in why. The callbacks find their
 * TlsContext through the SSL_CTX's ex data and write the result under mutex_. Begin clears that
 * result before an attempt, and the two getters read it afterwards.
 */
#include "gateway/brokertls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <openssl/x509v3.h>

namespace gateway {

namespace {

// The reason of the latest OpenSSL error of this thread, as OpenSSL words it.
std::string OpenSslReason() {
    // Read before the queue is cleared. Clearing keeps an old error from being reported as the
    // reason of a later failure.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0)
        return "not a file OpenSSL can read";
    const char* reason = ERR_reason_error_string(code);
    return reason ? reason : "error " + std::to_string(code);
}

bool IsAddress(const std::string& host) {
    // Sixteen bytes hold an IPv6 address, the longer of the two forms.
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// A key with a pass phrase is refused rather than asked for on a terminal
// a service does not have.
int NoPassPhrase(char*, int, int, void*) { return 0; }

int ExIndex() {
    // Reserved once per process; Make and Of must use the same index, or the callbacks would not
    // find their object.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

}  // namespace

std::unique_ptr<TlsContext> TlsContext::Make(const MqttConfig& mqtt, std::string& why) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        why = "cannot set up TLS: " + OpenSslReason();
        return nullptr;
    }
    // Takes ownership at once, so each early return below also frees the context.
    std::unique_ptr<TlsContext> tls(new TlsContext(context));
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_default_passwd_cb(context, &NoPassPhrase);
    if (SSL_CTX_load_verify_locations(context, mqtt.caFile.c_str(), nullptr) != 1) {
        why = "cannot use the CA file " + mqtt.caFile + ": " + OpenSslReason();
        return nullptr;
    }
    if (!mqtt.certFile.empty()) {
        if (SSL_CTX_use_certificate_chain_file(context, mqtt.certFile.c_str()) != 1) {
            why = "cannot use the certificate file " + mqtt.certFile + ": " + OpenSslReason();
            return nullptr;
        }
        const std::string notItsKey = "the key file " + mqtt.keyFile + " does not hold the key of " + mqtt.certFile;
        if (SSL_CTX_use_PrivateKey_file(context, mqtt.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            // OpenSSL matches the key to the certificate as it loads it.
            const unsigned long code = ERR_peek_last_error();
            // The code was only peeked at, so the error is still queued for OpenSslReason in the
            // other branch.
            if (ERR_GET_LIB(code) == ERR_LIB_X509 && ERR_GET_REASON(code) == X509_R_KEY_VALUES_MISMATCH) {
                ERR_clear_error();
                why = notItsKey;
            } else {
                why = "cannot use the key file " + mqtt.keyFile +
                      " (one without a pass phrase is wanted): " + OpenSslReason();
            }
            return nullptr;
        }
        if (SSL_CTX_check_private_key(context) != 1) {
            ERR_clear_error();
            why = notItsKey;
            return nullptr;
        }
    }
    // tlsInsecure leaves out only the host match; the certificate chain is still verified, as
    // SSL_VERIFY_PEER is set below either way.
    if (!mqtt.tlsInsecure) {
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // An address is compared with the certificate's IP entries and a name with its DNS names,
        // so each needs its own call.
        const int set = IsAddress(mqtt.host) ? X509_VERIFY_PARAM_set1_ip_asc(param, mqtt.host.c_str())
                                             : X509_VERIFY_PARAM_set1_host(param, mqtt.host.c_str(), 0);
        if (set != 1) {
            why = "cannot check the broker's certificate against the host " + mqtt.host;
            return nullptr;
        }
    }
    // A plain pointer, not an owner: it stays valid when the unique_ptr is moved, but the
    // TlsContext must outlive any connection that can still run the callbacks.
    SSL_CTX_set_ex_data(context, ExIndex(), tls.get());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &TlsContext::Verify);
    SSL_CTX_set_info_callback(context, &TlsContext::Info);
    return tls;
}

TlsContext::TlsContext(ssl_ctx_st* context) : context_(context) {}

TlsContext::~TlsContext() { SSL_CTX_free(context_); }

// Without this call before each attempt, a failure or a finished handshake of the previous one
// would be taken for the new one's.
void TlsContext::Begin() {
    std::lock_guard<std::mutex> lock(mutex_);
    verifyFailure_.clear();
    handshakeDone_ = false;
}

std::string TlsContext::VerifyFailure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return verifyFailure_;
}

bool TlsContext::HandshakeDone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handshakeDone_;
}

TlsContext* TlsContext::Of(const ssl_st* ssl) {
    return ssl ? static_cast<TlsContext*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ExIndex())) : nullptr;
}

int TlsContext::Verify(int ok, x509_store_ctx_st* store) {
    // OpenSSL calls this for each check, passed or not. Success goes through unchanged, and
    // returning 0 for a failure ends the handshake.
    if (ok)
        return 1;
    const auto* ssl = static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    TlsContext* self = Of(ssl);
    if (!self)
        return 0;
    std::string reason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
    // Some failures have no current certificate; the reason then stands without a subject. A
    // subject longer than the buffer is cut to 255 characters.
    if (X509* cert = X509_STORE_CTX_get_current_cert(store)) {
        char subject[256] = {};
        X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
        reason += std::string(" (certificate ") + subject + ")";
    }
    std::lock_guard<std::mutex> lock(self->mutex_);
    // The first failure is kept until Begin clears it.
    if (self->verifyFailure_.empty())
        self->verifyFailure_ = reason;
    return 0;
}

void TlsContext::Info(const ssl_st* ssl, int where, int) {
    // where is a bit mask, and other handshake events arrive here too. In TLS 1.3 a client reaches
    // this point before the server has judged its certificate, so a refusal can still follow a
    // finished handshake.
    if ((where & SSL_CB_HANDSHAKE_DONE) == 0)
        return;
    if (TlsContext* self = Of(ssl)) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->handshakeDone_ = true;
    }
}

}  // namespace gateway
