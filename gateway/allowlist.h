// The addresses a server takes connections from: CIDR ranges and single
// addresses, IPv4 and IPv6 alike. An IPv4 address is held as the IPv6
// address that maps it (::ffff:a.b.c.d), the form a dual-stack socket
// reports, so one comparison serves both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gateway {

using Address = std::array<uint8_t, 16>;

// An IPv4 or IPv6 address in its textual form; nothing for anything else
// (no host names: a name could resolve to another address tomorrow).
std::optional<Address> ParseAddress(const std::string& text);
std::string AddressText(const Address& address);

struct AddressRange {
    Address base{};
    int prefixBits = 128;  // of the 128 bits

    bool Contains(const Address& address) const;
};

// "10.1.2.0/24", "::1", "fd00::/8"; nothing when it is none, with why.
std::optional<AddressRange> ParseRange(const std::string& text, std::string& why);

struct AllowList {
    std::vector<AddressRange> ranges;

    bool Allows(const Address& address) const;
    // "127.0.0.0/8 ::1/128", IPv4 ranges as IPv4.
    std::string Text() const;
    // What a connection from loopback only may come from: 127.0.0.0/8 and ::1.
    static AllowList Loopback();
};

// Space-separated ranges; nothing when one is not a range, with why.
std::optional<AllowList> ParseAllowList(const std::string& text, std::string& why);

}  // namespace gateway
