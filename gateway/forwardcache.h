// A forwarded read of temperatures answered from the bus's last poll of the
// station instead of the line, when that poll is recent enough: a Modbus TCP
// client that reads every second then costs the line nothing more.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/request.h"

namespace gateway {

// The reply the module would have given, built from the eight temperature
// registers a poll read ageMs ago; nothing when cacheMs is 0, the poll is
// not younger than cacheMs, or the request is anything but a read of
// holding registers within the eight temperatures.
std::optional<engine::Reply> CachedTemperatures(const engine::Request& request,
                                                const std::vector<uint16_t>& temperatures, int64_t ageMs, int cacheMs);

}  // namespace gateway
