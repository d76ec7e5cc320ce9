#include "serial/portmap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace portmap {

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
        if (port >= r.first && port <= r.last)
            return r.prefix + std::to_string(r.firstIndex + port - r.first);
    }
    return {};
}

std::string RuntimeLinkFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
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
    if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == getuid())
        return link;
    return DefaultDevice(port);
}

}  // namespace portmap
