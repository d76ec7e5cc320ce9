// How a bus's port, as the file writes it, becomes what its serial library
// opens: "COMn" is port number n, found the way every program of the tool
// finds it (a simulator's link in this user's runtime folder, then the
// default rule; the gateway keeps no per-user overrides); anything else is
// the device path or serial server address itself, opened as port 1. The bus
// and --check-config both go this way, so the check finds what the bus
// would open.
#pragma once

#include <cstdlib>
#include <string>

#include "serial/portmap.h"

namespace gateway {

inline bool IsComNumber(const std::string& port) { return port.rfind("COM", 0) == 0; }

inline int PortNumberOf(const std::string& port) { return IsComNumber(port) ? std::atoi(port.c_str() + 3) : 1; }

inline portmap::OverrideLookup DeviceOf(const std::string& port) {
    if (IsComNumber(port))
        return {};
    return [port](int) { return port; };
}

// The device path or tcp:// address the port stands for here and now.
inline std::string ResolvedDevice(const std::string& port) {
    return portmap::ResolveDevice(PortNumberOf(port), DeviceOf(port));
}

}  // namespace gateway
