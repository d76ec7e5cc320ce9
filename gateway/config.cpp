/*
 * Turns the text of a configuration file into a Config, or into the first error with its file,
 * line and key. Parse cuts the text into lines and feeds them to a Parser, which applies each key
 * through its section's table and checks a section as a whole when the next header or the end of
 * the file closes it. What spans sections is checked as buses are added or at the very end.
 * LoadConfig then reads the password and TLS files the keys name, and uses the line numbers the
 * parser kept to point its errors at those keys.
 */
#include "gateway/config.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <utility>

#include "base/boundedfile.h"
#include "gateway/brokertls.h"
#include "gateway/configkeys.h"
#include "gateway/configtext.h"

namespace gateway {
namespace {

using namespace configtext;
using namespace configkeys;

constexpr const char* kModbusTcp = "modbus_tcp";
constexpr const char* kHttp = "http";
// The highest unit a station's address plus its bus's unit_offset may give, as Modbus addresses
// end there: 247 passes, 248 is refused.
constexpr int kLastUnit = 247;

// Where LoadConfig's own errors point.
struct KeyLines {
    // 0 stands for a key that was not given. CloseMqtt fills these in as [mqtt] ends, because the
    // parser's own record of lines is cleared for the next section.
    int passwordFile = 0;
    int caFile = 0;
    int certFile = 0;
    int keyFile = 0;
};

// "trm4820-gateway-HOST-NAME", NAME the file's base name without ".conf":
// two gateways on one host, each with its own file, differ without a
// client_id, so neither pushes the other off the broker. Bytes a broker's
// ACL file or log would trip on become '_'.
std::string DefaultClientId(const std::string& hostName, const std::string& file) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is the
    // name. On host "pi 4", "/etc/gw/plant.conf" ends as "trm4820-gateway-pi_4-plant".
    std::string name = file.substr(file.find_last_of('/') + 1);
    const std::string suffix = ".conf";
    // Longer than the suffix, not equal to it: a file named just ".conf" keeps its name instead of
    // losing all of it.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    std::string id = "trm4820-gateway-" + hostName + (name.empty() ? "" : "-" + name);
    for (char& c : id) {
        if (!AllOf(std::string(1, c), "_-."))
            c = '_';
    }
    return id.substr(0, kClientIdLimitBytes);
}

// Reads line by line and checks each key as it comes and each section as it
// ends, so the error reported is the first one a reader meets.
class Parser {
public:
    Parser(const std::string& file, const std::string& hostName, ConfigError& error) : error_(error) {
        error_ = ConfigError{file, 0, "", ""};
        config.mqtt.clientId = DefaultClientId(hostName, file);
    }

    bool Take(int number, const std::string& raw) {
        const std::string line = Trim(WithoutComment(raw));
        if (line.empty())
            return true;
        if (line.front() == '[') {
            // Also catches a lone "[", whose last character is its first, so the size less 2 below
            // cannot wrap. "[]" passes and is refused by Header for its empty name.
            if (line.back() != ']')
                return Fail(number, "", "a section header is written [NAME]");
            return Header(number, Trim(line.substr(1, line.size() - 2)));
        }
        const size_t equals = line.find('=');
        // The first '=' divides the line, so a value may hold more of them. With no '=' this takes
        // the whole line, and the next test refuses it.
        const std::string key = Trim(line.substr(0, equals));
        if (equals == std::string::npos || key.empty())
            return Fail(number, "", "wanted KEY = VALUE or a [NAME] section header");
        return Entry(number, key, Trim(line.substr(equals + 1)));
    }

    bool Finish() {
        if (!CloseSection())
            return false;
        if (config.buses.empty())
            return Fail(0, "", "no bus: add a section [NAME] with port and stations for each bus");
        return !config.modbusTcp || UnitsDistinct();
    }

    Config config;
    KeyLines lines;

private:
    bool Fail(int line, const std::string& key, const std::string& message) {
        error_.line = line;
        error_.key = key;
        error_.message = message;
        return false;
    }

    // Closes the section before this one first, so its errors come ahead of those in the new
    // header. A name can open only one section, which lets the closing checks see all its keys
    // together.
    bool Header(int number, const std::string& name) {
        if (!CloseSection())
            return false;
        if (name.empty())
            return Fail(number, "", "a section needs a name: [mqtt] or a bus's [NAME]");
        if (!AllOf(name, "_-."))
            return Fail(number, "", "[" + name + "]: a section's name is made of letters, digits, _, - and . only");
        if (name.size() > kNameLimit)
            return Fail(number, "", "a section's name is at most " + std::to_string(kNameLimit) + " characters");
        const auto seen = sectionLines_.emplace(name, number);
        if (!seen.second)
            return Fail(number, "", "[" + name + "] is already at line " + std::to_string(seen.first->second));
        section_ = name;
        // The header alone turns the service on, even with no key under it. Entry dereferences
        // these optionals and relies on their being filled here.
        if (name == kModbusTcp)
            config.modbusTcp.emplace();
        if (name == kHttp)
            config.http.emplace();
        if (name == "mqtt")
            config.mqttSection = true;
        // Only now may the last section's state go: CloseSection needed its key lines and its
        // draft.
        keyLines_.clear();
        bus_ = BusDraft{};
        bus_.bus.name = name;
        bus_.bus.line = number;
        return true;
    }

    // An empty string means no trouble, from Unquoted as from the functions in the key tables.
    // Those functions store the value themselves; what they return is the message for Fail.
    bool Entry(int number, const std::string& key, const std::string& written) {
        std::string value;
        const std::string unquoting = Unquoted(written, value);
        if (!unquoting.empty())
            return Fail(number, key, unquoting);
        if (section_.empty())
            return Fail(number, key, "comes before any section: put it under [mqtt] or a bus's [NAME]");
        const auto seen = keyLines_.emplace(key, number);
        if (!seen.second)
            return Fail(number, key,
                        "given twice in [" + section_ + "], first at line " + std::to_string(seen.first->second));
        std::string problem;
        if (section_ == kModbusTcp) {
            const TcpKey* apply = Find(TcpKeys(), key);
            if (!apply)
                return Fail(number, key, "unknown key; [modbus_tcp] takes " + KeyNames(TcpKeys()));
            problem = (*apply)(*config.modbusTcp, value);
        } else if (section_ == kHttp) {
            const HttpKey* apply = Find(HttpKeys(), key);
            if (!apply)
                return Fail(number, key, "unknown key; [http] takes " + KeyNames(HttpKeys()));
            problem = (*apply)(*config.http, value);
        } else if (section_ == "mqtt") {
            const MqttKey* apply = Find(MqttKeys(), key);
            if (!apply)
                return Fail(number, key, "unknown key; [mqtt] takes " + KeyNames(MqttKeys()));
            problem = (*apply)(config.mqtt, value);
        } else {
            const BusKey* apply = Find(BusKeys(), key);
            if (!apply)
                return Fail(number, key, "unknown key; [" + section_ + "], a bus, takes " + KeyNames(BusKeys()));
            problem = (*apply)(bus_, value);
        }
        return problem.empty() || Fail(number, key, problem);
    }

    // Lines count from 1, so 0 is free to mean that the current section lacks the key. The closing
    // checks also use it to ask whether a key was given.
    int LineOf(const std::string& key) const {
        const auto found = keyLines_.find(key);
        return found == keyLines_.end() ? 0 : found->second;
    }

    bool CloseSection() {
        if (section_.empty())
            return true;
        if (section_ == kModbusTcp || section_ == kHttp)
            return true;
        return section_ == "mqtt" ? CloseMqtt() : CloseBus();
    }

    bool CloseMqtt() {
        lines.passwordFile = LineOf("password_file");
        lines.caFile = LineOf("ca_file");
        lines.certFile = LineOf("cert_file");
        lines.keyFile = LineOf("key_file");
        const MqttConfig& m = config.mqtt;
        if (!m.passwordFile.empty() && m.username.empty())
            return Fail(lines.passwordFile, "password_file", "a password needs a username: add username = NAME");
        if (m.certFile.empty() != m.keyFile.empty()) {
            const bool cert = !m.certFile.empty();
            return Fail(cert ? lines.certFile : lines.keyFile, cert ? "cert_file" : "key_file",
                        cert ? "a client certificate needs its key: add key_file = PATH"
                             : "a key needs its certificate: add cert_file = PATH");
        }
        // key_file needs no place in the list, as the test above has made sure that certificate
        // and key come together. tls_insecure is refused without ca_file for being there, whatever
        // its value.
        for (const char* key : {"cert_file", "tls_insecure"}) {
            if (m.caFile.empty() && LineOf(key))
                return Fail(LineOf(key), key, "applies to TLS only, which ca_file = PATH turns on");
        }
        return true;
    }

    bool CloseBus() {
        BusConfig& bus = bus_.bus;
        bus.portLine = LineOf("port");
        const std::string where = "[" + bus.name + "]";
        if (bus.port.empty())
            return Fail(bus.line, "port", where + " needs port = COMn, a device path or tcp://HOST:PORT");
        if (bus.stations.empty())
            return Fail(bus.line, "stations", where + " needs stations = ADDRESS:NAME[:MODEL] ...");
        // Compares the ports as written, so only equal spellings meet here; LoadConfig passes the
        // whole configuration to DevicesDistinct later.
        for (const auto& other : config.buses) {
            if (other.port == bus.port)
                return Fail(LineOf("port"), "port", bus.port + " is already the port of [" + other.name + "]");
        }
        for (size_t i = 0; i < bus.stations.size(); ++i) {
            StationConfig& s = bus.stations[i];
            // A negative own model means the station named none and takes the bus's. Settled here,
            // at the section's end, so that the bus's model may be given after its stations.
            s.modelRow = bus_.ownModels[i] >= 0 ? bus_.ownModels[i] : bus_.modelRow;
            // Names become topic levels and Home Assistant ids, which do not
            // tell case apart everywhere.
            const auto taken = stationBuses_.emplace(Lower(s.name), bus.name);
            if (!taken.second)
                return Fail(LineOf("stations"), "stations",
                            s.name + " is already the name of a station of [" + taken.first->second +
                                "]; names must differ across the file, in any case");
        }
        // The unit_offset line when there is one: the offset is what moved
        // the units; else the stations.
        const int unitLine = LineOf("unit_offset") ? LineOf("unit_offset") : LineOf("stations");
        const char* unitKey = LineOf("unit_offset") ? "unit_offset" : "stations";
        // With unit_offset 50, station 197 becomes unit 247 and passes, while station 200 would be
        // 250 and is refused. This holds for a file without [modbus_tcp] too.
        for (const StationConfig& s : bus.stations) {
            if (s.address + bus.unitOffset > kLastUnit)
                return Fail(unitLine, unitKey,
                            "station " + std::to_string(s.address) + " would be Modbus TCP unit " +
                                std::to_string(s.address + bus.unitOffset) + "; units go up to " +
                                std::to_string(kLastUnit));
        }
        // Pushed together with the bus, so that both lists share an index, which UnitsDistinct
        // uses to find the line to blame.
        unitLines_.push_back({unitLine, unitKey});
        config.buses.push_back(std::move(bus));
        return true;
    }

    // A Modbus TCP unit names one station of one bus, checked once the
    // whole file is read since [modbus_tcp] may come after the buses.
    bool UnitsDistinct() {
        // Station 5 of a bus with offset 0 and station 1 of one with offset 4 are both unit 5. The
        // error points at the later bus and names the earlier owner.
        std::map<int, std::string> owners;  // unit -> "[bus] station N"
        for (size_t b = 0; b < config.buses.size(); ++b) {
            const BusConfig& bus = config.buses[b];
            for (const StationConfig& s : bus.stations) {
                const int unit = s.address + bus.unitOffset;
                const std::string owner = "station " + std::to_string(s.address) + " of [" + bus.name + "]";
                const auto taken = owners.emplace(unit, owner);
                if (!taken.second)
                    return Fail(unitLines_[b].first, unitLines_[b].second,
                                owner + " would be Modbus TCP unit " + std::to_string(unit) + ", already " +
                                    taken.first->second + "; give one bus another unit_offset");
            }
        }
        return true;
    }

    ConfigError& error_;
    std::string section_;  // empty before the first header
    std::map<std::string, int> sectionLines_;
    std::map<std::string, int> keyLines_;              // of the current section
    std::map<std::string, std::string> stationBuses_;  // lower-case name -> bus
    // Per bus: the line and key that set its units.
    std::vector<std::pair<int, const char*>> unitLines_;
    BusDraft bus_;
};

std::optional<Config> Parse(const std::string& text, const std::string& file, const std::string& hostName,
                            ConfigError& error, KeyLines& lines) {
    Parser parser(file, hostName, error);
    // A byte order mark, as some Windows editors write one.
    size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (int number = 1; at <= text.size(); ++number) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (!parser.Take(number, text.substr(at, end - at)))
            return std::nullopt;
        at = end + 1;
    }
    if (!parser.Finish())
        return std::nullopt;
    lines = parser.lines;
    // The move is spelled out because a return does not move a member of a local object by itself.
    return std::move(parser.config);
}

// Why a file a key names cannot serve, with its name.
std::string FileTrouble(const BoundedRead& file) {
    if (file.problem == FileProblem::NotRegular)
        return file.path + " is not a file: " + file.Reason();
    return "cannot read " + file.path + ": " + file.Reason();
}

std::string HostName() {
    // Zeroed and offered one byte short, so the name is terminated even if gethostname cuts it
    // without a final zero.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "unknown";
    return name;
}

std::optional<Config> FailAt(ConfigError& error, int line, const std::string& key, const std::string& message) {
    error.line = line;
    error.key = key;
    error.message = message;
    return std::nullopt;
}

}  // namespace

std::string ConfigError::Text() const {
    std::string out = file;
    if (line > 0)
        out += ":" + std::to_string(line);
    if (!out.empty())
        out += ": ";
    if (!key.empty())
        out += key + ": ";
    return out + message;
}

std::optional<Config> ParseConfig(const std::string& text, const std::string& file, const std::string& hostName,
                                  ConfigError& error) {
    KeyLines lines;
    return Parse(text, file, hostName, error, lines);
}

std::optional<Config> LoadConfig(const std::string& path, ConfigError& error) {
    return LoadConfig(ReadBoundedFile(path, kConfigLimitBytes), error);
}

// Takes a file already read, so the caller may have got the text by itself. The files the keys
// name are read only once the whole text has parsed, and the first trouble ends the load.
std::optional<Config> LoadConfig(const BoundedRead& file, ConfigError& error) {
    const std::string& path = file.path;
    error = ConfigError{path, 0, "", ""};
    if (!file.Ok())
        return FailAt(error, 0, "", "cannot be read: " + file.Reason());
    KeyLines lines;
    auto config = Parse(file.text, path, HostName(), error, lines);
    if (!config)
        return std::nullopt;
    std::string why;
    if (!config->mqtt.passwordFile.empty()) {
        const auto password = ReadPasswordFile(config->mqtt.passwordFile, why);
        if (!password)
            return FailAt(error, lines.passwordFile, "password_file", why);
        config->mqtt.password = *password;
    }
    // Gathers the text of the TLS files for the digest below. The CA's text is also kept apart, as
    // its kind is checked only after the certificate and key.
    std::string tlsFiles;
    std::string caText;
    if (!config->mqtt.caFile.empty()) {
        const BoundedRead ca = ReadBoundedFile(config->mqtt.caFile, kCaFileLimitBytes);
        if (!ca.Ok())
            return FailAt(error, lines.caFile, "ca_file", FileTrouble(ca));
        caText = ca.text;
        tlsFiles += ca.text;
    }
    // Testing certFile is enough: CloseMqtt refuses a certificate without a key and the reverse.
    if (!config->mqtt.certFile.empty()) {
        const BoundedRead cert = ReadBoundedFile(config->mqtt.certFile, kCertFileLimitBytes);
        if (!cert.Ok())
            return FailAt(error, lines.certFile, "cert_file", FileTrouble(cert));
        const BoundedRead key = ReadBoundedFile(config->mqtt.keyFile, kKeyFileLimitBytes);
        if (!key.Ok())
            return FailAt(error, lines.keyFile, "key_file", FileTrouble(key));
        // Only the key must be private to its owner; a certificate is public, so its mode is not
        // looked at.
        const std::string exposed = OthersMayRead(key.path, key.mode);
        if (!exposed.empty())
            return FailAt(error, lines.keyFile, "key_file", exposed);
        // Each in the other's place is a common slip, which OpenSSL tells only as "PEM lib".
        const std::string certKind = PemKindTrouble(cert.text, cert.path, PemWanted::Certificate);
        if (!certKind.empty())
            return FailAt(error, lines.certFile, "cert_file", certKind);
        const std::string keyKind = PemKindTrouble(key.text, key.path, PemWanted::PrivateKey);
        if (!keyKind.empty())
            return FailAt(error, lines.keyFile, "key_file", keyKind);
        tlsFiles += cert.text + key.text;
    }
    if (!config->mqtt.caFile.empty()) {
        const std::string caKind = PemKindTrouble(caText, config->mqtt.caFile, PemWanted::Certificate);
        if (!caKind.empty())
            return FailAt(error, lines.caFile, "ca_file", caKind);
    }
    // Lets a change inside the files show even when their paths stay the same. std::hash promises
    // equal results only within one run of the program, so the digest must not be stored and
    // compared after a restart.
    config->mqtt.tlsFilesDigest = std::hash<std::string>{}(tlsFiles);
    if (!DevicesDistinct(*config, error))
        return std::nullopt;
    return config;
}

std::string OthersMayRead(const std::string& path, unsigned mode) {
    // Read and write bits of group and others; execute bits do not count. 0640 leaves 0040 and is
    // refused, 0600 and 0711 leave 0 and pass with an empty answer.
    if ((mode & 0066) == 0)
        return {};
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return path + " may be read or written by others than its owner (mode " + text + "); chmod 600 it";
}

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& why) {
    // A password is one line; more than this is no password file.
    constexpr size_t kLimit = 64 * 1024;
    const BoundedRead file = ReadBoundedFile(path, kLimit);
    if (!file.Ok()) {
        why = FileTrouble(file);
        return std::nullopt;
    }
    why = OthersMayRead(path, file.mode);
    if (!why.empty())
        return std::nullopt;
    // Only the first line counts, or the whole text when it has no newline. One '\r' from a
    // Windows line end is dropped; spaces stay, as they may belong to the password.
    std::string password = file.text.substr(0, file.text.find('\n'));
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty()) {
        why = path + " holds no password";
        return std::nullopt;
    }
    return password;
}

}  // namespace gateway
