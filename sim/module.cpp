/*
 * Keeps a module's registers in a map and turns a request frame into an answer frame. Handle drops
 * what is malformed or meant for another station, then passes the rest to Read, WriteOne or
 * WriteMany, which check the whole request before touching a register. Setters such as
 * SetTemperature write to the same map without those checks. The line settings exist twice: as
 * registers, and as line_, which Handle compares stations against and which PowerUp or a
 * communication reset brings up to date.
 */
#include "sim/module.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "module/catalogue.h"
#include "module/model.h"
#include "module/numbers.h"
#include "module/registers.h"

namespace sim {

namespace {

constexpr uint8_t kIllegalFunction = 0x01;
constexpr uint8_t kIllegalAddress = 0x02;
constexpr uint8_t kIllegalValue = 0x03;
constexpr uint8_t kDeviceFailure = 0x04;
constexpr double kDriftPeriodMs = 60000;

// Joins two bytes, high byte first: 0x12, 0x34 gives 0x1234. The caller must have checked that at
// + 1 lies inside the frame.
uint16_t Word(const ByteArray& f, size_t at) { return static_cast<uint16_t>(f[at] << 8 | f[at + 1]); }

}  // namespace

std::optional<Fault> FaultByName(const std::string& name) {
    // Compares against FaultName, so the spellings stand in one place; a new fault must join this
    // list as well as that switch to be found.
    for (Fault f : {Fault::None, Fault::Silent, Fault::BadCrc, Fault::Split, Fault::Exception, Fault::Garbage}) {
        if (name == FaultName(f))
            return f;
    }
    return std::nullopt;
}

const char* FaultName(Fault fault) {
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::Silent:
        return "silent";
    case Fault::BadCrc:
        return "badcrc";
    case Fault::Split:
        return "split";
    case Fault::Exception:
        return "exception";
    case Fault::Garbage:
        return "garbage";
    }
    return "none";
}

std::optional<uint16_t> AddressByText(const std::string& text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // "0x" and four digits at most, so the shifts below cannot push a digit out of 16 bits.
        // Leading zeros count too: "0x0001E" is turned down.
        if (text.size() > 6)
            return std::nullopt;
        uint16_t address = 0;
        for (size_t i = 2; i < text.size(); ++i) {
            // By hand rather than with isxdigit or strtol, so no locale and
            // no leading blank or sign gets a say.
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return std::nullopt;
            // "1E" goes 0, 1, then 1 << 4 | 14 = 30.
            address = static_cast<uint16_t>(address << 4 | digit);
        }
        return address;
    }
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    const auto n = numbers::ParseWhole(text, 0, 0xFFFF);
    return n ? std::optional<uint16_t>(static_cast<uint16_t>(*n)) : std::nullopt;
}

Module::Module() {
    // An address exists once it has an entry in the map, so even the zeros matter: without them
    // HasRegister is false and a read gets an illegal address.
    for (uint16_t a = reg::kProbeBlock; a < reg::kProbeBlock + reg::kProbeCount; ++a)
        regs_[a] = 0;
    // Has to follow the loop, which would set it back to 0.
    regs_[reg::kProbeBlock] = 0x4820;
    regs_[reg::kStationAddress] = 1;
    regs_[reg::kBaudRate] = 5;
    regs_[reg::kModuleTemperature] = 250;
    regs_[reg::kHardwareId] = 0x1234;
    regs_[reg::kStopBits] = 0;
    regs_[reg::kParity] = 0;
    regs_[reg::kRestart] = 0;
    regs_[reg::kBacklight] = 1;
    regs_[reg::kSensorType] = 0;
    regs_[reg::kCommReset] = 0;
    for (int n = 0; n < reg::kChannels; ++n) {
        // In tenths of a degree: channel 0 starts at 23.5, channel 1 at 24.0.
        regs_[static_cast<uint16_t>(reg::kTemperature1 + n)] = static_cast<uint16_t>(235 + 5 * n);
        regs_[static_cast<uint16_t>(reg::kChannelEnable1 + n)] = 1;
        regs_[static_cast<uint16_t>(reg::kOffset1 + n)] = 0;
    }
}

bool Module::SetModel(char model) {
    const int row = catalogue::ModelRowByName(std::string(1, model));
    if (row < 0)
        return false;
    // The sensor type changes together with the model, to the first one the catalogue lists for
    // it, since a code kept from the model before might not be valid. An unknown letter has
    // returned by now with both unchanged.
    model_ = catalogue::ModelAt(row)->name.back();
    regs_[reg::kSensorType] = catalogue::ModelAt(row)->types.front().code;
    return true;
}

void Module::PowerUp(uint64_t nowMs) {
    poweredAtMs_ = nowMs;
    // The low byte alone counts: a register holding 0x0105 gives station 5.
    line_.station = regs_[reg::kStationAddress] & 0xFF;
    line_.baudRow = regs_[reg::kBaudRate] & 0xFF;
    line_.stopRow = regs_[reg::kStopBits] & 0xFF;
    line_.parityRow = regs_[reg::kParity] & 0xFF;
}

bool Module::HasRegister(uint16_t address) const { return regs_.count(address) != 0; }

// The set is sorted, so the first refused address at or above the start decides for the whole
// range. With 30 refused, 28 and count 3 is a hit (30 < 31), count 2 is not. The sum is 32 bits
// wide so that a range ending at 0xFFFF does not wrap.
bool Module::Refuses(uint16_t first, uint32_t count) const {
    const auto it = refused_.lower_bound(first);
    return it != refused_.end() && uint32_t{*it} < uint32_t{first} + count;
}

bool Module::Writable(uint16_t address) const {
    // These two act as commands in WriteOne, so they are let through without asking the settings
    // table.
    if (address == reg::kRestart || address == reg::kCommReset)
        return true;
    const model::Setting* setting = model::AtAddress(address);
    return setting && setting->writable;
}

uint16_t Module::Register(uint16_t address, uint64_t nowMs) const {
    const auto it = regs_.find(address);
    // An absent register reads as 0 here; HasRegister tells it from one that holds 0.
    if (it == regs_.end())
        return 0;
    if (address >= reg::kTemperature1 && address < reg::kTemperature1 + reg::kChannels)
        return Reading(address - reg::kTemperature1, nowMs);
    return it->second;
}

int16_t Module::Stored(uint16_t address) const {
    const auto it = regs_.find(address);
    return it == regs_.end() ? 0 : static_cast<int16_t>(it->second);
}

uint16_t Module::Reading(int channel, uint64_t nowMs) const {
    const int16_t sensor = Stored(static_cast<uint16_t>(reg::kTemperature1 + channel));
    // A broken sensor is reported as broken, never as a corrected number.
    if (sensorErrors_.count(channel) || sensor == reg::kSensorError)
        return static_cast<uint16_t>(reg::kSensorError);
    // Summed as int, where two 16-bit values cannot overflow: 235 with an offset of -10 gives 225.
    int tenths = sensor + Stored(static_cast<uint16_t>(reg::kOffset1 + channel));
    if (driftDegrees_ != 0) {
        // Channels run an eighth of a period apart. Channel 0 peaks at 15000 ms (a quarter turn),
        // channel 2 already at 0 ms.
        const double phase = 2 * M_PI * (static_cast<double>(nowMs) / kDriftPeriodMs + channel / 8.0);
        // The swing itself always fits (SetDrift saw to that).
        tenths += numbers::DegreesToTenths(driftDegrees_ * std::sin(phase)).value_or(0);
    }
    // The module saturates at the ends of its 16 bits instead of wrapping
    // round to the other sign.
    tenths = std::clamp<int>(tenths, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
    return static_cast<uint16_t>(static_cast<int16_t>(tenths));
}

bool Module::SetDegrees(uint16_t address, double degrees) {
    const auto tenths = numbers::DegreesToTenths(degrees);
    if (!tenths)
        return false;
    // Negative values are stored in two's complement: -1.0 degree is -10 tenths, 0xFFF6. Stored
    // turns them back.
    regs_[address] = static_cast<uint16_t>(*tenths);
    return true;
}

// The channel is not checked here; the caller keeps it within range, as CmdTemp does before
// subtracting 1.
bool Module::SetTemperature(int channel, double degrees) {
    return SetDegrees(static_cast<uint16_t>(reg::kTemperature1 + channel), degrees);
}

bool Module::SetOffset(int channel, double degrees) {
    return SetDegrees(static_cast<uint16_t>(reg::kOffset1 + channel), degrees);
}

bool Module::SetModuleTemperature(double degrees) { return SetDegrees(reg::kModuleTemperature, degrees); }

bool Module::SetDrift(double amplitudeDegrees) {
    // Both ends of the swing must fit, so that Register never has to refuse one.
    if (!numbers::DegreesToTenths(amplitudeDegrees) || !numbers::DegreesToTenths(-amplitudeDegrees))
        return false;
    driftDegrees_ = amplitudeDegrees;
    return true;
}

// The mark is kept apart from the stored temperature, so switching the error off brings the
// earlier reading back.
void Module::SetSensorError(int channel, bool on) {
    if (on)
        sensorErrors_.insert(channel);
    else
        sensorErrors_.erase(channel);
}

ByteArray Module::Exception(uint8_t station, uint8_t function, uint8_t code) const {
    // The top bit of the function code marks an exception: a failed 0x03 comes back as 0x83.
    ByteArray answer = {station, static_cast<uint8_t>(function | 0x80), code};
    rtu::AppendCrc(answer);
    return answer;
}

std::optional<ByteArray> Module::Handle(const ByteArray& frame, uint64_t nowMs) {
    // A Modbus RTU frame is at most 256 bytes; a wrong CRC gets no answer.
    if (frame.size() < 4 || frame.size() > 256 || !rtu::CheckCRC(frame, static_cast<int16_t>(frame.size())))
        return std::nullopt;
    const uint8_t station = frame[0];
    // Station 0 is accepted whatever the module's own station is. The comparison uses line_, so a
    // newly written station address is not heard until a restart.
    if (station != 0 && station != line_.station)
        return std::nullopt;
    switch (frame[1]) {
    case 0x03:
        return Read(frame, nowMs);
    case 0x06:
        return WriteOne(frame, nowMs);
    case 0x10:
        return WriteMany(frame);
    default:
        return Exception(station, frame[1], kIllegalFunction);
    }
}

std::optional<ByteArray> Module::Read(const ByteArray& f, uint64_t nowMs) {
    if (f.size() != 8)
        return Exception(f[0], f[1], kIllegalValue);
    const uint16_t first = Word(f, 2), count = Word(f, 4);
    // 125 registers make 250 data bytes, which still fit the one-byte length and, with 5 bytes
    // around them, a 256-byte frame.
    if (count < 1 || count > 125)
        return Exception(f[0], f[1], kIllegalValue);
    // Counts in 32 bits: a range running past 0xFFFF is caught below instead of wrapping round to
    // address 0.
    for (uint32_t a = first; a < uint32_t(first) + count; ++a) {
        if (a > 0xFFFF || !HasRegister(static_cast<uint16_t>(a)))
            return Exception(f[0], f[1], kIllegalAddress);
    }
    ByteArray answer = {f[0], 0x03, static_cast<uint8_t>(count * 2)};
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t v = Register(static_cast<uint16_t>(first + i), nowMs);
        answer.push_back(static_cast<uint8_t>(v >> 8));
        answer.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    rtu::AppendCrc(answer);
    return answer;
}

std::optional<ByteArray> Module::WriteOne(const ByteArray& f, uint64_t nowMs) {
    if (f.size() != 8)
        return Exception(f[0], f[1], kIllegalValue);
    const uint16_t address = Word(f, 2), value = Word(f, 4);
    if (!HasRegister(address) || !Writable(address))
        return Exception(f[0], f[1], kIllegalAddress);
    // Before the restart and reset codes: a refused restart restarts nothing.
    if (Refuses(address, 1))
        return Exception(f[0], f[1], kDeviceFailure);
    // A successful write is answered with the request itself, its CRC included.
    const ByteArray echo(f.begin(), f.end());
    if (address == reg::kRestart) {
        if (value != reg::kRestartCode)
            return Exception(f[0], f[1], kIllegalValue);
        PowerUp(nowMs);
        return echo;
    }
    if (address == reg::kCommReset) {
        // The window includes its last millisecond: 2000 ms after power-up still resets, 2001 does
        // not. The subtraction is unsigned, so nowMs must not lie before the last PowerUp.
        if (value != reg::kResetCode || nowMs - poweredAtMs_ > kResetWindowMs)
            return Exception(f[0], f[1], kDeviceFailure);
        regs_[reg::kStationAddress] = 1;
        regs_[reg::kBaudRate] = 5;
        regs_[reg::kStopBits] = 0;
        regs_[reg::kParity] = 0;
        // Unlike an ordinary write, a reset takes effect at once. The four registers above must
        // match the defaults of LineSettings, or the next PowerUp would change the line again.
        line_ = LineSettings{};
        return echo;
    }
    regs_[address] = value;
    return echo;
}

std::optional<ByteArray> Module::WriteMany(const ByteArray& f) {
    // Makes sure the byte count at f[6] is there before it is read.
    if (f.size() < 9)
        return Exception(f[0], f[1], kIllegalValue);
    const uint16_t first = Word(f, 2), count = Word(f, 4);
    const uint8_t bytes = f[6];
    // Seven bytes precede the data and two of CRC follow: 2 registers need a byte count of 4 and a
    // frame of 13.
    if (count < 1 || count > 123 || bytes != count * 2 || f.size() != 9u + bytes)
        return Exception(f[0], f[1], kIllegalValue);
    // Restart and reset are shut out of blocks, because the loop below merely stores values and
    // would not carry them out.
    for (uint32_t a = first; a < uint32_t(first) + count; ++a) {
        if (a > 0xFFFF || !HasRegister(static_cast<uint16_t>(a)) || !Writable(static_cast<uint16_t>(a)) ||
            a == reg::kRestart || a == reg::kCommReset)
            return Exception(f[0], f[1], kIllegalAddress);
    }
    // All or nothing: one refused register keeps the whole block from being
    // written.
    if (Refuses(first, count))
        return Exception(f[0], f[1], kDeviceFailure);
    for (uint16_t i = 0; i < count; ++i)
        regs_[static_cast<uint16_t>(first + i)] = Word(f, 7 + 2u * i);
    // The answer repeats the start address and count, without the data.
    ByteArray answer = {f[0], 0x10, f[2], f[3], f[4], f[5]};
    rtu::AppendCrc(answer);
    return answer;
}

}  // namespace sim
