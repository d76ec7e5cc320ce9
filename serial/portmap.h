// Which device a port number stands for.
//
// Order of lookup: a per-user override (settings group "Ports", key
// "COM<n>"), then a link that a simulated module publishes in the per-user
// runtime folder, then the default rule:
//   COM1-COM8     /dev/ttyUSB0-7      COM17-COM40   /dev/ttyUSB8-31
//   COM9-COM12    /dev/ttyACM0-3      COM41-COM56   /dev/ttyACM4-19
//   COM13-COM16   /dev/ttyS0-3        COM57-COM100  /dev/ttyS4-47
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/seams.h"

namespace portmap {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 100;

// The device of the default rule; empty outside 1..100.
std::string DefaultDevice(int port);

// The folder where published links live: $XDG_RUNTIME_DIR/trm4820/ports,
// or /tmp/trm4820-<uid>/ports when the runtime folder is not set.
std::string RuntimeLinkFolder();
std::string RuntimeLinkPath(int port);

// A lookup of the per-user override; empty when there is none.
using OverrideLookup = std::function<std::string(int port)>;

// The overrides kept in a settings store: group "Ports", key "COM<n>",
// value the device path. The store must outlive the lookup.
OverrideLookup OverridesFrom(SettingsStore& settings);

// The device path of a port number, following the order above.
std::string ResolveDevice(int port, const OverrideLookup& overrides);

// A serial server on the network, written "tcp://HOST:PORT" where a device
// path would stand: HOST a name, an IPv4 address or an IPv6 address in
// brackets.
struct NetworkAddress {
    std::string host;  // without brackets
    int port = 0;
};

// Whether a device text is meant as a network address, well written or not.
bool IsNetworkAddress(const std::string& device);

// The address of "tcp://HOST:PORT", PORT 1 to 65535; nothing when the text
// is no network address or is malformed.
std::optional<NetworkAddress> ParseNetworkAddress(const std::string& device);

// "HOST:PORT" (the scheme may be left off), PORT from lowestPort to 65535.
std::optional<NetworkAddress> ParseHostPort(const std::string& text, int lowestPort);

// "HOST:PORT", an IPv6 host in brackets.
std::string HostPort(const NetworkAddress& address);

}  // namespace portmap
