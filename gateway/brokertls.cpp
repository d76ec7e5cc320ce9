/*
 * Builds the OpenSSL client context from the configured files and records, through two callbacks,
 * how each handshake went. Make loads the CA file, then the client certificate and key, then sets
 * the host name check, and stores a pointer to the object in the context so that the static
 * callbacks can find it through Of. Verify and Info write the outcome under the mutex,
 * VerifyFailure and HandshakeDone read it, and Begin has to clear it before each attempt.
 * PemKindTrouble and CertificateDateWarnings stand apart: they examine file contents and dates
 * without a connection.
 */
#include "gateway/brokertls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <openssl/x509v3.h>

#include "base/boundedfile.h"

namespace gateway {

namespace {

// The reason of the latest OpenSSL error of this thread, as OpenSSL words it.
std::string OpenSslReason() {
    // Takes the newest error and then empties this thread's queue, so that a later failure is not
    // explained by a stale entry. Code 0 means OpenSSL queued nothing.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0)
        return "not a file OpenSSL can read";
    const char* reason = ERR_reason_error_string(code);
    return reason ? reason : "error " + std::to_string(code);
}

bool IsAddress(const std::string& host) {
    // Sixteen bytes hold an IPv6 address, the larger of the two forms.
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// A key with a pass phrase is refused rather than asked for on a terminal
// a service does not have.
int NoPassPhrase(char*, int, int, void*) { return 0; }

int ExIndex() {
    // Allocated once for the process; Make stores and Of reads under this same index.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// The labels of the PEM blocks in text: "CERTIFICATE", "EC PRIVATE KEY"...
std::vector<std::string> PemLabels(const std::string& text) {
    static const std::string begin = "-----BEGIN ";
    static const std::string end = "-----";
    std::vector<std::string> labels;
    for (size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1)) {
        // A marker counts only at the start of a line, so one quoted inside other text is passed
        // over.
        if (at > 0 && text[at - 1] != '\n')
            continue;
        const size_t from = at + begin.size();
        const size_t to = text.find(end, from);
        const size_t line = text.find('\n', from);
        // The closing dashes must stand on the same line; otherwise a broken header would take in
        // text from the lines below as its label.
        if (to != std::string::npos && (line == std::string::npos || to < line))
            labels.push_back(text.substr(from, to - from));
    }
    return labels;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "2021-01-01 00:00:00 UTC"
std::string TimeText(const ASN1_TIME* time) {
    std::tm tm = {};
    if (ASN1_TIME_to_tm(time, &tm) != 1)
        return "an unreadable date";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

std::string SubjectOf(X509* cert) {
    char subject[256] = {};
    // A subject too long for the buffer is cut short.
    X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
    return subject;
}

// Every certificate of a PEM file; an unreadable file gives none (the
// configuration's own checks have told of it).
std::vector<X509*> Certificates(const std::string& path, size_t limit) {
    std::vector<X509*> certs;
    const BoundedRead file = ReadBoundedFile(path, limit);
    if (!file.Ok())
        return certs;
    // The BIO reads straight from file.text without copying it, so file must outlive the BIO.
    BIO* bio = BIO_new_mem_buf(file.text.data(), static_cast<int>(file.text.size()));
    if (!bio)
        return certs;
    // Reading stops at the end of the text or at the first block that cannot be decoded. Either
    // leaves an error in the queue, hence the clearing below. The caller owns the certificates and
    // must free each one.
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        certs.push_back(cert);
    BIO_free(bio);
    ERR_clear_error();
    return certs;
}

}  // namespace

std::string PemKindTrouble(const std::string& text, const std::string& path, PemWanted wanted) {
    bool certificate = false;
    bool key = false;
    for (const std::string& label : PemLabels(text)) {
        // Comparing the end of the label accepts "TRUSTED CERTIFICATE" but not "CERTIFICATE
        // REQUEST", and below it takes "EC PRIVATE KEY" as well as plain "PRIVATE KEY".
        certificate = certificate || EndsWith(label, "CERTIFICATE");
        key = key || EndsWith(label, "PRIVATE KEY");
    }
    if (wanted == PemWanted::Certificate) {
        if (certificate)
            return {};
        return key ? path + " holds a private key, not a certificate"
                   : path + " holds no certificate (no \"-----BEGIN CERTIFICATE-----\" line: a PEM file is wanted)";
    }
    if (key)
        return {};
    return certificate
               ? path + " holds a certificate, not a private key"
               : path + " holds no private key (no \"-----BEGIN ... PRIVATE KEY-----\" line: a PEM file is wanted)";
}

std::vector<std::string> CertificateDateWarnings(const MqttConfig& mqtt, std::time_t now) {
    const std::string clock = ", unless this machine's clock is wrong";
    std::vector<std::string> warnings;
    auto notYet = [&](const std::string& where, X509* cert, const std::string& consequence) {
        // X509_cmp_time gives 1 for a time later than now, -1 for one earlier or equal, and 0 when
        // the date cannot be read, so an unreadable date brings no warning.
        if (X509_cmp_time(X509_get0_notBefore(cert), &now) > 0)
            warnings.push_back(where + ": the certificate " + SubjectOf(cert) + " is not valid before " +
                               TimeText(X509_get0_notBefore(cert)) + " (notBefore; notAfter " +
                               TimeText(X509_get0_notAfter(cert)) + "): " + consequence + clock);
    };
    if (!mqtt.caFile.empty()) {
        for (X509* ca : Certificates(mqtt.caFile, kCaFileLimitBytes)) {
            notYet("[mqtt] ca_file " + mqtt.caFile, ca, "no broker's certificate it signed is taken until then");
            X509_free(ca);
        }
    }
    if (!mqtt.certFile.empty()) {
        std::vector<X509*> chain = Certificates(mqtt.certFile, kCertFileLimitBytes);
        // The first is the gateway's own; the rest are its chain.
        if (!chain.empty()) {
            const std::string where = "[mqtt] cert_file " + mqtt.certFile;
            X509* own = chain.front();
            // A certificate whose notAfter equals now counts as expired. The two warnings exclude
            // each other, so the file gets one at most.
            if (X509_cmp_time(X509_get0_notAfter(own), &now) < 0)
                warnings.push_back(where + ": the certificate " + SubjectOf(own) + " expired on " +
                                   TimeText(X509_get0_notAfter(own)) + " (notAfter): the broker will refuse it" +
                                   clock);
            else
                notYet(where, own, "the broker will refuse it until then");
        }
        for (X509* cert : chain)
            X509_free(cert);
    }
    return warnings;
}

std::unique_ptr<TlsContext> TlsContext::Make(const MqttConfig& mqtt, std::string& why) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        why = "cannot set up TLS: " + OpenSslReason();
        return nullptr;
    }
    // From here the object owns the context, and each early return below frees it.
    std::unique_ptr<TlsContext> tls(new TlsContext(context));
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // Must be set before the key is loaded, or OpenSSL's default would prompt for the pass phrase.
    SSL_CTX_set_default_passwd_cb(context, &NoPassPhrase);
    if (SSL_CTX_load_verify_locations(context, mqtt.caFile.c_str(), nullptr) != 1) {
        why = "cannot use the CA file " + mqtt.caFile + ": " + OpenSslReason();
        return nullptr;
    }
    if (!mqtt.certFile.empty()) {
        // The certificate goes in before the key, so that loading the key can compare the two.
        if (SSL_CTX_use_certificate_chain_file(context, mqtt.certFile.c_str()) != 1) {
            why = "cannot use the certificate file " + mqtt.certFile + ": " + OpenSslReason();
            return nullptr;
        }
        const std::string notItsKey = "the key file " + mqtt.keyFile + " does not hold the key of " + mqtt.certFile;
        if (SSL_CTX_use_PrivateKey_file(context, mqtt.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            // OpenSSL matches the key to the certificate as it loads it.
            const unsigned long code = ERR_peek_last_error();
            // A mismatch gets its own message, since the key file itself may be perfectly
            // readable.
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
    if (!mqtt.tlsInsecure) {
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
        // A wildcard must fill a whole label: "*.example.com" may match, "broker*.example.com" may
        // not.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // Addresses and names are matched against different entries of a certificate, so the host
        // has to be sorted first. With tls_insecure this block is skipped, but the chain is still
        // verified by the SSL_VERIFY_PEER setting below.
        const int set = IsAddress(mqtt.host) ? X509_VERIFY_PARAM_set1_ip_asc(param, mqtt.host.c_str())
                                             : X509_VERIFY_PARAM_set1_host(param, mqtt.host.c_str(), 0);
        if (set != 1) {
            why = "cannot check the broker's certificate against the host " + mqtt.host;
            return nullptr;
        }
    }
    // The context keeps a bare pointer, so this object must outlive any connection that can still
    // run the callbacks.
    SSL_CTX_set_ex_data(context, ExIndex(), tls.get());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &TlsContext::Verify);
    SSL_CTX_set_info_callback(context, &TlsContext::Info);
    return tls;
}

TlsContext::TlsContext(ssl_ctx_st* context) : context_(context) {}

// Drops one reference; OpenSSL keeps the context itself until connections made from it are freed
// too.
TlsContext::~TlsContext() { SSL_CTX_free(context_); }

void TlsContext::Begin() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Verify keeps the first failure it sees, so without this an old one would be reported for the
    // new attempt.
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
    // Called for each certificate checked; a pass is left as it is, and no failure is ever
    // overruled.
    if (ok)
        return 1;
    const auto* ssl = static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    TlsContext* self = Of(ssl);
    if (!self)
        return 0;
    std::string reason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
    // Some failures concern no particular certificate, and then the reason stands alone.
    if (X509* cert = X509_STORE_CTX_get_current_cert(store)) {
        char subject[256] = {};
        X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
        reason += std::string(" (certificate ") + subject + ")";
    }
    std::lock_guard<std::mutex> lock(self->mutex_);
    // The first failure is kept, and returning 0 ends the handshake.
    if (self->verifyFailure_.empty())
        self->verifyFailure_ = reason;
    return 0;
}

void TlsContext::Info(const ssl_st* ssl, int where, int) {
    // OpenSSL calls this at many stages, with where as a set of bits. In TLS 1.3 the client
    // finishes before the broker has judged its certificate, so a refusal can still follow a
    // finished handshake.
    if ((where & SSL_CB_HANDSHAKE_DONE) == 0)
        return;
    if (TlsContext* self = Of(ssl)) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->handshakeDone_ = true;
    }
}

}  // namespace gateway
