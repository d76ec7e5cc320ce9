// What makes two sections the same, field by field: a field added to a
// section is to be added here too, or a reload would not see it change.
#include "gateway/config.h"

namespace gateway {

namespace {

// Ranges are compared in order, so the same ranges listed differently count as a change. The sizes
// must be compared first: the loop indexes both lists by the length of a.
bool SameAllowList(const AllowList& a, const AllowList& b) {
    if (a.ranges.size() != b.ranges.size())
        return false;
    for (size_t i = 0; i < a.ranges.size(); ++i) {
        if (a.ranges[i].base != b.ranges[i].base || a.ranges[i].prefixBits != b.ranges[i].prefixBits)
            return false;
    }
    return true;
}

}  // namespace

// The password itself and the digest of the TLS files are compared along with the paths, so new
// contents under an old file name make the sections differ.
bool operator==(const MqttConfig& a, const MqttConfig& b) {
    return a.host == b.host && a.port == b.port && a.clientId == b.clientId && a.username == b.username &&
           a.passwordFile == b.passwordFile && a.password == b.password && a.caFile == b.caFile &&
           a.certFile == b.certFile && a.keyFile == b.keyFile && a.tlsInsecure == b.tlsInsecure &&
           a.tlsFilesDigest == b.tlsFilesDigest && a.prefix == b.prefix && a.discovery == b.discovery &&
           a.discoveryPrefix == b.discoveryPrefix && a.allowWrites == b.allowWrites &&
           a.statsIntervalS == b.statsIntervalS;
}

// The comparison of two buses' station lists relies on this, element by element, so reordering
// stations makes a bus differ.
bool operator==(const StationConfig& a, const StationConfig& b) {
    return a.address == b.address && a.name == b.name && a.modelRow == b.modelRow;
}

// The port is compared as written: two spellings of one device are different. Writable keys are a
// set with its groups already expanded, so their order, or naming a group instead of all its keys,
// makes no difference.
bool operator==(const BusConfig& a, const BusConfig& b) {
    return a.name == b.name && a.port == b.port && a.baud == b.baud && a.parityIndex == b.parityIndex &&
           a.stopIndex == b.stopIndex && a.intervalMs == b.intervalMs && a.timeoutMs == b.timeoutMs &&
           a.stations == b.stations && a.writable == b.writable && a.publishOnChange == b.publishOnChange &&
           a.deadbandMilli == b.deadbandMilli && a.heartbeatS == b.heartbeatS && a.unitOffset == b.unitOffset &&
           a.direction == b.direction;
}

bool operator==(const ServerConfig& a, const ServerConfig& b) {
    return a.host == b.host && a.port == b.port && SameAllowList(a.allow, b.allow) && a.maxClients == b.maxClients &&
           a.idleTimeoutS == b.idleTimeoutS;
}

// The casts select the comparison of the shared server fields. Without them this operator would
// call itself without end.
bool operator==(const ModbusTcpConfig& a, const ModbusTcpConfig& b) {
    return static_cast<const ServerConfig&>(a) == static_cast<const ServerConfig&>(b) && a.writes == b.writes &&
           a.cacheMs == b.cacheMs;
}

// There are no fields beyond the shared ones to compare; the casts are needed here too, to reach
// the base operator instead of this one.
bool operator==(const HttpConfig& a, const HttpConfig& b) {
    return static_cast<const ServerConfig&>(a) == static_cast<const ServerConfig&>(b);
}

}  // namespace gateway
