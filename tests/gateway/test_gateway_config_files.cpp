// The files a gateway configuration names, read by LoadConfig: the password
// file's and the key's owner-only rule, each file checked at its key's
// line, and a configuration file that cannot be read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "gateway/config.h"
#include "gateway/configcheck.h"
#include "serial/portmap.h"
#include "tests/support/pty.h"

namespace {

using namespace gateway;

const std::string kBus = "[b]\nport = COM1\nstations = 1:a\n";

class LoadConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/gwconf-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& text, mode_t mode) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
        return path;
    }

    // A configuration with the password file on line 4 and the CA file on 5.
    std::string WriteConfig(const std::string& passwordFile, const std::string& caFile) const {
        return Write("gw.conf",
                     "[mqtt]\nhost = broker\nusername = plant\npassword_file = " + passwordFile +
                         "\nca_file = " + caFile + "\n" + kBus,
                     0644);
    }

    std::string dir_;
};

TEST_F(LoadConfigTest, PasswordFileIsReadOnlyWhenOnlyItsOwnerMayReadIt) {
    const std::string password = "s3cret pass";
    const std::string ca = Write("ca.pem", "-----BEGIN CERTIFICATE-----\n", 0644);
    const struct {
        mode_t mode;
        const char* refusal;  // empty: read
    } cases[] = {
        {0600, ""},
        {0400, ""},
        {0644, "(mode 0644); chmod 600 it"},
        {0640, "(mode 0640)"},
        {0620, "(mode 0620)"},
        {0602, "(mode 0602)"},
    };
    for (const auto& c : cases) {
        const std::string pass = Write("mqtt.pass", password + "\r\nsecond line\n", c.mode);
        const std::string path = WriteConfig(pass, ca);
        ConfigError error;
        const auto config = LoadConfig(path, error);
        if (*c.refusal == '\0') {
            ASSERT_TRUE(config) << error.Text();
            EXPECT_EQ(config->mqtt.password, password);
            continue;
        }
        EXPECT_FALSE(config);
        EXPECT_EQ(error.file, path);
        EXPECT_EQ(error.line, 4);
        EXPECT_EQ(error.key, "password_file");
        EXPECT_NE(error.message.find(pass + " may be read or written by others"), std::string::npos) << error.Text();
        EXPECT_NE(error.message.find(c.refusal), std::string::npos) << error.Text();
        EXPECT_EQ(error.Text().find("s3cret"), std::string::npos);
    }
}

TEST_F(LoadConfigTest, EachFileItNamesIsCheckedAtItsKeysLine) {
    const std::string ca = Write("ca.pem", "-----BEGIN CERTIFICATE-----\n", 0644);
    const std::string good = Write("good.pass", "pw\n", 0600);
    const struct {
        std::string passwordFile;
        std::string caFile;
        int line;
        const char* key;
        std::string fragment;
    } cases[] = {
        {Write("empty.pass", "", 0600), ca, 4, "password_file", "holds no password"},
        {Write("blank.pass", "\r\nsecond\n", 0600), ca, 4, "password_file", "holds no password"},
        {dir_ + "/none.pass", ca, 4, "password_file", std::strerror(ENOENT)},
        {dir_, ca, 4, "password_file", dir_ + " is not a file"},
        {good, dir_ + "/none.pem", 5, "ca_file", std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        ConfigError error;
        EXPECT_FALSE(LoadConfig(WriteConfig(c.passwordFile, c.caFile), error)) << c.passwordFile;
        EXPECT_EQ(error.line, c.line) << error.Text();
        EXPECT_EQ(error.key, c.key) << error.Text();
        EXPECT_NE(error.message.find(c.fragment), std::string::npos) << error.Text();
    }
}

// The client certificate's key is a secret like the password: refused unless
// only its owner may read it; each file is checked at its own key's line.
TEST_F(LoadConfigTest, ClientCertificateFilesAreCheckedAndTheKeyKeptPrivate) {
    const std::string ca = Write("ca.pem", "-----BEGIN CERTIFICATE-----\n", 0644);
    const std::string cert = Write("client.pem", "-----BEGIN CERTIFICATE-----\n", 0644);
    const struct {
        std::string cert;
        std::string key;
        mode_t keyMode;
        int line;  // 0: read
        const char* key_;
        std::string fragment;
    } cases[] = {
        {cert, "client.key", 0600, 0, "", ""},
        {cert, "client.key", 0400, 0, "", ""},
        {cert, "client.key", 0640, 5, "key_file", "may be read or written by others than its owner (mode 0640)"},
        {cert, "client.key", 0604, 5, "key_file", "(mode 0604); chmod 600 it"},
        {dir_ + "/none.pem", "client.key", 0600, 4, "cert_file", std::strerror(ENOENT)},
        {cert, "", 0600, 5, "key_file", " is not a file"},
    };
    for (const auto& c : cases) {
        const std::string key = c.key.empty() ? dir_ : Write(c.key, "-----BEGIN PRIVATE KEY-----\n", c.keyMode);
        const std::string path = Write(
            "gw.conf",
            "[mqtt]\nhost = broker\nca_file = " + ca + "\ncert_file = " + c.cert + "\nkey_file = " + key + "\n" + kBus,
            0644);
        ConfigError error;
        const auto config = LoadConfig(path, error);
        if (c.line == 0) {
            ASSERT_TRUE(config) << error.Text();
            EXPECT_EQ(config->mqtt.keyFile, key);
            continue;
        }
        EXPECT_FALSE(config) << c.keyMode;
        EXPECT_EQ(error.line, c.line) << error.Text();
        EXPECT_EQ(error.key, c.key_) << error.Text();
        EXPECT_NE(error.message.find(c.fragment), std::string::npos) << error.Text();
    }
}

// A PEM file in another's place (a key given as the certificate, the
// converse, a file of neither) is named as such at its key's line.
TEST_F(LoadConfigTest, ACertificateOrKeyFileOfTheWrongKindIsNamed) {
    const std::string cert = Write("c.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n", 0600);
    const std::string key = Write("k.pem", "-----BEGIN EC PRIVATE KEY-----\nMHc\n-----END EC PRIVATE KEY-----\n", 0600);
    const std::string both = Write("both.pem",
                                   "-----BEGIN PRIVATE KEY-----\nx\n-----END PRIVATE KEY-----\n"
                                   "-----BEGIN CERTIFICATE-----\ny\n-----END CERTIFICATE-----\n",
                                   0600);
    const std::string request =
        Write("r.csr", "-----BEGIN CERTIFICATE REQUEST-----\nz\n-----END CERTIFICATE REQUEST-----\n", 0600);
    const std::string der = Write("d.der", std::string("\x30\x82\x01\x0a", 4), 0600);
    const struct {
        std::string ca, cert, key;
        int line;  // 0: taken; ca_file is on line 3, cert_file 4, key_file 5
        const char* key_;
        std::string message;
    } cases[] = {
        {cert, cert, key, 0, "", ""},
        {cert, both, both, 0, "", ""},
        {cert, key, key, 4, "cert_file", key + " holds a private key, not a certificate"},
        {cert, cert, cert, 5, "key_file", cert + " holds a certificate, not a private key"},
        {key, cert, key, 3, "ca_file", key + " holds a private key, not a certificate"},
        {cert, request, key, 4, "cert_file", request + " holds no certificate"},
        {cert, cert, der, 5, "key_file", der + " holds no private key"},
    };
    for (const auto& c : cases) {
        const std::string path = Write("gw.conf",
                                       "[mqtt]\nhost = broker\nca_file = " + c.ca + "\ncert_file = " + c.cert +
                                           "\nkey_file = " + c.key + "\n" + kBus,
                                       0644);
        ConfigError error;
        const auto config = LoadConfig(path, error);
        if (c.line == 0) {
            EXPECT_TRUE(config) << error.Text();
            continue;
        }
        EXPECT_FALSE(config) << c.cert << " " << c.key;
        EXPECT_EQ(error.line, c.line) << error.Text();
        EXPECT_EQ(error.key, c.key_) << error.Text();
        EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << error.Text();
    }
}

TEST_F(LoadConfigTest, UnreadableFileIsAnErrorOfTheWholeFile) {
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{dir_ + "/missing.conf", std::strerror(ENOENT)}, {dir_, std::strerror(EISDIR)}};
    for (const auto& c : cases) {
        ConfigError error;
        EXPECT_FALSE(LoadConfig(c.path, error));
        EXPECT_EQ(error.file, c.path);
        EXPECT_EQ(error.line, 0);
        EXPECT_EQ(error.key, "");
        EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.Text();
    }
}

// This user's runtime folder, where simulators publish their COMn links,
// put somewhere else while it lives.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const std::string& path) {
        if (const char* was = std::getenv("XDG_RUNTIME_DIR"))
            was_ = was;
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (was_)
            setenv("XDG_RUNTIME_DIR", was_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::optional<std::string> was_;
};

// --check-config warns of a bus whose device is not there, found the way the
// bus finds it: a path as written, COMn through this user's runtime folder.
// What is there (a terminal, reached either way) and a serial server are
// not warned of. The warning points at the port key, not the section.
TEST_F(LoadConfigTest, ABusDeviceThatIsNotThereIsWarnedOfAtItsPortLine) {
    PtyMaster pty;
    ASSERT_TRUE(pty.ok());
    const RuntimeFolder runtime(dir_ + "/run");
    std::filesystem::create_directories(portmap::RuntimeLinkFolder());
    std::filesystem::create_symlink(dir_ + "/unplugged", portmap::RuntimeLinkPath(7));
    std::filesystem::create_symlink(pty.SlavePath(), portmap::RuntimeLinkPath(8));
    std::filesystem::create_symlink(dir_ + "/unplugged", dir_ + "/by-id-link");
    const std::string plain = Write("plain", "not a device\n", 0644);
    const std::string missing = "no serial device is there (missing or unplugged)";
    const struct {
        std::string port;
        std::string warning;  // after "gw.conf:3: port: [b]: "; "" for none
    } cases[] = {
        {dir_ + "/ttyUSB9", dir_ + "/ttyUSB9: " + missing},
        {dir_ + "/by-id-link", dir_ + "/by-id-link: " + missing},
        {plain, plain + ": it is not a serial terminal"},
        {dir_, dir_ + ": it is not a serial terminal"},
        {"COM7", "COM7 (" + portmap::RuntimeLinkPath(7) + "): " + missing},
        {pty.SlavePath(), ""},
        {"COM8", ""},
        {"tcp://127.0.0.1:1", ""},
    };
    for (const auto& c : cases) {
        ConfigError error;
        const auto config = ParseConfig("[b]\nstations = 1:a\nport = " + c.port + "\n", "gw.conf", "h", error);
        ASSERT_TRUE(config) << error.Text();
        const std::vector<ConfigError> warnings = DeviceWarnings(*config, "gw.conf");
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty()) << c.port << ": " << warnings.front().Text();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.port;
        EXPECT_EQ(warnings[0].Text().rfind("gw.conf:3: port: [b]: " + c.warning, 0), 0u) << warnings[0].Text();
    }
    // One warning per bus whose device is not there, in the file's order.
    ConfigError error;
    const auto three =
        ParseConfig("[a]\nport = COM7\nstations = 1:a\n[b]\nport = COM8\nstations = 2:b\n[c]\nport = " + dir_ +
                        "/gone\nstations = 3:c\n",
                    "gw.conf", "h", error);
    ASSERT_TRUE(three) << error.Text();
    const std::vector<ConfigError> warnings = DeviceWarnings(*three, "gw.conf");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].line, 2);
    EXPECT_EQ(warnings[0].message.rfind("[a]: COM7 ", 0), 0u) << warnings[0].Text();
    EXPECT_EQ(warnings[1].line, 8);
    EXPECT_EQ(warnings[1].message.rfind("[c]: " + dir_ + "/gone: ", 0), 0u) << warnings[1].Text();
}

// Two buses on one device would take it from each other for as long as
// both run: refused at the second's port line, naming the first's, however
// the device is named — a COMn and the path it maps to, a link, another
// node of the same device, a path written another way, a serial server's
// name in other case. Devices of their own, there or not, are good.
TEST_F(LoadConfigTest, TwoNamesOfOneDeviceAreRefused) {
    PtyMaster pty;
    PtyMaster other;
    ASSERT_TRUE(pty.ok() && other.ok());
    const RuntimeFolder runtime(dir_ + "/run");
    std::filesystem::create_directories(portmap::RuntimeLinkFolder());
    std::filesystem::create_symlink(pty.SlavePath(), portmap::RuntimeLinkPath(8));
    std::filesystem::create_symlink(dir_ + "/unplugged", portmap::RuntimeLinkPath(7));
    std::filesystem::create_directories(dir_ + "/by-id");
    std::filesystem::create_symlink(pty.SlavePath(), dir_ + "/by-id/usb-FTDI-if00");
    std::filesystem::create_symlink("../unplugged", dir_ + "/by-id/gone-if00");
    struct stat st {};
    ASSERT_EQ(stat(pty.SlavePath().c_str(), &st), 0);
    const std::string node = dir_ + "/node";
    const bool nodeMade = mknod(node.c_str(), S_IFCHR | 0600, st.st_rdev) == 0;
    const struct {
        std::string first, second;
        bool refused;
    } cases[] = {
        {"COM8", pty.SlavePath(), true},
        {pty.SlavePath(), "COM8", true},
        {dir_ + "/by-id/usb-FTDI-if00", pty.SlavePath(), true},
        {"COM8", dir_ + "/by-id/usb-FTDI-if00", true},
        {nodeMade ? node : "COM8", pty.SlavePath(), true},
        // Not there: as far as the links and the COMn lookup lead.
        {"COM7", dir_ + "/unplugged", true},
        {dir_ + "/by-id/gone-if00", dir_ + "//unplugged", true},
        {dir_ + "/ttyUSB9", dir_ + "/./ttyUSB9", true},
        {"tcp://Serial.Plant:4001", "tcp://serial.plant:4001", true},
        {pty.SlavePath(), other.SlavePath(), false},
        {"COM8", dir_ + "/unplugged", false},
        {dir_ + "/ttyUSB9", dir_ + "/ttyUSB10", false},
        {"tcp://serial.plant:4001", "tcp://serial.plant:4002", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " and " + c.second);
        const std::string path = Write(
            "gw.conf", "[a]\nstations = 1:a\nport = " + c.first + "\n\n[b]\nstations = 2:b\nport = " + c.second + "\n",
            0644);
        ConfigError error;
        const auto config = LoadConfig(path, error);
        if (!c.refused) {
            EXPECT_TRUE(config) << error.Text();
            continue;
        }
        ASSERT_FALSE(config);
        EXPECT_EQ(error.line, 7) << error.Text();
        EXPECT_EQ(error.key, "port");
        EXPECT_EQ(error.message.rfind("[b]: " + c.second, 0), 0u) << error.Text();
        EXPECT_NE(error.message.find("the device of [a] as well, whose port at line 3 is " + c.first),
                  std::string::npos)
            << error.Text();
    }
    EXPECT_TRUE(nodeMade) << "another node of the device was not tried: mknod needs root";
}

}  // namespace
