/*
 * Turns a port number into a device path, and reads and writes the text form of network addresses.
 * ResolveDevice tries its sources in turn and takes the first that answers, with an empty string
 * standing for no answer. An override or default path is returned without checking that a device
 * is there. Both parsing functions end in ParseHostPort, and HostPort turns its result back into
 * text.
 */
#include "serial/portmap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace portmap {

namespace {

constexpr char kScheme[] = "tcp://";
// sizeof counts the closing zero: 7 - 1 = 6 characters.
constexpr size_t kSchemeLength = sizeof kScheme - 1;

}  // namespace

std::string DefaultDevice(int port) {
    struct Range {
        int first, last;
        const char* prefix;
        int firstIndex;
    };
    static const Range ranges[] = {
        {1, 8, "/dev/ttyUSB", 0},   {9, 12, "/dev/ttyACM", 0},  {13, 16, "/dev/ttyS", 0},
        {17, 40, "/dev/ttyUSB", 8}, {41, 56, "/dev/ttyACM", 4}, {57, 100, "/dev/ttyS", 4},
    };
    for (const auto& r : ranges) {
        // Port 20 falls in 17-40, so its index is 8 + 20 - 17 = 11: /dev/ttyUSB11.
        if (port >= r.first && port <= r.last)
            return r.prefix + std::to_string(r.firstIndex + port - r.first);
    }
    return {};
}

std::string RuntimeLinkFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A variable set to nothing counts as unset; otherwise the path would start at the root
    // folder.
    if (runtime && *runtime)
        return std::string(runtime) + "/trm4820/ports";
    return "/tmp/trm4820-" + std::to_string(getuid()) + "/ports";
}

std::string RuntimeLinkPath(int port) { return RuntimeLinkFolder() + "/COM" + std::to_string(port); }

OverrideLookup OverridesFrom(SettingsStore& settings) {
    return [&settings](int port) { return settings.GetSetting("Ports", "COM" + std::to_string(port), ""); };
}

std::string ResolveDevice(int port, const OverrideLookup& overrides) {
    if (port < kFirstPort || port > kLastPort)
        return {};
    if (overrides) {
        std::string path = overrides(port);
        if (!path.empty())
            return path;
    }
    const std::string link = RuntimeLinkPath(port);
    struct stat st;
    // lstat looks at the link itself, so one whose target is gone still wins over the default
    // rule. Another user's link is passed over, as /tmp is shared.
    if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == getuid())
        return link;
    return DefaultDevice(port);
}

bool IsNetworkAddress(const std::string& device) { return device.compare(0, kSchemeLength, kScheme) == 0; }

std::optional<NetworkAddress> ParseNetworkAddress(const std::string& device) {
    if (!IsNetworkAddress(device))
        return std::nullopt;
    return ParseHostPort(device, 1);
}

std::optional<NetworkAddress> ParseHostPort(const std::string& text, int lowestPort) {
    std::string rest = IsNetworkAddress(text) ? text.substr(kSchemeLength) : text;
    NetworkAddress a;
    size_t colon;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        // The colon must follow the bracket directly: in "[::1]:4001" the bracket closes at 4 and
        // the colon is at 5, giving host "::1".
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        a.host = rest.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = rest.find(':');
        if (colon == std::string::npos)
            return std::nullopt;
        a.host = rest.substr(0, colon);
    }
    // A host is one word: no spaces, paths, user names or further colons
    // (an IPv6 address needs its brackets).
    if (a.host.empty() || a.host.find_first_of(" \t/@?#[]") != std::string::npos ||
        (rest[0] != '[' && a.host.find(':') != std::string::npos))
        return std::nullopt;
    const std::string digits = rest.substr(colon + 1);
    // Five digits at most keep stoi from overflowing, and the digit test refuses the signs and
    // leading blanks that stoi would accept.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    a.port = std::stoi(digits);
    if (a.port < lowestPort || a.port > 65535)
        return std::nullopt;
    return a;
}

std::string HostPort(const NetworkAddress& address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

}  // namespace portmap
