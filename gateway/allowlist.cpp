/*
 * Decides whether a peer's address lies in one of the configured ranges. ParseAllowList splits the
 * text into words and ParseRange turns each into a base and a prefix length, both in the 128-bit
 * form, so Contains needs no case for IPv4. Text goes the other way and gives IPv4 ranges their
 * short prefix back.
 */
#include "gateway/allowlist.h"

#include <arpa/inet.h>

#include <cstring>

#include "gateway/configtext.h"

namespace gateway {

namespace {

constexpr int kMappedPrefixBits = 96;  // ::ffff:0:0/96 holds the IPv4 addresses

// Whole decimal digits, read without the locale.
std::optional<int> Bits(const std::string& text, int highest) {
    // Three digits are enough for 128 and keep n at 999 or less, so the sum cannot overflow.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n <= highest ? std::optional<int>(n) : std::nullopt;
}

bool IsMapped(const Address& address) {
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(address.data(), kMapped, sizeof kMapped) == 0;
}

}  // namespace

std::optional<Address> ParseAddress(const std::string& text) {
    Address address{};
    in_addr v4{};
    // inet_pton takes dotted quads only: no octal, no short forms.
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        address[10] = 0xFF;
        address[11] = 0xFF;
        std::memcpy(address.data() + 12, &v4, 4);
        return address;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(address.data(), &v6, 16);
        return address;
    }
    return std::nullopt;
}

std::string AddressText(const Address& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (IsMapped(address))
        inet_ntop(AF_INET, address.data() + 12, text, sizeof text);
    else
        inet_ntop(AF_INET6, address.data(), text, sizeof text);
    return text;
}

bool AddressRange::Contains(const Address& address) const {
    const int whole = prefixBits / 8;
    if (std::memcmp(base.data(), address.data(), static_cast<size_t>(whole)) != 0)
        return false;
    const int rest = prefixBits % 8;
    // Also keeps a full 128-bit prefix from reading byte 16, one past the end.
    if (rest == 0)
        return true;
    const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - rest));
    return (base[static_cast<size_t>(whole)] & mask) == (address[static_cast<size_t>(whole)] & mask);
}

std::optional<AddressRange> ParseRange(const std::string& text, std::string& why) {
    const size_t slash = text.find('/');
    const std::string host = text.substr(0, slash);
    const auto address = ParseAddress(host);
    if (!address) {
        why = configtext::Shown(host) + " is not an IPv4 or IPv6 address";
        return std::nullopt;
    }
    const bool v4 = host.find(':') == std::string::npos;
    AddressRange range;
    range.base = *address;
    if (slash != std::string::npos) {
        const auto bits = Bits(text.substr(slash + 1), v4 ? 32 : 128);
        if (!bits) {
            why = text + ": the prefix after / must be 0 to " + (v4 ? "32" : "128");
            return std::nullopt;
        }
        range.prefixBits = v4 ? kMappedPrefixBits + *bits : *bits;
    }
    // Bits past the prefix are ignored, so 10.1.2.7/24 is 10.1.2.0/24.
    for (int bit = range.prefixBits; bit < 128; ++bit)
        range.base[static_cast<size_t>(bit / 8)] &= static_cast<uint8_t>(~(0x80 >> (bit % 8)));
    return range;
}

bool AllowList::Allows(const Address& address) const {
    // One match is enough, so the order of ranges does not matter; an empty list allows nobody.
    for (const auto& range : ranges) {
        if (range.Contains(address))
            return true;
    }
    return false;
}

std::string AllowList::Text() const {
    std::string text;
    for (const auto& range : ranges) {
        // A prefix under 96 reaches beyond the IPv4 addresses and is shown as IPv6, which also
        // keeps the subtraction below from going negative.
        const bool v4 = range.prefixBits >= kMappedPrefixBits && IsMapped(range.base);
        text += (text.empty() ? "" : " ") + AddressText(range.base) + "/" +
                std::to_string(v4 ? range.prefixBits - kMappedPrefixBits : range.prefixBits);
    }
    return text;
}

AllowList AllowList::Loopback() {
    std::string why;
    // Both literals parse, so the results are dereferenced unchecked and why stays empty.
    return AllowList{{*ParseRange("127.0.0.0/8", why), *ParseRange("::1", why)}};
}

std::optional<AllowList> ParseAllowList(const std::string& text, std::string& why) {
    AllowList list;
    for (const auto& word : configtext::Words(text)) {
        const auto range = ParseRange(word, why);
        // One bad word refuses the whole list, with the reason ParseRange left in why.
        if (!range)
            return std::nullopt;
        list.ranges.push_back(*range);
    }
    if (list.ranges.empty()) {
        why = "wanted at least one address or range, such as 127.0.0.0/8 10.1.2.0/24";
        return std::nullopt;
    }
    return list;
}

}  // namespace gateway
