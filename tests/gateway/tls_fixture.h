// A real mosquitto with a TLS listener that requires client certificates,
// and the certificates openssl makes for it in a folder of the test's own:
// what the gateway's TLS tests share.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "gateway/brokertls.h"
#include "tests/gateway/gateway_fixture.h"

namespace tlstest {

using gatewaytest::kBusStations;
using gatewaytest::Occurrences;

inline QString Mosquitto() {
    QString program = QStandardPaths::findExecutable("mosquitto");
    return program.isEmpty() ? QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/local/sbin"}) : program;
}

// A CA, a server certificate for 127.0.0.1 (by address only, so that
// "localhost" is a name it does not hold), a client certificate of the CA
// and another CA, each made by openssl in a folder of the test's own.
class Certificates {
public:
    Certificates() {
        ok_ = Ca("ca") && Ca("other") && Signed("server", "IP:127.0.0.1") && Signed("client", "DNS:gateway") &&
              Dated("expired", "20200101000000Z", "20210101000000Z", false) &&
              Dated("early", "20900101000000Z", "20910101000000Z", false) &&
              Dated("futureca", "20900101000000Z", "20910101000000Z", true);
    }
    bool Ok() const { return ok_; }
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
    const std::string& Log() const { return log_; }

private:
    bool OpenSsl(const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("openssl", args);
        const bool done = p.waitForFinished(30000) && p.exitCode() == 0;
        log_ += p.readAll().toStdString();
        return done;
    }
    bool Ca(const QString& name) {
        return OpenSsl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj", "/CN=" + name + " CA"});
    }
    bool Signed(const QString& name, const QString& san) {
        QFile ext(dir_.filePath(name + ".ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write(("subjectAltName = " + san + "\n").toUtf8());
        ext.close();
        const bool made = OpenSsl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                   "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}) &&
                          OpenSsl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                                   "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"});
        return made && chmod(dir_.filePath(name + ".key").toLocal8Bit().constData(), 0600) == 0;
    }

    // A certificate of the CA (or its own CA) valid only from one date to
    // another, which only openssl ca sets: openssl 3.0's req and x509 count
    // days from now.
    bool Dated(const QString& name, const QString& from, const QString& until, bool selfSigned) {
        QDir(dir_.path()).mkpath("db");
        QFile config(dir_.filePath("dated.cnf"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(
            "[ca]\ndefault_ca = dated\n[dated]\ndatabase = db/index.txt\nnew_certs_dir = db\n"
            "serial = db/serial\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
            "[any]\ncommonName = supplied\n");
        config.close();
        if (!QFile::exists(dir_.filePath("db/serial"))) {
            QFile index(dir_.filePath("db/index.txt"));
            QFile serial(dir_.filePath("db/serial"));
            if (!index.open(QIODevice::WriteOnly) || !serial.open(QIODevice::WriteOnly))
                return false;
            serial.write("01\n");
        }
        QStringList signing = selfSigned ? QStringList{"-selfsign", "-keyfile", name + ".key"}
                                         : QStringList{"-cert", "ca.pem", "-keyfile", "ca.key"};
        const bool made = OpenSsl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                   "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}) &&
                          OpenSsl(QStringList{"ca", "-batch", "-config", "dated.cnf", "-in", name + ".csr", "-out",
                                              name + ".pem", "-startdate", from, "-enddate", until, "-notext"} +
                                  signing);
        return made && chmod(dir_.filePath(name + ".key").toLocal8Bit().constData(), 0600) == 0;
    }

    QTemporaryDir dir_;
    std::string log_;
    bool ok_ = false;
};

// mosquitto with a plain listener and a TLS one that takes only clients
// with a certificate of the test's CA.
class TlsBroker {
public:
    explicit TlsBroker(const Certificates& certs) : plain_(FreeLoopbackPort()), tls_(FreeLoopbackPort()) {
        QFile conf(dir_.filePath("mosquitto.conf"));
        if (conf.open(QIODevice::WriteOnly))
            // Run as root, mosquitto would read the owner-only server key
            // after it dropped to its own user, and fail.
            conf.write(("user root\nper_listener_settings false\nallow_anonymous true\n"
                        "listener " +
                        std::to_string(plain_) + " 127.0.0.1\n" + "listener " + std::to_string(tls_) + " 127.0.0.1\n" +
                        "cafile " + certs.Path("ca.pem") + "\ncertfile " + certs.Path("server.pem") + "\nkeyfile " +
                        certs.Path("server.key") + "\nrequire_certificate true\n")
                           .c_str());
        conf.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(Mosquitto(), {"-c", dir_.filePath("mosquitto.conf")});
        started_ = WaitUntil([&] { return Accepts(plain_) && Accepts(tls_); }, 5000);
    }
    ~TlsBroker() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool Started() const { return started_; }
    int Plain() const { return plain_; }
    int Tls() const { return tls_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int plain_, tls_;
    bool started_ = false;
};

// A gateway whose one bus has no port to open: it still connects to the
// broker and publishes its own availability, which is all these tests watch.
inline std::string WriteConfig(const QTemporaryDir& dir, const std::string& name, const std::string& mqtt) {
    const QString path = dir.filePath(QString::fromStdString(name) + ".conf");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(("[mqtt]\n" + mqtt + "\n[bus]\nport = /dev/ttyNOSUCHPORT\nstations = 1:boiler\n").c_str());
    return path.toStdString();
}

inline std::unique_ptr<CliRunning> StartGateway(const std::string& config) {
    return std::make_unique<CliRunning>(TRM_GATEWAY_PATH, QStringList{"--config", QString::fromStdString(config)});
}

class GatewayTls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(certs.Ok()) << certs.Log();
        ASSERT_TRUE(broker.Started());
    }

    std::string Tls(const std::string& host, const char* ca, bool clientCert) const {
        std::string text =
            "host = " + host + "\nport = " + std::to_string(broker.Tls()) + "\nca_file = " + certs.Path(ca) + "\n";
        if (clientCert)
            text += "cert_file = " + certs.Path("client.pem") + "\nkey_file = " + certs.Path("client.key") + "\n";
        return text;
    }

    Certificates certs;
    TlsBroker broker{certs};
    QTemporaryDir dir;
};

}  // namespace tlstest
