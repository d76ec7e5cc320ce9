/*
 * Decides whether a client's Modbus request may go on to its bus, and words the refusal when it
 * may not. CheckTcpWrite settles the cases that need no look at the registers first, then walks
 * the written registers in order and stops at the first one refused. The rule for a single value
 * is CheckSettingWrite's, shared with the broker's path; here its verdict is only turned into a
 * Modbus exception.
 */
#include "gateway/tcpwrites.h"

#include <cstdio>

#include "gateway/mbap.h"
#include "gateway/writes.h"
#include "module/model.h"

namespace gateway {

namespace {

// digits is a minimum width: 0x10000 asked with 4 digits still prints whole, as "0x10000".
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// The third field leaves out why, so refusals of different values at one register give the same
// text, such as "0x0010 0x03".
TcpWriteCheck Refused(uint8_t exception, uint32_t address, const std::string& why) {
    const char* name = exception == mbap::kIllegalAddress ? "illegal data address" : "illegal data value";
    return {exception, why + "; answered " + Hex(exception, 2) + " (" + name + ")",
            Hex(address, 4) + " " + Hex(exception, 2)};
}

}  // namespace

TcpWriteCheck CheckTcpWrite(ModbusTcpConfig::Writes writes, const UnitMap& units, const UnitTarget& target,
                            const engine::Request& request) {
    if (!mbap::IsWrite(request) || writes == ModbusTcpConfig::Writes::Raw)
        return {};
    if (writes == ModbusTcpConfig::Writes::Off)
        return {mbap::kIllegalFunction, "writes are refused (writes = false); answered 0x01 (illegal function)", "off"};
    // The indexes are used unchecked, so target must come from this same map's Find.
    const BusConfig& bus = units.BusOf(target);
    const StationConfig& station = bus.stations[static_cast<size_t>(target.station)];
    // Every register before any goes: a block half written would leave the
    // module in a state nobody asked for.
    for (size_t i = 0; i < request.values.size(); ++i) {
        // Added in 32 bits so that a block running past the end does not wrap: start 0xFFFF with
        // two values gives 0x10000, refused below, not register 0.
        const uint32_t address = uint32_t{request.address} + static_cast<uint32_t>(i);
        const std::string where = "register " + Hex(address, 4) + " of " + station.name + ": ";
        const model::Setting* setting = address <= 0xFFFF ? model::AtAddress(static_cast<uint16_t>(address)) : nullptr;
        if (!setting)
            return Refused(mbap::kIllegalAddress, address, where + "no setting is there");
        if (!setting->writable)
            return Refused(mbap::kIllegalAddress, address, where + setting->name + " is read only");
        std::string why;
        switch (CheckSettingWrite(bus, station, model::IndexOfKey(setting->key), request.values[i], why)) {
        case SettingCheck::Allowed:
            break;
        case SettingCheck::NotWritable:
            return Refused(mbap::kIllegalAddress, address, where + why);
        case SettingCheck::Refused:
            return Refused(mbap::kIllegalValue, address, where + why);
        }
    }
    return {};
}

std::string TcpWritesText(ModbusTcpConfig::Writes writes) {
    switch (writes) {
    case ModbusTcpConfig::Writes::Off:
        break;
    case ModbusTcpConfig::Writes::Checked:
        return "writes checked as MQTT sets";
    case ModbusTcpConfig::Writes::Raw:
        return "writes forwarded raw";
    }
    // Reached by Off through its break.
    return "writes refused";
}

}  // namespace gateway
