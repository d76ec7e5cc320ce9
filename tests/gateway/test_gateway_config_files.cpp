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

#include "gateway/config.h"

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

}  // namespace
