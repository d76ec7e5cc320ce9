// One device under two names is one device: two buses on it would each
// take the port from the other for as long as both run. Names are compared
// by what they stand for here and now: a COMn through the same lookup the
// bus makes, a link (a /dev/serial/by-id path) by the file it leads to, and
// a device by its device number. A device that is not there has no number:
// its name is compared as far as its links lead; --check-config warns of
// it apart.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gateway/busport.h"
#include "gateway/config.h"
#include "gateway/configtext.h"
#include "serial/portmap.h"

namespace gateway {

namespace {

// As many links as the kernel follows in one path.
constexpr int kLinkHops = 40;

struct DeviceName {
    std::string text;  // what it stands for: a real path, a path as written, or tcp://host:port
    std::optional<dev_t> device;
};

// Where a path leads: its real path when it is there, else the path its
// links lead to as far as they go, read as the kernel would read it
// ("/dev//ttyUSB0" is "/dev/ttyUSB0").
std::string Followed(std::filesystem::path path) {
    for (int hops = 0; hops < kLinkHops; ++hops) {
        char real[PATH_MAX];
        if (realpath(path.c_str(), real))
            return real;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.lexically_normal().string();
}

DeviceName NameOf(const std::string& port) {
    if (const auto address = portmap::ParseNetworkAddress(port))
        return {"tcp://" + configtext::Lower(portmap::HostPort(*address)), std::nullopt};
    const std::string path = Followed(ResolvedDevice(port));
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
        return {path, st.st_rdev};
    return {path, std::nullopt};
}

bool Same(const DeviceName& a, const DeviceName& b) {
    return a.text == b.text || (a.device && b.device && *a.device == *b.device);
}

// "COM22 (/dev/pts/3)", or the port alone when it names itself.
std::string Shown(const std::string& port, const DeviceName& name) {
    return name.text == port ? port : port + " (" + name.text + ")";
}

}  // namespace

bool DevicesDistinct(const Config& config, ConfigError& error) {
    std::vector<DeviceName> names;
    for (const BusConfig& bus : config.buses) {
        const DeviceName name = NameOf(bus.port);
        for (size_t i = 0; i < names.size(); ++i) {
            if (!Same(name, names[i]))
                continue;
            const BusConfig& first = config.buses[i];
            error.line = bus.portLine;
            error.key = "port";
            error.message = "[" + bus.name + "]: " + Shown(bus.port, name) + " is the device of [" + first.name +
                            "] as well, whose port at line " + std::to_string(first.portLine) + " is " +
                            Shown(first.port, names[i]) +
                            ": two buses on one device would take it from each other; give each bus its own";
            return false;
        }
        names.push_back(name);
    }
    return true;
}

}  // namespace gateway
