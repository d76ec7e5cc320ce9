// Which station of which bus a Modbus TCP unit reaches: unit = station's
// address + its bus's unit_offset. The configuration has made sure no two
// stations share a unit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "gateway/config.h"

namespace gateway {

struct UnitTarget {
    int bus = 0;      // index in Config::buses
    int station = 0;  // index in the bus's stations
    uint8_t address = 1;
};

class UnitMap {
public:
    explicit UnitMap(const Config& config);

    // Nothing for unit 0 and for a unit no bus has.
    std::optional<UnitTarget> Find(uint8_t unit) const;
    // The target's bus as the file had it when the map was made: what its
    // writes are checked against.
    const BusConfig& BusOf(const UnitTarget& target) const { return buses_[static_cast<size_t>(target.bus)]; }

private:
    std::array<std::optional<UnitTarget>, 256> units_{};
    std::vector<BusConfig> buses_;
};

}  // namespace gateway
