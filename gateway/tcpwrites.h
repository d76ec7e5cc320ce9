// What becomes of a Modbus TCP client's write under [modbus_tcp] writes:
// refused, taken register by register as a broker's set would be, or
// passed on to the module as it came.
#pragma once

#include <cstdint>
#include <string>

#include "engine/request.h"
#include "gateway/config.h"
#include "gateway/unitmap.h"

namespace gateway {

struct TcpWriteCheck {
    uint8_t exception = 0;  // 0: the request goes to the module
    std::string why;        // when refused: which register and why, for the log
    // When refused: the register and the exception, which a log line a
    // minute is kept to per client, whatever value was asked for.
    std::string reason;
};

// Anything but a write goes. A write, when writes are checked, goes only
// when every register it writes is a setting the target's bus lists as
// writable, with a value the gateway writes to it through the broker:
// else it is refused as a whole, at its first register refused, with 0x02
// (illegal data address) for a register no setting owns or a setting not
// writable on the bus, 0x03 (illegal data value) for a value refused.
// Writes off: 0x01.
TcpWriteCheck CheckTcpWrite(ModbusTcpConfig::Writes writes, const UnitMap& units, const UnitTarget& target,
                            const engine::Request& request);

// For the start summary and the listening line: "writes refused", "writes
// checked as MQTT sets", "writes forwarded raw".
std::string TcpWritesText(ModbusTcpConfig::Writes writes);

}  // namespace gateway
