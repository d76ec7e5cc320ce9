// What --check-config and the start tell of the TLS files before any
// connection: a key that is not the certificate's, a file of the wrong
// kind, and a certificate out of its dates.
#include <ctime>
#include <string>
#include <vector>

#include "gateway/brokertls.h"
#include "tests/gateway/tls_fixture.h"

namespace {

using namespace tlstest;

// --check-config loads the TLS files, so that a key that is not the
// certificate's is found before the service starts and cannot connect; the
// start refuses it with the same words and exit status, which the service
// manager does not restart into the same fault.
TEST_F(GatewayTls, CheckConfigTriesTheTlsFiles) {
    const std::string mismatched = "host = 127.0.0.1\nca_file = " + certs.Path("ca.pem") +
                                   "\ncert_file = " + certs.Path("client.pem") +
                                   "\nkey_file = " + certs.Path("server.key") + "\n";
    const struct {
        const char* name;
        std::string mqtt;
        int exitCode;
        std::string said;
    } cases[] = {
        {"good", Tls("127.0.0.1", "ca.pem", true), 0,
         "good: 1 bus, 1 station; broker 127.0.0.1:" + std::to_string(broker.Tls()) +
             " over TLS with a client certificate as "},
        {"mismatched", mismatched, 2, "does not hold the key of " + certs.Path("client.pem")},
    };
    for (const auto& c : cases) {
        CliRunning check(TRM_GATEWAY_PATH,
                         {"--config", QString::fromStdString(WriteConfig(dir, c.name, c.mqtt)), "--check-config"});
        ASSERT_TRUE(check.Ended(10000)) << c.name;
        EXPECT_EQ(check.ExitCode(), c.exitCode) << c.name << "\n" << check.Err();
        EXPECT_NE((check.Out() + check.Err()).find(c.said), std::string::npos) << c.name << "\n" << check.Err();
        if (c.exitCode == 0)
            continue;
        CliRunning start(TRM_GATEWAY_PATH, {"--config", QString::fromStdString(WriteConfig(dir, c.name, c.mqtt))});
        ASSERT_TRUE(start.Ended(10000)) << c.name;
        EXPECT_EQ(start.ExitCode(), c.exitCode) << c.name << "\n" << start.Err();
        EXPECT_NE(start.Err().find(c.said), std::string::npos) << c.name << "\n" << start.Err();
    }
}

// A PEM file in another's place is named as such, at its key's line, by
// --check-config and by the start alike (OpenSSL would say "PEM lib"). A
// certificate whose dates do not take in now is warned of, naming the file,
// the subject and the dates, and the file is good all the same: the clock
// may be the one that is wrong. Lines: host 2, ca_file 3, cert_file 4,
// key_file 5.
TEST_F(GatewayTls, CheckAndStartNameAFileOfTheWrongKindOrDates) {
    const std::string certAsKey = dir.filePath("client-cert-as.key").toStdString();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(certs.Path("client.pem")), QString::fromStdString(certAsKey)));
    ASSERT_EQ(chmod(certAsKey.c_str(), 0600), 0);
    auto files = [&](const std::string& ca, const std::string& cert, const std::string& key) {
        return "host = 127.0.0.1\nca_file = " + ca + "\ncert_file = " + cert + "\nkey_file = " + key + "\n";
    };
    const std::string ca = certs.Path("ca.pem");
    const struct {
        const char* name;
        std::string mqtt;
        int exitCode;      // of --check-config; 2 also ends the start
        std::string said;  // with exit code 0, a warning: after "warning: ", and the file's name in a check
    } cases[] = {
        {"key-as-cert", files(ca, certs.Path("client.key"), certs.Path("client.key")), 2,
         "key-as-cert.conf:4: cert_file: " + certs.Path("client.key") + " holds a private key, not a certificate"},
        {"cert-as-key", files(ca, certs.Path("client.pem"), certAsKey), 2,
         "cert-as-key.conf:5: key_file: " + certAsKey + " holds a certificate, not a private key"},
        {"request-as-cert", files(ca, certs.Path("client.csr"), certs.Path("client.key")), 2,
         "request-as-cert.conf:4: cert_file: " + certs.Path("client.csr") + " holds no certificate"},
        {"key-as-ca", files(certs.Path("ca.key"), certs.Path("client.pem"), certs.Path("client.key")), 2,
         "key-as-ca.conf:3: ca_file: " + certs.Path("ca.key") + " holds a private key, not a certificate"},
        {"expired", files(ca, certs.Path("expired.pem"), certs.Path("expired.key")), 0,
         "[mqtt] cert_file " + certs.Path("expired.pem") +
             ": the certificate /CN=expired expired on 2021-01-01 00:00:00 UTC (notAfter): the broker will refuse it, "
             "unless this machine's clock is wrong"},
        {"early", files(ca, certs.Path("early.pem"), certs.Path("early.key")), 0,
         "[mqtt] cert_file " + certs.Path("early.pem") +
             ": the certificate /CN=early is not valid before 2090-01-01 00:00:00 UTC (notBefore; notAfter "
             "2091-01-01 00:00:00 UTC)"},
        {"future-ca", files(certs.Path("futureca.pem"), certs.Path("client.pem"), certs.Path("client.key")), 0,
         "[mqtt] ca_file " + certs.Path("futureca.pem") +
             ": the certificate /CN=futureca is not valid before 2090-01-01 00:00:00 UTC"},
        {"good", files(ca, certs.Path("client.pem"), certs.Path("client.key")), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = QString::fromStdString(WriteConfig(dir, c.name, c.mqtt));
        CliRunning check(TRM_GATEWAY_PATH, {"--config", config, "--check-config"});
        ASSERT_TRUE(check.Ended(10000));
        EXPECT_EQ(check.ExitCode(), c.exitCode) << check.Err();
        const bool warning = c.exitCode == 0 && !c.said.empty();
        EXPECT_NE(check.Err().find(warning ? "warning: " + config.toStdString() + ": " + c.said : c.said),
                  std::string::npos)
            << check.Err();
        if (c.said.empty()) {
            EXPECT_EQ(check.Err().find("[mqtt]"), std::string::npos) << check.Err();
        }

        auto gw = StartGateway(config.toStdString());
        if (c.exitCode == 2) {
            ASSERT_TRUE(gw->Ended(10000)) << gw->Err();
            EXPECT_EQ(gw->ExitCode(), 2);
            EXPECT_NE(gw->Err().find(c.said), std::string::npos) << gw->Err();
            continue;
        }
        ASSERT_TRUE(gw->WaitForErr("starting: ")) << gw->Err();
        if (warning) {
            EXPECT_TRUE(gw->WaitForErr("warning: " + c.said)) << gw->Err();
        }
        gw->Signal(SIGTERM);
        EXPECT_TRUE(gw->Ended(10000)) << gw->Err();
        if (c.said.empty()) {
            EXPECT_EQ(gw->Err().find("warning:"), std::string::npos) << gw->Err();
        }
    }
}

// The dates are judged against the clock given: certificates made now for
// two days are fine now, the client's expired in three days (its CA too,
// but a CA bundle may hold expired ones it does not need), and both not
// yet valid a day ago.
TEST(CertificateDates, AreJudgedAgainstTheClockGiven) {
    Certificates certs;
    ASSERT_TRUE(certs.Ok()) << certs.Log();
    gateway::MqttConfig mqtt;
    mqtt.caFile = certs.Path("ca.pem");
    mqtt.certFile = certs.Path("client.pem");
    const std::time_t now = std::time(nullptr);
    const std::time_t day = 24 * 3600;
    const struct {
        std::time_t at;
        std::vector<std::string> starts;  // each warning's beginning, in order
    } cases[] = {
        {now, {}},
        {now + 3 * day, {"[mqtt] cert_file " + mqtt.certFile + ": the certificate /CN=client expired on "}},
        {now - day,
         {"[mqtt] ca_file " + mqtt.caFile + ": the certificate /CN=ca CA is not valid before ",
          "[mqtt] cert_file " + mqtt.certFile + ": the certificate /CN=client is not valid before "}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> warnings = gateway::CertificateDateWarnings(mqtt, c.at);
        ASSERT_EQ(warnings.size(), c.starts.size()) << c.at - now;
        for (size_t i = 0; i < warnings.size(); ++i)
            EXPECT_EQ(warnings[i].rfind(c.starts[i], 0), 0u) << warnings[i];
    }
}

}  // namespace
