// [modbus_tcp] and unit_offset in the gateway's configuration: defaults,
// each key, and the faults that name their line and key.
#include <gtest/gtest.h>

#include <string>

#include "gateway/config.h"
#include "gateway/configcheck.h"

namespace {

using namespace gateway;

// Runs short configuration texts through ParseConfig and checks either the Config that comes back
// or the ConfigError it fills in. Parse holds the other arguments fixed, so a test varies nothing
// but the text. A refused text gives an empty optional, and the fault's line, key and message are
// then read from the caller's error. The tests move from defaults and accepted keys to a table of
// faults, then to the write modes as parsed and as worded by Summary, and end with the rule that
// units may clash while no server is configured.
std::optional<Config> Parse(const std::string& text, ConfigError& error) {
    return ParseConfig(text, "gw.conf", "host1", error);
}

TEST(ModbusTcpConfig, AbsentMeansNoServerAndDefaultsAreLoopbackOnly) {
    ConfigError error;
    auto config = Parse("[b]\nport = COM1\nstations = 1:a\n", error);
    ASSERT_TRUE(config) << error.Text();
    // An absent section leaves modbusTcp empty, which is how the rest of the program can tell no
    // server from a server with defaults.
    EXPECT_FALSE(config->modbusTcp);
    EXPECT_EQ(config->buses[0].unitOffset, 0);

    // Listening on every address does not open the server to every address.
    config = Parse("[b]\nport = COM1\nstations = 1:a\n[modbus_tcp]\nlisten = 0.0.0.0:502\n", error);
    ASSERT_TRUE(config && config->modbusTcp) << error.Text();
    const ModbusTcpConfig& tcp = *config->modbusTcp;
    EXPECT_EQ(tcp.host, "0.0.0.0");
    EXPECT_EQ(tcp.port, 502);
    // No allow key was given, so both loopback ranges stand in for it, although listen names every
    // address.
    EXPECT_EQ(tcp.allow.Text(), "127.0.0.0/8 ::1/128");
    EXPECT_EQ(tcp.maxClients, 8);
    EXPECT_EQ(tcp.writes, ModbusTcpConfig::Writes::Off);
    EXPECT_EQ(tcp.cacheMs, 0);
}

TEST(ModbusTcpConfig, EveryKeyLands) {
    ConfigError error;
    const auto config = Parse(
        "[modbus_tcp]\nlisten = [::1]:1502\nallow = 10.1.2.0/24 fd00::/8\nmax_clients = 2\nwrites = yes\n"
        "cache_ms = 500\n[b]\nport = COM1\nunit_offset = 100\nstations = 1:a 2:b\n",
        error);
    ASSERT_TRUE(config && config->modbusTcp) << error.Text();
    const ModbusTcpConfig& tcp = *config->modbusTcp;
    // The brackets only part the address from the port in the file; the stored host is without
    // them.
    EXPECT_EQ(tcp.host, "::1");
    EXPECT_EQ(tcp.port, 1502);
    EXPECT_EQ(tcp.allow.Text(), "10.1.2.0/24 fd00::/8");
    EXPECT_EQ(tcp.maxClients, 2);
    EXPECT_EQ(tcp.writes, ModbusTcpConfig::Writes::Checked);
    EXPECT_EQ(tcp.cacheMs, 500);
    // The server's section comes first in this text, so counting it as a bus would also shift [b]
    // away from buses[0], which the next check reads.
    EXPECT_EQ(config->buses.size(), 1u) << "[modbus_tcp] is no bus";
    EXPECT_EQ(config->buses[0].unitOffset, 100);
}

TEST(ModbusTcpConfig, FaultsNameLineAndKey) {
    const std::string tcp = "[modbus_tcp]\n";
    // A unit is the station plus its bus's unit_offset and may not pass 247: 200 + 48 = 248 is
    // refused, and 246 is the largest offset because station 1 then lands on 247. In the last case
    // 5 + 10 and 2 + 13 both give unit 15. A clash is reported on the later bus, at its
    // unit_offset line if it has one, otherwise at its stations line.
    const struct {
        std::string text;
        int line;
        const char* key;
        const char* says;
    } cases[] = {
        {tcp + "allow = 10.1.2.0/24 plant.local\n", 2, "allow", "plant.local"},
        {tcp + "allow = 10.1.2.0/40\n", 2, "allow", "0 to 32"},
        {tcp + "allow =\n", 2, "allow", "at least one"},
        {tcp + "listen = 502\n", 2, "listen", "127.0.0.1:502"},
        {tcp + "listen = plant.local:502\n", 2, "listen", "not an address"},
        {tcp + "listen = ::1:502\n", 2, "listen", "brackets"},
        {tcp + "listen = 127.0.0.1:65536\n", 2, "listen", "0 to 65535"},
        {tcp + "max_clients = 0\n", 2, "max_clients", "1 to 256"},
        {tcp + "writes = maybe\n", 2, "writes", "not true, false or raw"},
        {tcp + "cache = 5\n", 2, "cache", "takes listen, allow"},
        {"[b]\nport = COM1\nstations = 200:a\nunit_offset = 48\n", 4, "unit_offset", "unit 248"},
        {"[b]\nport = COM1\nstations = 1:a\nunit_offset = -1\n", 4, "unit_offset", "0 to 246"},
        // Two buses giving one unit, whichever comes first.
        {tcp + "[b]\nport = COM1\nstations = 1:a 2:b\n[c]\nport = COM2\nstations = 2:c\n", 7, "stations",
         "station 2 of [c] would be Modbus TCP unit 2, already station 2 of [b]"},
        {"[b]\nport = COM1\nunit_offset = 10\nstations = 5:a\n[c]\nport = COM2\nunit_offset = 13\nstations = "
         "2:c\n[modbus_tcp]\n",
         7, "unit_offset", "unit 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh error for each case, so that no line or key left from the case before can
        // satisfy the checks.
        ConfigError error;
        EXPECT_FALSE(Parse(c.text, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.key, c.key);
        EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
    }
}

// Raw passing of writes is to be asked for by name: every word that turns a
// switch on means checked writes, and the summary says which it is.
TEST(ModbusTcpConfig, WritesAreCheckedUnlessTheFileSaysRaw) {
    using Writes = ModbusTcpConfig::Writes;
    // The rows with YES and the quoted Raw hold the parser to ignoring letter case and dropping
    // quotes. With no writes key at all the mode is Off, the same as for false.
    const struct {
        const char* line;  // "": no writes key
        Writes writes;
        const char* said;
    } cases[] = {
        {"", Writes::Off, ", writes refused; HTTP off"},
        {"writes = false", Writes::Off, ", writes refused;"},
        {"writes = true", Writes::Checked, ", writes checked as MQTT sets;"},
        {"writes = YES", Writes::Checked, ", writes checked as MQTT sets;"},
        {"writes = 1", Writes::Checked, ", writes checked as MQTT sets;"},
        {"writes = raw", Writes::Raw, ", writes forwarded raw;"},
        {"writes = \"Raw\"", Writes::Raw, ", writes forwarded raw;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ConfigError error;
        // For the row without a key this leaves a blank line in the section, which the parser has
        // to skip.
        const auto config = Parse(
            "[modbus_tcp]\nlisten = 127.0.0.1:1502\n" + std::string(c.line) + "\n[b]\nport = COM1\nstations = 1:a\n",
            error);
        ASSERT_TRUE(config && config->modbusTcp) << error.Text();
        EXPECT_EQ(config->modbusTcp->writes, c.writes);
        const std::string summary = Summary(*config);
        // Each fragment starts with its comma and is joined straight to the allow list, so the
        // search also fails if anything else slips in between the two.
        EXPECT_NE(summary.find("; Modbus TCP on 127.0.0.1:1502 for 127.0.0.0/8 ::1/128" + std::string(c.said)),
                  std::string::npos)
            << summary;
    }
    // A change between checked and raw is a changed section to a reload.
    ModbusTcpConfig checked;
    checked.writes = Writes::Checked;
    // Copied first and then changed in one field, so the inequality below can come from writes
    // alone.
    ModbusTcpConfig raw = checked;
    raw.writes = Writes::Raw;
    EXPECT_NE(checked, raw);
}

TEST(ModbusTcpConfig, SharedUnitsAreNoFaultWithoutTheServer) {
    // Station 1 on every bus is common; units matter only to the server.
    ConfigError error;
    // Both buses have offset 0 and so both give unit 1, the kind of overlap the fault table
    // refuses once [modbus_tcp] is present.
    EXPECT_TRUE(Parse("[b]\nport = COM1\nstations = 1:a\n[c]\nport = COM2\nstations = 1:c\n", error)) << error.Text();
}

}  // namespace
