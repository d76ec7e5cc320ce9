#include "gateway/unitmap.h"

namespace gateway {

UnitMap::UnitMap(const Config& config) : buses_(config.buses) {
    for (size_t b = 0; b < config.buses.size(); ++b) {
        const BusConfig& bus = config.buses[b];
        for (size_t s = 0; s < bus.stations.size(); ++s) {
            const int unit = bus.stations[s].address + bus.unitOffset;
            if (unit < 1 || unit >= static_cast<int>(units_.size()) || units_[static_cast<size_t>(unit)])
                continue;
            units_[static_cast<size_t>(unit)] =
                UnitTarget{static_cast<int>(b), static_cast<int>(s), static_cast<uint8_t>(bus.stations[s].address)};
        }
    }
}

std::optional<UnitTarget> UnitMap::Find(uint8_t unit) const {
    // Unit 0 is not a broadcast here: a write to every station of every bus
    // at once, unanswered, is not something a TCP client should reach
    // through a gateway, so it is refused like a unit no bus has.
    if (unit == 0)
        return std::nullopt;
    return units_[unit];
}

}  // namespace gateway
