// Any bytes as a gateway configuration: no crash, and a configuration taken
// as good has a bus, every bus has stations at distinct addresses, and no two
// stations share a name (in any case), since names become topic levels. With
// a Modbus TCP server, every station is a distinct unit from 1 to 247.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "gateway/config.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gateway::ConfigError error;
    const auto config =
        gateway::ParseConfig(std::string(reinterpret_cast<const char*>(data), size), "fuzz.conf", "host", error);
    if (!config) {
        if (error.message.empty())
            std::abort();
        return 0;
    }
    if (config->buses.empty())
        std::abort();
    std::set<std::string> names;
    std::set<int> units;
    for (const auto& bus : config->buses) {
        if (bus.stations.empty() || bus.port.empty())
            std::abort();
        std::set<int> addresses;
        for (const auto& station : bus.stations) {
            if (!names.insert(Lower(station.name)).second || !addresses.insert(station.address).second ||
                station.address < 1 || station.address > 247 || station.modelRow < 0 || station.modelRow > 2)
                std::abort();
            const int unit = station.address + bus.unitOffset;
            if (config->modbusTcp && (unit < 1 || unit > 247 || !units.insert(unit).second))
                std::abort();
        }
    }
    return 0;
}
