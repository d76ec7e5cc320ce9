// A simulated TRM4820 module: its registers and how it answers a request.
// Pure: time comes in as an argument, bytes go out as the result.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "rtu/codec.h"

namespace sim {

// Faults a test or a person can switch on; one name each, used by the
// command line and the control channel alike.
enum class Fault { None, Silent, BadCrc, Split, Exception, Garbage };
std::optional<Fault> FaultByName(const std::string& name);
const char* FaultName(Fault fault);

// A holding-register address as a person types it, decimal ("30") or hex
// after "0x" ("0x1E"); nothing past 0xFFFF, nothing with blanks or a sign.
std::optional<uint16_t> AddressByText(const std::string& text);

struct LineSettings {
    int baudRow = 5;  // 9600
    int stopRow = 0;  // 1 stop bit
    int parityRow = 0;
    int station = 1;
};

class Module {
public:
    static constexpr uint64_t kResetWindowMs = 2000;

    Module();

    // The model letter R, P or K and a sensor-type code valid for it.
    bool SetModel(char model);
    char Model() const { return model_; }

    // Powers up (or restarts): the written line settings take effect and the
    // reset window opens.
    void PowerUp(uint64_t nowMs);

    // The answer to one complete frame, or nothing (wrong CRC, another
    // station). Time decides the reset window and the drift.
    std::optional<ByteArray> Handle(const ByteArray& frame, uint64_t nowMs);

    // The settings the line runs at now (changed only by a restart or reset).
    const LineSettings& Line() const { return line_; }

    // What a read of the register answers: a channel's temperature comes
    // with its offset added, as the module reports it.
    uint16_t Register(uint16_t address, uint64_t nowMs) const;
    bool HasRegister(uint16_t address) const;
    void SetRegister(uint16_t address, uint16_t value) { regs_[address] = value; }

    // Degrees kept as the module's tenths; false (nothing changed) when they
    // do not fit its 16 bits. Channels are 0..7. A temperature is the
    // sensor's own, before the channel's offset.
    bool SetTemperature(int channel, double degrees);
    bool SetOffset(int channel, double degrees);
    bool SetModuleTemperature(double degrees);
    // Temperatures swing by up to the amplitude over a minute; false when
    // the amplitude does not fit the module's tenths.
    bool SetDrift(double amplitudeDegrees);
    void SetSensorError(int channel, bool on);

    // A module that will not take a setting: a write touching a refused
    // register is answered with a device failure and changes nothing; reads
    // go on as before.
    void Refuse(uint16_t address) { refused_.insert(address); }
    void RefuseNone() { refused_.clear(); }

private:
    ByteArray Exception(uint8_t station, uint8_t function, uint8_t code) const;
    std::optional<ByteArray> Read(const ByteArray& f, uint64_t nowMs);
    std::optional<ByteArray> WriteOne(const ByteArray& f, uint64_t nowMs);
    std::optional<ByteArray> WriteMany(const ByteArray& f);
    bool Writable(uint16_t address) const;
    bool SetDegrees(uint16_t address, double degrees);
    int16_t Stored(uint16_t address) const;
    uint16_t Reading(int channel, uint64_t nowMs) const;
    bool Refuses(uint16_t first, uint32_t count) const;

    std::map<uint16_t, uint16_t> regs_;
    std::set<int> sensorErrors_;
    std::set<uint16_t> refused_;
    LineSettings line_;
    char model_ = 'R';
    uint64_t poweredAtMs_ = 0;
    double driftDegrees_ = 0;
};

}  // namespace sim
