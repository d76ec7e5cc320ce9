// The gateway's configuration file: INI text with an [mqtt] section for the
// broker, an optional [modbus_tcp] section for the Modbus TCP server and one
// section per bus, every other section's name being the bus's name. Reading it opens nothing; an error names the file,
// the line and the key, so a plant engineer finds the fault without guessing.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/boundedfile.h"
#include "gateway/allowlist.h"
#include "serial/direction.h"

namespace gateway {

struct MqttConfig {
    std::string host = "127.0.0.1";
    int port = 1883;
    std::string clientId;  // "trm4820-gateway-HOSTNAME-CONFIGNAME" when not given
    std::string username;  // empty: no login
    std::string passwordFile;
    std::string password;  // read from passwordFile by LoadConfig; never printed
    std::string caFile;    // empty: no TLS
    // A client certificate and its key, both or neither; TLS only.
    std::string certFile;
    std::string keyFile;
    // Whether the broker's certificate may name another host than the one
    // connected to: off unless the file says so.
    bool tlsInsecure = false;
    // A digest of what the CA, certificate and key files held when read: a
    // certificate renewed under the same name is a changed [mqtt] to a
    // reload, which then connects with it.
    size_t tlsFilesDigest = 0;
    std::string prefix = "trm4820";
    bool discovery = true;
    std::string discoveryPrefix = "homeassistant";
    bool allowWrites = false;
    int statsIntervalS = 60;
};

struct StationConfig {
    int address = 1;   // 1..247
    std::string name;  // a topic level: unique across the file
    int modelRow = 0;  // catalogue row: 0 R, 1 P, 2 K
};

struct BusConfig {
    std::string name;  // the section's name
    int line = 0;      // where its section begins, for messages
    int portLine = 0;  // where its port key is, for messages
    std::string port;  // COMn, a device path or tcp://HOST:PORT, as written
    long baud = 9600;
    int parityIndex = 0;  // 0 none, 1 odd, 2 even
    int stopIndex = 0;    // 0 one stop bit, 1 two
    int intervalMs = 1000;
    int timeoutMs = 300;
    std::vector<StationConfig> stations;
    // Setting keys as commissioning names them ("offset_ch3", "backlight",
    // "baud_rate"...), the groups "offsets" and "enables" spelled out. Kept
    // whatever [mqtt] allow_writes says: that one switch turns every write
    // off without editing each bus.
    std::set<std::string> writable;
    // When a station's state is published: at every poll, or only when a
    // channel moved by more than the deadband (thousandths of a degree), a
    // channel's reading came or went, or heartbeatS passed since the last.
    bool publishOnChange = false;
    int deadbandMilli = 0;
    int heartbeatS = 60;
    // A Modbus TCP client reaches station S of this bus as unit S + this.
    int unitOffset = 0;
    // Who switches the bus's RS-485 transceiver (rs485, rts_delay_before,
    // rts_delay_after).
    direction::Control direction;
};

// What each of the gateway's servers says of where it listens and whom it
// holds: the keys listen, allow, max_clients and idle_timeout_s.
struct ServerConfig {
    // An address, never a name. "0.0.0.0": every IPv4 address; "::": every
    // address, IPv4 and IPv6.
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port, said in the log
    // Without allow, loopback only, whatever listen says: a server opened
    // to another address still takes no one until the file names them.
    AllowList allow = AllowList::Loopback();
    int maxClients = 0;
    int idleTimeoutS = 0;  // a client that asks nothing for this long is closed
};

// The Modbus TCP server: present when the file has a [modbus_tcp] section.
// A SCADA polls every second or so: one silent for a minute only holds a
// place.
struct ModbusTcpConfig : ServerConfig {
    ModbusTcpConfig() : ServerConfig{"127.0.0.1", 502, AllowList::Loopback(), 8, 60} {}
    // A client's writes (06, 16): refused (false), taken as a broker's set
    // would be, against the bus's writable keys (true), or passed on to the
    // module as they come (raw).
    enum class Writes { Off, Checked, Raw };
    Writes writes = Writes::Off;
    int cacheMs = 0;  // above 0: a read of the temperatures may take a poll this young
};

// The metrics and status page over HTTP: present when the file has an
// [http] section. Idle longer than Prometheus's 15 s between scrapes, so
// its kept-alive connection lasts.
struct HttpConfig : ServerConfig {
    HttpConfig() : ServerConfig{"127.0.0.1", 9480, AllowList::Loopback(), 64, 30} {}
};

struct Config {
    MqttConfig mqtt;
    // Whether the file has an [mqtt] section: without one the broker is
    // MqttConfig's default, which --check-config says.
    bool mqttSection = false;
    std::vector<BusConfig> buses;
    std::optional<ModbusTcpConfig> modbusTcp;
    std::optional<HttpConfig> http;
};

// Sections compared by what they say, for a reload to tell what changed. A
// bus's lines in the file are left out: a section that only moved is the
// same.
bool operator==(const MqttConfig& a, const MqttConfig& b);
bool operator==(const StationConfig& a, const StationConfig& b);
bool operator==(const BusConfig& a, const BusConfig& b);
bool operator==(const ServerConfig& a, const ServerConfig& b);
bool operator==(const ModbusTcpConfig& a, const ModbusTcpConfig& b);
bool operator==(const HttpConfig& a, const HttpConfig& b);
inline bool operator!=(const MqttConfig& a, const MqttConfig& b) { return !(a == b); }
inline bool operator!=(const BusConfig& a, const BusConfig& b) { return !(a == b); }
inline bool operator!=(const ModbusTcpConfig& a, const ModbusTcpConfig& b) { return !(a == b); }

struct ConfigError {
    std::string file;
    int line = 0;  // 0: the file as a whole
    std::string key;
    std::string message;

    // "FILE:LINE: KEY: message", leaving out what is not known.
    std::string Text() const;
};

// The configuration text holds; nothing, with the first error, when it is
// not one the gateway can run. file names the text in errors; hostName
// completes the default client id.
std::optional<Config> ParseConfig(const std::string& text, const std::string& file, const std::string& hostName,
                                  ConfigError& error);

// Far more than any plant's configuration, and than any CA bundle.
// MQTT allows a client id of 65535 bytes, but a broker's log, its
// dashboards and its ACL files show it on one line, and some brokers cap it
// far lower: longer than this is a mistake in the file, not a name. A
// default one made of a long host and file name is cut to it.
constexpr size_t kClientIdLimitBytes = 256;
// Section and station names become topic levels, Home Assistant ids and
// statistics keys: a name longer than this is a mistake, not a name.
constexpr size_t kNameLimit = 64;
constexpr size_t kConfigLimitBytes = 1024 * 1024;
constexpr size_t kCaFileLimitBytes = 4 * 1024 * 1024;
// A certificate chain is as large as a CA bundle at most; a key is a few KiB.
constexpr size_t kCertFileLimitBytes = kCaFileLimitBytes;
constexpr size_t kKeyFileLimitBytes = 64 * 1024;

// Reads and parses the file, then reads the password file and checks that
// the CA, certificate and key files can be read (the key, like the password,
// only by its owner), and that no two buses are one device
// (DevicesDistinct), each error at the line of its key. An unreadable
// file is an error of line 0. Each must be a regular file within its limit:
// a device, a named pipe or a file past the limit is refused by name.
std::optional<Config> LoadConfig(const std::string& path, ConfigError& error);
// The same for a file already read (see gateway/configread.h), errors
// naming file.path.
std::optional<Config> LoadConfig(const BoundedRead& file, ConfigError& error);

// Whether every bus has a device of its own: two ports that stand for one
// device here and now (a COMn and the path it maps to, a link and the
// device it leads to, two spellings of one serial server's address) are
// refused at the second's port line, naming the first's. A device not
// there now is compared by its name as the bus would open it.
bool DevicesDistinct(const Config& config, ConfigError& error);

// Why a file read with ReadBoundedFile may be read or written by others than
// its owner, for a secret; "" when it may not.
std::string OthersMayRead(const std::string& path, unsigned mode);

// The password of a password file: its first line. Refused (nothing, with
// the reason in why) when the file cannot be read or when anyone but its
// owner may read or write it.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& why);

}  // namespace gateway
