// The gateway's configuration text: where each key lands, the first error
// with its line and key, quoting and the strings the broker gets.
#include <gtest/gtest.h>

#include <clocale>

#include "gateway/config.h"
#include "gateway/configcheck.h"
#include "tests/gateway/mqtt_name_cases.h"

namespace {

using namespace gateway;

// Numbers in the file are written with a point whatever the user's locale.
struct DecimalCommaLocale {
    // setlocale returns null when the locale is not installed and leaves the old one in force. The
    // tests would then pass without ever meeting a decimal comma, so that counts as a failure.
    DecimalCommaLocale() {
        EXPECT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/deps.sh build generates de_DE.UTF-8";
    }
    // The locale belongs to the whole process, so it is put back to C, the one a program starts
    // with, before later tests run.
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }
};

const std::string kBus = "[b]\nport = COM1\nstations = 1:a\n";

// The file and host names are fixed because both show in results: gw.conf opens every error text,
// and host1 and gw are parts of the default client id.
std::optional<Config> Parse(const std::string& text, ConfigError& error) {
    return ParseConfig(text, "gw.conf", "host1", error);
}

TEST(ConfigError, TextLeavesOutWhatIsNotKnown) {
    const struct {
        int line;
        const char* key;
        const char* text;
    } cases[] = {
        {12, "baud", "gw.conf:12: baud: wanted"},
        {0, "baud", "gw.conf: baud: wanted"},
        {12, "", "gw.conf:12: wanted"},
        {0, "", "gw.conf: wanted"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((ConfigError{"gw.conf", c.line, c.key, "wanted"}.Text()), c.text);
}

// The keys of [line1] stand in an awkward order on purpose: stations comes before the model that
// two of them take, so a section's model can only be applied once the whole section is read. Mixed
// case, a tab between stations and a line ending in CR LF are thrown in as well.
TEST(ParseConfig, EveryKeyLandsInItsFieldWhateverTheOrderAndLocale) {
    const DecimalCommaLocale locale;
    const std::string text =
        "; plant gateway\n"
        "[mqtt]\n"
        "host = broker.plant   ; the plant's broker\n"
        "port = 8883\n"
        "client_id = cabinet-3\n"
        "username = plant#1\n"
        "password_file = /etc/trm4820/mqtt.pass\n"
        "ca_file = /etc/ssl/certs/plant-ca.pem\n"
        "prefix = plant/trm4820\n"
        "discovery = Off\n"
        "discovery_prefix = ha\n"
        "allow_writes = YES\n"
        "stats_interval = 30\n"
        "\n"
        "# the first bus\n"
        "[line1]\r\n"
        "stations = 1:boiler 2:kiln\t3:dryer:R\n"
        "model = TRM4820K\n"
        "port = COM5\n"
        "baud = 19200\n"
        "parity = even\n"
        "stop = 2\n"
        "interval = 0.5\n"
        "timeout = 500\n"
        "writable = offsets backlight\n"
        "publish = On_Change\n"
        "deadband = 0.25\n"
        "heartbeat = 300\n"
        "[line-2.b]\n"
        "port = tcp://[fe80::1]:4001\n"
        "stations = 247:Oven_2:p\n";
    ConfigError error;
    const auto config = Parse(text, error);
    ASSERT_TRUE(config) << error.Text();

    const MqttConfig& m = config->mqtt;
    EXPECT_EQ(m.host, "broker.plant");
    EXPECT_EQ(m.port, 8883);
    EXPECT_EQ(m.clientId, "cabinet-3");
    // A # in the middle of a value belongs to it, while the semicolon after spaces on the host
    // line began a comment that was cut off.
    EXPECT_EQ(m.username, "plant#1");
    EXPECT_EQ(m.passwordFile, "/etc/trm4820/mqtt.pass");
    EXPECT_EQ(m.password, "");
    EXPECT_EQ(m.caFile, "/etc/ssl/certs/plant-ca.pem");
    EXPECT_EQ(m.prefix, "plant/trm4820");
    // Words are taken in any case: the file says Off here, YES for allow_writes and On_Change for
    // publish.
    EXPECT_FALSE(m.discovery);
    EXPECT_EQ(m.discoveryPrefix, "ha");
    EXPECT_TRUE(m.allowWrites);
    EXPECT_EQ(m.statsIntervalS, 30);

    ASSERT_EQ(config->buses.size(), 2u);
    const BusConfig& one = config->buses[0];
    EXPECT_EQ(one.name, "line1");
    // This is the line of the section's header, counted from 1 with blank and comment lines
    // included. Errors about a key that is missing have no line of their own and point here.
    EXPECT_EQ(one.line, 16);
    EXPECT_EQ(one.port, "COM5");
    EXPECT_EQ(one.baud, 19200);
    // Parity and stop bits are kept as positions in their lists of choices, not as values: even is
    // third of none, odd, even, so 2, and two stop bits are second of 1, 2, so 1.
    EXPECT_EQ(one.parityIndex, 2);
    EXPECT_EQ(one.stopIndex, 1);
    // The interval is written in seconds and the timeout in milliseconds, so 0.5 and 500 come out
    // as the same number.
    EXPECT_EQ(one.intervalMs, 500);
    EXPECT_EQ(one.timeoutMs, 500);
    ASSERT_EQ(one.stations.size(), 3u);
    // The first two stations name no model and take the section's K, row 2. The dryer's own :R
    // wins over it and gives row 0.
    const struct {
        int address;
        const char* name;
        int modelRow;
    } stations[] = {{1, "boiler", 2}, {2, "kiln", 2}, {3, "dryer", 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(one.stations[i].address, stations[i].address);
        EXPECT_EQ(one.stations[i].name, stations[i].name);
        EXPECT_EQ(one.stations[i].modelRow, stations[i].modelRow) << stations[i].name;
    }
    // The one word offsets in the file stands for all eight channel offsets, while backlight
    // stands for itself. A set is compared, so the order in the file does not matter.
    const std::set<std::string> writable = {"offset_ch1", "offset_ch2", "offset_ch3", "offset_ch4", "offset_ch5",
                                            "offset_ch6", "offset_ch7", "offset_ch8", "backlight"};
    EXPECT_EQ(one.writable, writable);
    EXPECT_TRUE(one.publishOnChange);
    // Kept as whole thousandths, so 0.25 becomes 250 and no fraction has to be compared.
    EXPECT_EQ(one.deadbandMilli, 250);
    EXPECT_EQ(one.heartbeatS, 300);

    const BusConfig& two = config->buses[1];
    EXPECT_EQ(two.name, "line-2.b");
    EXPECT_EQ(two.line, 29);
    // The brackets around the IPv6 address stay in the port text, as they separate its colons from
    // the one before the port number.
    EXPECT_EQ(two.port, "tcp://[fe80::1]:4001");
    ASSERT_EQ(two.stations.size(), 1u);
    EXPECT_EQ(two.stations[0].address, 247);
    EXPECT_EQ(two.stations[0].name, "Oven_2");
    // The model letter is taken in lower case too: p gives row 1, though this section has no model
    // key.
    EXPECT_EQ(two.stations[0].modelRow, 1);
}

TEST(ParseConfig, LeftOutKeysTakeTheirDefaults) {
    ConfigError error;
    // The text opens with a UTF-8 byte order mark, which must be skipped for [b] to be seen as a
    // section, and its last line has no newline.
    const auto config = Parse("\xEF\xBB\xBF[b]\nport = /dev/serial/by-id/usb-x\nstations = 9:a", error);
    ASSERT_TRUE(config) << error.Text();
    const MqttConfig& m = config->mqtt;
    // The file's name tells two gateways of one host apart.
    EXPECT_EQ(m.clientId, "trm4820-gateway-host1-gw");
    EXPECT_EQ(m.host, "127.0.0.1");
    EXPECT_EQ(m.port, 1883);
    EXPECT_EQ(m.prefix, "trm4820");
    EXPECT_TRUE(m.discovery);
    EXPECT_EQ(m.discoveryPrefix, "homeassistant");
    EXPECT_FALSE(m.allowWrites);
    EXPECT_EQ(m.statsIntervalS, 60);
    ASSERT_EQ(config->buses.size(), 1u);
    // From here on the bus's own defaults are checked: only port and stations were given, the two
    // keys a bus cannot do without.
    const BusConfig& b = config->buses[0];
    EXPECT_EQ(b.port, "/dev/serial/by-id/usb-x");
    EXPECT_EQ(b.baud, 9600);
    EXPECT_EQ(b.parityIndex, 0);
    EXPECT_EQ(b.stopIndex, 0);
    EXPECT_EQ(b.intervalMs, 1000);
    EXPECT_EQ(b.timeoutMs, 300);
    EXPECT_TRUE(b.writable.empty());
    EXPECT_FALSE(b.publishOnChange);
    EXPECT_EQ(b.deadbandMilli, 0);
    EXPECT_EQ(b.heartbeatS, 60);
    ASSERT_EQ(b.stations.size(), 1u);
    EXPECT_EQ(b.stations[0].modelRow, 0);
}

// Half a millisecond rounds up: 1.2345 s is 1234.5 ms and gives 1235, while 1.2344 gives 1234 and
// 0.0004 falls to 0. Zero and 86400 are the two ends of the range and both are taken.
TEST(ParseConfig, IntervalIsSecondsWithAPointRoundedToMilliseconds) {
    // Under a decimal comma a conversion that follows the locale, such as strtod, would stop at
    // the point and read 0.5 as 0.
    const DecimalCommaLocale locale;
    const struct {
        const char* text;
        int ms;
    } cases[] = {
        {"0", 0},         {"2", 2000},   {"0.5", 500},        {"1.2345", 1235},
        {"1.2344", 1234}, {"0.0004", 0}, {"86400", 86400000}, {"007.25", 7250},
    };
    for (const auto& c : cases) {
        ConfigError error;
        const auto config = Parse(kBus + "interval = " + c.text + "\n", error);
        ASSERT_TRUE(config) << c.text << ": " << error.Text();
        EXPECT_EQ(config->buses[0].intervalMs, c.ms) << c.text;
    }
}

TEST(ParseConfig, FirstErrorNamesLineKeyAndWhatIsWanted) {
    const struct {
        std::string text;
        int line;
        const char* key;
        const char* fragment;
    } cases[] = {
        // The file's shape.
        {"host = x\n" + kBus, 1, "host", "before any section"},
        {"[b]\nport COM1\n", 2, "", "KEY = VALUE"},
        {"[b\n", 1, "", "[NAME]"},
        {"[ ]\n", 1, "", "needs a name"},
        {"[line 1]\n", 1, "", "letters, digits"},
        {kBus + "[b]\n", 4, "", "[b] is already at line 1"},
        {"[b]\nport = COM1\nport = COM2\n", 3, "port", "twice"},
        {"[b]\nprot = COM1\n", 2, "prot", "unknown key"},
        {"[mqtt]\nhots = x\n" + kBus, 2, "hots", "unknown key"},
        {"", 0, "", "no bus"},
        {"[mqtt]\nhost = x\n", 0, "", "no bus"},
        // The first error in reading order, whatever its kind.
        {"[b]\nbaud = 1\nport = COM1\nport = COM2\n", 2, "baud", "not a rate"},
        {"[b]\nstations = 1:a\n[c]\nfoo\n", 1, "port", "needs port"},
        // [mqtt]
        {"[mqtt]\nhost =\n" + kBus, 2, "host", "wanted"},
        {"[mqtt]\nport = 0\n" + kBus, 2, "port", "1 to 65535"},
        {"[mqtt]\nport = 65536\n" + kBus, 2, "port", "1 to 65535"},
        {"[mqtt]\nport = +1883\n" + kBus, 2, "port", "1 to 65535"},
        {"[mqtt]\nport = 1883x\n" + kBus, 2, "port", "1 to 65535"},
        {"[mqtt]\nclient_id =   ; none\n" + kBus, 2, "client_id", "wanted"},
        {"[mqtt]\nhost = x\npassword_file = /p\n" + kBus, 3, "password_file", "username"},
        {"[mqtt]\nprefix = a//b\n" + kBus, 2, "prefix", "not a topic"},
        {"[mqtt]\nprefix = /a\n" + kBus, 2, "prefix", "not a topic"},
        {"[mqtt]\nprefix = a/\n" + kBus, 2, "prefix", "not a topic"},
        {"[mqtt]\nprefix = a/+/b\n" + kBus, 2, "prefix", "not a topic"},
        {"[mqtt]\ndiscovery_prefix = ha/#\n" + kBus, 2, "discovery_prefix", "not a topic"},
        {"[mqtt]\ndiscovery = maybe\n" + kBus, 2, "discovery", "true or false"},
        {"[mqtt]\nstats_interval = 0\n" + kBus, 2, "stats_interval", "1 to 86400"},
        {"[mqtt]\nstats_interval = 86401\n" + kBus, 2, "stats_interval", "1 to 86400"},
        // Strings the broker gets: UTF-8, no control characters, bounded.
        {"[mqtt]\nclient_id = a\x01"
         "b\n" +
             kBus,
         2, "client_id", "control character (U+0001) at byte 2"},
        {"[mqtt]\nclient_id = a\x7f\n" + kBus, 2, "client_id", "control character (U+007F)"},
        {"[mqtt]\nprefix = a\xC2\x85"
         "b\n" +
             kBus,
         2, "prefix", "control character (U+0085)"},
        {"[mqtt]\nusername = \xC3\x28\n" + kBus, 2, "username", "not valid UTF-8 at byte 1"},
        {"[mqtt]\nusername = ok\xE2\x82\n" + kBus, 2, "username", "not valid UTF-8 at byte 3"},
        {"[mqtt]\ndiscovery_prefix = \xC0\xAF\n" + kBus, 2, "discovery_prefix", "not valid UTF-8"},
        {"[mqtt]\nprefix = \xED\xA0\x80\n" + kBus, 2, "prefix", "not valid UTF-8"},
        {"[mqtt]\nprefix = \xF4\x90\x80\x80\n" + kBus, 2, "prefix", "not valid UTF-8"},
        {"[mqtt]\nclient_id = " + std::string(257, 'x') + "\n" + kBus, 2, "client_id", "longer than 256 bytes (257)"},
        {"[mqtt]\nprefix = " + std::string(1025, 'p') + "\n" + kBus, 2, "prefix", "longer than 1024 bytes"},
        {"[b]\nport = COM1\nstations = 1:" + std::string(65, 'a') + "\n", 3, "stations", "longer than 64 bytes"},
        {"[" + std::string(65, 'b') + "]\n", 1, "", "at most 64"},
        // Quotes: wholly around a value or not at all.
        {"[mqtt]\nclient_id = \"cabinet\n" + kBus, 2, "client_id", "a quote at one end only"},
        {"[mqtt]\nclient_id = cabinet\"\n" + kBus, 2, "client_id", "a quote at one end only"},
        {"[mqtt]\nclient_id = \"\n" + kBus, 2, "client_id", "a quote at one end only"},
        {"[mqtt]\nclient_id = \"a\" \"b\"\n" + kBus, 2, "client_id", "a quote inside"},
        {kBus + "publish = \"on_change\n", 4, "publish", "a quote at one end only"},
        // TLS: a certificate with its key, and each only with ca_file.
        {"[mqtt]\nca_file = /ca\ncert_file = /c\n" + kBus, 3, "cert_file", "needs its key"},
        {"[mqtt]\nca_file = /ca\nkey_file = /k\n" + kBus, 3, "key_file", "needs its certificate"},
        {"[mqtt]\ncert_file = /c\nkey_file = /k\n" + kBus, 2, "cert_file", "TLS only"},
        {"[mqtt]\ntls_insecure = true\n" + kBus, 2, "tls_insecure", "TLS only"},
        {"[mqtt]\nca_file = /ca\ntls_insecure = maybe\n" + kBus, 3, "tls_insecure", "true or false"},
        // A bus.
        {"[b]\nstations = 1:a\n", 1, "port", "needs port"},
        {"[b]\nport = COM1\n", 1, "stations", "needs stations"},
        {"[b]\nport = tcp://plc\n", 2, "port", "tcp://HOST:PORT"},
        {"[b]\nport = tcp://plc:0\n", 2, "port", "tcp://HOST:PORT"},
        {"[b]\nport = COM0\n", 2, "port", "COM1 to COM100"},
        {"[b]\nport = COM101\n", 2, "port", "COM1 to COM100"},
        {"[b]\nport = COM1;x\n", 2, "port", "COM1 to COM100"},
        {"[b]\nport = ttyUSB0\n", 2, "port", "device path"},
        {kBus + "baud = 43000\n", 4, "baud",
         "43000 is not a rate this tool can open; use one of 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"},
        {kBus + "baud = 56000\n", 4, "baud", "not a rate"},
        {kBus + "baud = 9601\n", 4, "baud", "not a rate"},
        {kBus + "parity = mark\n", 4, "parity", "none, odd, even"},
        {kBus + "stop = 1.5\n", 4, "stop", "1, 2"},
        {kBus + "interval = 1,5\n", 4, "interval", "0 to 86400"},
        {kBus + "interval = -1\n", 4, "interval", "0 to 86400"},
        {kBus + "interval = .5\n", 4, "interval", "0 to 86400"},
        {kBus + "interval = 1.\n", 4, "interval", "0 to 86400"},
        {kBus + "interval = 1e3\n", 4, "interval", "0 to 86400"},
        {kBus + "interval = 86400.001\n", 4, "interval", "0 to 86400"},
        {kBus + "timeout = 9\n", 4, "timeout", "10 to 10000"},
        {kBus + "timeout = 10001\n", 4, "timeout", "10 to 10000"},
        {kBus + "model = X\n", 4, "model", "R, P or K"},
        {"[b]\nport = COM1\nstations =\n", 3, "stations", "at least one"},
        {"[b]\nport = COM1\nstations = 0:a\n", 3, "stations", "1 to 247"},
        {"[b]\nport = COM1\nstations = 248:a\n", 3, "stations", "1 to 247"},
        {"[b]\nport = COM1\nstations = x:a\n", 3, "stations", "1 to 247"},
        {"[b]\nport = COM1\nstations = 1:a 1:b\n", 3, "stations", "address 1 is already"},
        {"[b]\nport = COM1\nstations = 1:a 2:A\n", 3, "stations", "A is already the name of a station of [b]"},
        {"[b]\nport = COM1\nstations = 1:a.b\n", 3, "stations", "letters, digits"},
        {"[b]\nport = COM1\nstations = 1:\n", 3, "stations", "letters, digits"},
        {"[b]\nport = COM1\nstations = 1:Gateway\n", 3, "stations", "kept"},
        {"[b]\nport = COM1\nstations = 1:a:Z\n", 3, "stations", "Z is not a model"},
        {"[b]\nport = COM1\nstations = 1:a:R:x\n", 3, "stations", "ADDRESS:NAME"},
        {"[b]\nport = COM1\nstations = 1\n", 3, "stations", "ADDRESS:NAME"},
        {kBus + "[c]\nport = COM2\nstations = 2:A\n", 6, "stations", "A is already the name of a station of [b]"},
        {kBus + "[c]\nstations = 2:c\nport = COM1\n", 6, "port", "COM1 is already the port of [b]"},
        {kBus + "writable = offsets offset\n", 4, "writable", "offset is not a setting"},
        {kBus + "publish = always\n", 4, "publish", "every_poll, on_change"},
        {kBus + "deadband = 0,5\n", 4, "deadband", "0 to 100"},
        {kBus + "deadband = -1\n", 4, "deadband", "0 to 100"},
        {kBus + "deadband = 100.001\n", 4, "deadband", "0 to 100"},
        {kBus + "heartbeat = 0\n", 4, "heartbeat", "1 to 86400"},
        {kBus + "heartbeat = 1.5\n", 4, "heartbeat", "1 to 86400"},
    };
    for (const auto& c : cases) {
        // A new error for each row, so that a field the parser failed to set cannot pass with what
        // the row before left in it.
        ConfigError error;
        EXPECT_FALSE(Parse(c.text, error)) << c.text;
        // The file is named in every error, also in those that have neither line nor key.
        EXPECT_EQ(error.file, "gw.conf");
        EXPECT_EQ(error.line, c.line) << c.text << "\n" << error.Text();
        EXPECT_EQ(error.key, c.key) << c.text << "\n" << error.Text();
        // Only a fragment is looked for, so the wording around it may change. The line and the key
        // above must match exactly.
        EXPECT_NE(error.message.find(c.fragment), std::string::npos) << c.text << "\n" << error.Text();
    }
}

// A value wholly in double quotes is taken without them, spaces and all; a
// quote anywhere else is the value's own. Any UTF-8 the broker takes is kept.
TEST(ParseConfig, QuotedValuesAndUtf8Strings) {
    // The quotes come off before a value is read as its type: "yes" still becomes true, and the
    // quoted station list is still split at its space into two stations.
    ConfigError error;
    const auto config = Parse(
        "[mqtt]\nclient_id = \" cabinet 3 \"\nusername = o\"brien\nprefix = \"K\xC3\xBChlhaus/\xE5\x86\xB7\"\n"
        "ca_file = /ca\ntls_insecure = \"yes\"\n[b]\nport = \"COM1\"\nstations = \"1:a 2:b\"\n",
        error);
    ASSERT_TRUE(config) << error.Text();
    // The spaces inside the quotes survive, where an unquoted value would lose those at its ends.
    EXPECT_EQ(config->mqtt.clientId, " cabinet 3 ");
    // One quote in the middle is kept. The table above refuses one that stands at a single end, as
    // it looks like a pair left unfinished.
    EXPECT_EQ(config->mqtt.username, "o\"brien");
    EXPECT_EQ(config->mqtt.prefix, "K\xC3\xBChlhaus/\xE5\x86\xB7");
    EXPECT_TRUE(config->mqtt.tlsInsecure);
    ASSERT_EQ(config->buses.size(), 1u);
    EXPECT_EQ(config->buses[0].port, "COM1");
    EXPECT_EQ(config->buses[0].stations.size(), 2u);
    // The default id keeps to what every broker's ACL file can hold.
    const auto odd = ParseConfig(kBus, "/etc/trm4820/k\xC3\xBChl haus.conf", "host1", error);
    ASSERT_TRUE(odd) << error.Text();
    // The folder and the extension are dropped, and each byte that does not fit becomes an
    // underscore. The umlaut is two bytes and gives two of them, the space one, hence k__hl_haus.
    EXPECT_EQ(odd->mqtt.clientId, "trm4820-gateway-host1-k__hl_haus");
}

// Every name the broker gets goes through one rule, at the line and key
// that gave it; names in any script are kept as written.
TEST(ParseConfig, NamesTheBrokerWouldRefuseOrAReaderMisreadAreRefused) {
    // These rows have the same form as the table of first errors, so a bad name is held to the
    // same exactness: its line and key must match, and its message must hold the fragment.
    for (const auto& c : mqttnamecases::BadNames()) {
        ConfigError error;
        EXPECT_FALSE(Parse(c.text, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text << "\n" << error.Text();
        EXPECT_EQ(error.key, c.key) << c.text << "\n" << error.Text();
        EXPECT_NE(error.message.find(c.fragment), std::string::npos) << c.text << "\n" << error.Text();
    }
    ConfigError error;
    const auto good = Parse(mqttnamecases::kGoodNames, error);
    ASSERT_TRUE(good) << error.Text();
    // The names are compared byte for byte, so any change to them on the way, even to another
    // spelling of the same character, would show. The sequences here are two, three and four bytes
    // long.
    EXPECT_EQ(good->mqtt.prefix, "\xE5\xB7\xA5\xE5\x8E\x82/\xD0\xB7\xD0\xB0\xD0\xB2\xD0\xBE\xD0\xB4/\xF0\x9F\x94\xA5");
    EXPECT_EQ(good->mqtt.discoveryPrefix, "ha/\xE5\xB7\xA5\xE5\x8E\x82");
    EXPECT_EQ(good->mqtt.clientId, "\xD1\x88\xD0\xBA\xD0\xB0\xD1\x84-3");
    EXPECT_EQ(good->mqtt.username, "\xE6\x93\x8D\xE4\xBD\x9C\xE5\x91\x98");
}

// RS-485 direction control: off unless asked, each mode by its word, the
// delays in whole milliseconds up to a second.
TEST(ParseConfig, DirectionControlKeys) {
    // Each row is appended to kBus. The last one gives a delay before the mode it belongs to, so
    // neither key may depend on the other having been read first, and it takes both ends of the
    // range, 0 and 1000.
    const struct {
        const char* text;
        direction::Mode mode;
        int before, after;
    } good[] = {
        {"", direction::Mode::Off, 0, 0},
        {"rs485 = off\n", direction::Mode::Off, 0, 0},
        {"rs485 = kernel\n", direction::Mode::Kernel, 0, 0},
        {"rs485 = RTS\nrts_delay_before = 2\n", direction::Mode::Rts, 2, 0},
        {"rts_delay_after = 1000\nrs485 = rts_inverted\nrts_delay_before = 0\n", direction::Mode::RtsInverted, 0, 1000},
    };
    for (const auto& c : good) {
        ConfigError error;
        const auto config = Parse(kBus + c.text, error);
        ASSERT_TRUE(config) << c.text << ": " << error.Text();
        // Without any of the keys this is still filled in, with the mode Off and both delays 0, as
        // the first row checks.
        const direction::Control& d = config->buses[0].direction;
        EXPECT_EQ(d.mode, c.mode) << c.text;
        EXPECT_EQ(d.delayBeforeMs, c.before) << c.text;
        EXPECT_EQ(d.delayAfterMs, c.after) << c.text;
    }
    const struct {
        const char* text;
        int line;
        const char* key;
        const char* fragment;
    } bad[] = {
        {"rs485 = on\n", 4, "rs485", "on is not one of off, kernel, rts, rts_inverted"},
        {"rs485 = rts-inverted\n", 4, "rs485", "not one of"},
        {"rs485 = rts\nrts_delay_before = -1\n", 5, "rts_delay_before", "0 to 1000"},
        {"rts_delay_after = 1001\n", 4, "rts_delay_after", "0 to 1000"},
        {"rts_delay_after = 1.5\n", 4, "rts_delay_after", "0 to 1000"},
    };
    for (const auto& c : bad) {
        ConfigError error;
        EXPECT_FALSE(Parse(kBus + c.text, error)) << c.text;
        EXPECT_EQ(error.file, "gw.conf");
        EXPECT_EQ(error.line, c.line) << c.text << "\n" << error.Text();
        EXPECT_EQ(error.key, c.key) << c.text << "\n" << error.Text();
        EXPECT_NE(error.message.find(c.fragment), std::string::npos) << c.text << "\n" << error.Text();
    }
}

// The line --check-config and the log sum a file up with: the broker as it
// will be reached, said to be the default when the file has no [mqtt], and
// the HTTP listener or that there is none.
TEST(Summary, NamesTheBrokerAsItWillBeReachedAndTheHttpListener) {
    // One error serves the whole test, as it is only read for the message when a text that should
    // parse does not.
    ConfigError error;
    const auto plain = Parse(kBus, error);
    ASSERT_TRUE(plain) << error.Text();
    // The whole line is compared this once, which fixes the order of its parts and the singular "1
    // bus, 1 station". The table below looks only for the pieces that each setting changes.
    EXPECT_EQ(Summary(*plain),
              "1 bus, 1 station; broker 127.0.0.1:1883 without TLS (the default: the file has no [mqtt]) as "
              "trm4820-gateway-host1-gw, topics under trm4820/; writes off; HTTP off");

    // It is ca_file that turns TLS on, not the port: the rows built on this text say "over TLS",
    // and the other rows, which have no ca_file, say "without TLS".
    const std::string tls = "[mqtt]\nhost = broker.plant\nport = 8883\nca_file = /etc/ca.pem\n";
    const struct {
        std::string text;
        std::vector<std::string> said;
        std::string unsaid;  // "": nothing in particular
    } cases[] = {
        {"[mqtt]\n" + kBus, {"; broker 127.0.0.1:1883 without TLS as trm4820-gateway-host1-gw,"}, "the default"},
        {"[mqtt]\nport = 1884\nclient_id = cab3\nprefix = plant/a\n" + kBus,
         {"; broker 127.0.0.1:1884 without TLS as cab3, topics under plant/a/;"},
         "the default"},
        {tls + kBus, {"; broker broker.plant:8883 over TLS as "}, "client certificate"},
        {tls + "cert_file = /etc/gw.pem\nkey_file = /etc/gw.key\ntls_insecure = true\n" + kBus,
         {"; broker broker.plant:8883 over TLS with a client certificate, the host name not checked as "},
         ""},
        {"[mqtt]\nhost = fd00::1\n" + kBus, {"; broker [fd00::1]:1883 without TLS as "}, ""},
        {kBus + "[http]\n", {"; HTTP on 127.0.0.1:9480"}, "HTTP off"},
        {kBus + "[http]\nlisten = [::]:0\n", {"; HTTP on [::]:0"}, "HTTP off"},
        {kBus + "[modbus_tcp]\nlisten = [::]:1502\n", {"; Modbus TCP on [::]:1502 for 127.0.0.0/8 ", "; HTTP off"}, ""},
        {"[mqtt]\nallow_writes = true\n" + kBus + "[c]\nport = COM2\nstations = 2:c 3:d\n",
         {"2 buses, 3 stations; ", "; writes allowed"},
         "writes off"},
    };
    for (const auto& c : cases) {
        const auto config = Parse(c.text, error);
        ASSERT_TRUE(config) << c.text << ": " << error.Text();
        const std::string summary = Summary(*config);
        for (const std::string& part : c.said)
            EXPECT_NE(summary.find(part), std::string::npos) << c.text << "\n" << summary;
        // An empty text is found at position 0 of any string, so a row that rules nothing out
        // would fail the check if it were not skipped.
        if (!c.unsaid.empty()) {
            EXPECT_EQ(summary.find(c.unsaid), std::string::npos) << c.text << "\n" << summary;
        }
    }
}

}  // namespace
