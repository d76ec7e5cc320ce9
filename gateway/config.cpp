#include "gateway/config.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "base/boundedfile.h"
#include "commission/settings.h"
#include "module/catalogue.h"
#include "module/lists.h"
#include "serial/global.h"
#include "serial/portmap.h"

namespace gateway {
namespace {

constexpr const char* kSpace = " \t\r\n\f\v";
constexpr const char* kDigits = "0123456789";
// More than this many digits is out of every range here, and still fits a long.
constexpr size_t kMaxDigits = 9;

bool IsSpace(char c) { return std::strchr(kSpace, c) != nullptr && c != '\0'; }
// ASCII only: isalnum would follow the process locale.
bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool AllOf(const std::string& text, const char* extra) {
    for (char c : text) {
        if (!IsAlnum(c) && (c == '\0' || std::strchr(extra, c) == nullptr))
            return false;
    }
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// A comment starts at ';' or '#' at the start of the line or after white
// space, so that a value may hold either inside a word ("pass#1").
std::string WithoutComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if ((line[i] == ';' || line[i] == '#') && (i == 0 || IsSpace(line[i - 1])))
            return line.substr(0, i);
    }
    return line;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(kSpace, at)) != std::string::npos) {
        const size_t end = text.find_first_of(kSpace, at);
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : ", ") + w;
    return out;
}

// What a message shows of a value; an empty one would read as nothing at all.
std::string Shown(const std::string& value) { return value.empty() ? "an empty value" : value; }

// Digits only: no sign, no spaces, nothing after them.
std::optional<long> Whole(const std::string& text) {
    if (text.empty() || text.size() > kMaxDigits || text.find_first_not_of(kDigits) != std::string::npos)
        return std::nullopt;
    return std::stol(text);
}

std::string WholeIn(const std::string& text, long lowest, long highest, int& out) {
    const auto n = Whole(text);
    if (!n || *n < lowest || *n > highest)
        return Shown(text) + " is not a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
    out = static_cast<int>(*n);
    return {};
}

// Seconds written with a point whatever the process locale, as whole
// milliseconds rounded half up. Digits are read one by one so that no
// locale-dependent conversion is involved.
std::optional<long> Milliseconds(const std::string& text) {
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    if (!Whole(whole) || (point != std::string::npos && fraction.empty()) ||
        fraction.find_first_not_of(kDigits) != std::string::npos)
        return std::nullopt;
    long ms = *Whole(whole) * 1000;
    const long weights[] = {100, 10, 1};
    for (size_t i = 0; i < 3 && i < fraction.size(); ++i)
        ms += (fraction[i] - '0') * weights[i];
    if (fraction.size() > 3 && fraction[3] >= '5')
        ++ms;
    return ms;
}

std::string Boolean(const std::string& text, bool& out) {
    const std::string word = Lower(text);
    if (word == "true" || word == "yes" || word == "on" || word == "1")
        out = true;
    else if (word == "false" || word == "no" || word == "off" || word == "0")
        out = false;
    else
        return Shown(text) + " is not true or false (yes/no, on/off, 1/0 also do)";
    return {};
}

std::string NonEmpty(const std::string& text, std::string& out, const char* wanted) {
    if (text.empty())
        return std::string("wanted ") + wanted;
    out = text;
    return {};
}

// Topic levels the gateway puts its own levels under: no wildcards, no
// empty level.
std::string TopicLevels(const std::string& text, std::string& out) {
    if (text.empty() || text.find_first_of(std::string("+#\0", 3)) != std::string::npos || text.front() == '/' ||
        text.back() == '/' || text.find("//") != std::string::npos)
        return Shown(text) +
               " is not a topic: use levels like plant/trm4820, without +, #, empty levels or a leading or trailing /";
    out = text;
    return {};
}

using MqttKey = std::string (*)(MqttConfig&, const std::string&);

const std::vector<std::pair<std::string, MqttKey>>& MqttKeys() {
    static const std::vector<std::pair<std::string, MqttKey>> keys = {
        {"host",
         [](MqttConfig& m, const std::string& v) { return NonEmpty(v, m.host, "the broker's host name or address"); }},
        {"port", [](MqttConfig& m, const std::string& v) { return WholeIn(v, 1, 65535, m.port); }},
        {"client_id", [](MqttConfig& m, const std::string& v) { return NonEmpty(v, m.clientId, "a client id"); }},
        {"username",
         [](MqttConfig& m, const std::string& v) {
             m.username = v;
             return std::string();
         }},
        {"password_file",
         [](MqttConfig& m, const std::string& v) { return NonEmpty(v, m.passwordFile, "a file path"); }},
        {"ca_file", [](MqttConfig& m, const std::string& v) { return NonEmpty(v, m.caFile, "a file path"); }},
        {"prefix", [](MqttConfig& m, const std::string& v) { return TopicLevels(v, m.prefix); }},
        {"discovery", [](MqttConfig& m, const std::string& v) { return Boolean(v, m.discovery); }},
        {"discovery_prefix", [](MqttConfig& m, const std::string& v) { return TopicLevels(v, m.discoveryPrefix); }},
        {"allow_writes", [](MqttConfig& m, const std::string& v) { return Boolean(v, m.allowWrites); }},
        {"stats_interval", [](MqttConfig& m, const std::string& v) { return WholeIn(v, 1, 86400, m.statsIntervalS); }},
    };
    return keys;
}

// A bus as read so far: the section's model applies at its end, to the
// stations that name none, since keys may come in any order.
struct BusDraft {
    BusConfig bus;
    int modelRow = 0;
    std::vector<int> ownModels;  // per station; -1 when it names none
};

std::string BusPort(BusDraft& d, const std::string& v) {
    if (portmap::IsNetworkAddress(v)) {
        if (!portmap::ParseNetworkAddress(v))
            return v + " is not a serial server's address: write tcp://HOST:PORT with PORT 1 to 65535";
    } else if (v.rfind("COM", 0) == 0) {
        const auto n = Whole(v.substr(3));
        if (!n || *n < portmap::kFirstPort || *n > portmap::kLastPort)
            return v + " is not a port number: use COM" + std::to_string(portmap::kFirstPort) + " to COM" +
                   std::to_string(portmap::kLastPort);
    } else if (v.empty() || v.front() != '/') {
        return Shown(v) + " is not a port: use COMn, a device path such as /dev/ttyUSB0 or tcp://HOST:PORT";
    }
    d.bus.port = v;
    return {};
}

std::string BusBaud(BusDraft& d, const std::string& v) {
    std::vector<std::string> usable;
    for (const auto& rate : lists::kBaudRates) {
        if (Global::BaudToCode(std::stoi(rate)) != -1)
            usable.push_back(rate);
    }
    for (const auto& rate : usable) {
        if (v == rate) {
            d.bus.baud = std::stol(rate);
            return {};
        }
    }
    return Shown(v) + " is not a rate this tool can open; use one of " + Join(usable);
}

std::string Choice(const std::string& v, const lists::Rows& words, int& index) {
    for (size_t i = 0; i < words.size(); ++i) {
        if (Lower(v) == Lower(words[i])) {
            index = static_cast<int>(i);
            return {};
        }
    }
    return Shown(v) + " is not one of " + Join(words);
}

std::string BusInterval(BusDraft& d, const std::string& v) {
    const auto ms = Milliseconds(v);
    if (!ms || *ms > 86400L * 1000)
        return Shown(v) + " is not seconds from 0 to 86400 (such as 0.5; 0 polls as fast as the line allows)";
    d.bus.intervalMs = static_cast<int>(*ms);
    return {};
}

std::string Model(const std::string& v, int& row) {
    row = catalogue::ModelRowByName(v);
    return row < 0 ? Shown(v) + " is not a model: use R, P or K" : std::string();
}

std::string Station(const std::string& token, StationConfig& s, int& ownModel) {
    const auto parts = Split(token, ':');
    if (parts.size() < 2 || parts.size() > 3)
        return token + " is not ADDRESS:NAME or ADDRESS:NAME:MODEL";
    const auto address = Whole(parts[0]);
    if (!address || *address < 1 || *address > 247)
        return token + ": the address must be 1 to 247";
    if (parts[1].empty() || !AllOf(parts[1], "_-"))
        return token + ": a name is made of letters, digits, _ and - only";
    if (Lower(parts[1]) == "gateway")
        return token + ": the name gateway is kept for the gateway's own topics";
    ownModel = -1;
    if (parts.size() == 3 && !Model(parts[2], ownModel).empty())
        return token + ": " + Shown(parts[2]) + " is not a model: use R, P or K";
    s.address = static_cast<int>(*address);
    s.name = parts[1];
    return {};
}

std::string BusStations(BusDraft& d, const std::string& v) {
    const auto tokens = Words(v);
    if (tokens.empty())
        return "wanted at least one station: ADDRESS:NAME[:MODEL], such as 1:boiler 2:kiln:K";
    std::set<int> addresses;
    for (const auto& token : tokens) {
        StationConfig s;
        int ownModel = -1;
        const std::string problem = Station(token, s, ownModel);
        if (!problem.empty())
            return problem;
        if (!addresses.insert(s.address).second)
            return token + ": address " + std::to_string(s.address) + " is already a station of this bus";
        d.bus.stations.push_back(s);
        d.ownModels.push_back(ownModel);
    }
    return {};
}

std::string BusWritable(BusDraft& d, const std::string& v) {
    using commission::Kind;
    for (const auto& word : Words(v)) {
        const bool group = word == "offsets" || word == "enables";
        if (!group && commission::IndexOfKey(word) < 0) {
            std::vector<std::string> keys = {"offsets", "enables"};
            for (const auto& s : commission::Settings())
                keys.push_back(s.key);
            return word + " is not a setting: use " + Join(keys);
        }
        for (const auto& s : commission::Settings()) {
            const Kind kind = word == "offsets" ? Kind::Offset : Kind::Enable;
            if (group ? s.kind == kind : s.key == word)
                d.bus.writable.insert(s.key);
        }
    }
    return {};
}

using BusKey = std::string (*)(BusDraft&, const std::string&);

const std::vector<std::pair<std::string, BusKey>>& BusKeys() {
    static const std::vector<std::pair<std::string, BusKey>> keys = {
        {"port", BusPort},
        {"baud", BusBaud},
        {"parity", [](BusDraft& d, const std::string& v) { return Choice(v, lists::kParityWords, d.bus.parityIndex); }},
        {"stop", [](BusDraft& d, const std::string& v) { return Choice(v, lists::kPortStopBits, d.bus.stopIndex); }},
        {"interval", BusInterval},
        {"timeout", [](BusDraft& d, const std::string& v) { return WholeIn(v, 10, 10000, d.bus.timeoutMs); }},
        {"model", [](BusDraft& d, const std::string& v) { return Model(v, d.modelRow); }},
        {"stations", BusStations},
        {"writable", BusWritable},
    };
    return keys;
}

template <typename Fn>
std::string KeyNames(const std::vector<std::pair<std::string, Fn>>& keys) {
    std::vector<std::string> names;
    for (const auto& k : keys)
        names.push_back(k.first);
    return Join(names);
}

template <typename Fn>
const Fn* Find(const std::vector<std::pair<std::string, Fn>>& keys, const std::string& key) {
    for (const auto& k : keys) {
        if (k.first == key)
            return &k.second;
    }
    return nullptr;
}

// Where LoadConfig's own errors point.
struct KeyLines {
    int passwordFile = 0;
    int caFile = 0;
};

// Reads line by line and checks each key as it comes and each section as it
// ends, so the error reported is the first one a reader meets.
class Parser {
public:
    Parser(const std::string& file, const std::string& hostName, ConfigError& error) : error_(error) {
        error_ = ConfigError{file, 0, "", ""};
        config.mqtt.clientId = "trm4820-gateway-" + hostName;
    }

    bool Take(int number, const std::string& raw) {
        const std::string line = Trim(WithoutComment(raw));
        if (line.empty())
            return true;
        if (line.front() == '[') {
            if (line.back() != ']')
                return Fail(number, "", "a section header is written [NAME]");
            return Header(number, Trim(line.substr(1, line.size() - 2)));
        }
        const size_t equals = line.find('=');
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
        return true;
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

    bool Header(int number, const std::string& name) {
        if (!CloseSection())
            return false;
        if (name.empty())
            return Fail(number, "", "a section needs a name: [mqtt] or a bus's [NAME]");
        if (!AllOf(name, "_-."))
            return Fail(number, "", "[" + name + "]: a section's name is made of letters, digits, _, - and . only");
        const auto seen = sectionLines_.emplace(name, number);
        if (!seen.second)
            return Fail(number, "", "[" + name + "] is already at line " + std::to_string(seen.first->second));
        section_ = name;
        keyLines_.clear();
        bus_ = BusDraft{};
        bus_.bus.name = name;
        bus_.bus.line = number;
        return true;
    }

    bool Entry(int number, const std::string& key, const std::string& value) {
        if (section_.empty())
            return Fail(number, key, "comes before any section: put it under [mqtt] or a bus's [NAME]");
        const auto seen = keyLines_.emplace(key, number);
        if (!seen.second)
            return Fail(number, key,
                        "given twice in [" + section_ + "], first at line " + std::to_string(seen.first->second));
        std::string problem;
        if (section_ == "mqtt") {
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

    int LineOf(const std::string& key) const {
        const auto found = keyLines_.find(key);
        return found == keyLines_.end() ? 0 : found->second;
    }

    bool CloseSection() {
        if (section_.empty())
            return true;
        return section_ == "mqtt" ? CloseMqtt() : CloseBus();
    }

    bool CloseMqtt() {
        lines.passwordFile = LineOf("password_file");
        lines.caFile = LineOf("ca_file");
        if (!config.mqtt.passwordFile.empty() && config.mqtt.username.empty())
            return Fail(lines.passwordFile, "password_file", "a password needs a username: add username = NAME");
        return true;
    }

    bool CloseBus() {
        BusConfig& bus = bus_.bus;
        const std::string where = "[" + bus.name + "]";
        if (bus.port.empty())
            return Fail(bus.line, "port", where + " needs port = COMn, a device path or tcp://HOST:PORT");
        if (bus.stations.empty())
            return Fail(bus.line, "stations", where + " needs stations = ADDRESS:NAME[:MODEL] ...");
        for (const auto& other : config.buses) {
            if (other.port == bus.port)
                return Fail(LineOf("port"), "port", bus.port + " is already the port of [" + other.name + "]");
        }
        for (size_t i = 0; i < bus.stations.size(); ++i) {
            StationConfig& s = bus.stations[i];
            s.modelRow = bus_.ownModels[i] >= 0 ? bus_.ownModels[i] : bus_.modelRow;
            // Names become topic levels and Home Assistant ids, which do not
            // tell case apart everywhere.
            const auto taken = stationBuses_.emplace(Lower(s.name), bus.name);
            if (!taken.second)
                return Fail(LineOf("stations"), "stations",
                            s.name + " is already the name of a station of [" + taken.first->second +
                                "]; names must differ across the file, in any case");
        }
        config.buses.push_back(std::move(bus));
        return true;
    }

    ConfigError& error_;
    std::string section_;  // empty before the first header
    std::map<std::string, int> sectionLines_;
    std::map<std::string, int> keyLines_;              // of the current section
    std::map<std::string, std::string> stationBuses_;  // lower-case name -> bus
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
    return std::move(parser.config);
}

// Why a file a key names cannot serve, with its name.
std::string FileTrouble(const BoundedRead& file) {
    if (file.problem == FileProblem::NotRegular)
        return file.path + " is not a file: " + file.Reason();
    return "cannot read " + file.path + ": " + file.Reason();
}

std::string HostName() {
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
    error = ConfigError{path, 0, "", ""};
    const BoundedRead file = ReadBoundedFile(path, kConfigLimitBytes);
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
    if (!config->mqtt.caFile.empty()) {
        const BoundedRead ca = ReadBoundedFile(config->mqtt.caFile, kCaFileLimitBytes);
        if (!ca.Ok())
            return FailAt(error, lines.caFile, "ca_file", FileTrouble(ca));
    }
    return config;
}

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& why) {
    // A password is one line; more than this is no password file.
    constexpr size_t kLimit = 64 * 1024;
    const BoundedRead file = ReadBoundedFile(path, kLimit);
    if (!file.Ok()) {
        why = FileTrouble(file);
        return std::nullopt;
    }
    if ((file.mode & 0066) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", file.mode & 07777);
        why = path + " may be read or written by others than its owner (mode " + mode + "); chmod 600 it";
        return std::nullopt;
    }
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
