#include "commission/readout.h"

namespace commission {

namespace {

// The registers the settings and the hardware ID live in, in runs the module
// reads at once; the gaps between them are registers it may not have.
struct Run {
    uint16_t address;
    uint16_t count;
};
constexpr Run kRuns[] = {
    {reg::kStationAddress, 2},  // station, baud rate
    {reg::kHardwareId, 3},      // hardware ID, stop bits, parity
    {reg::kBacklight, 1},
    {reg::kSensorType, 1},
    {reg::kChannelEnable1, reg::kChannels},
    {reg::kOffset1, reg::kChannels},
};

}  // namespace

void Readout::Start() {
    step_ = 0;
    failure_ = engine::Reply();
    failure_.failure = engine::Failure::None;
    Next();
}

void Readout::Next() {
    if (step_ == std::size(kRuns)) {
        Finished.Raise();
        return;
    }
    const Run run = kRuns[step_];
    Send(engine::Request::Read(station_, run.address, run.count), [this, run](const engine::Reply& reply) {
        if (!reply.Ok()) {
            failure_ = reply;
            Finished.Raise();
            return;
        }
        for (uint16_t i = 0; i < run.count; ++i) {
            const auto address = static_cast<uint16_t>(run.address + i);
            if (address == reg::kHardwareId)
                state_.hardwareId = reply.registers[i];
            for (size_t s = 0; s < Settings().size(); ++s) {
                if (Settings()[s].address == address)
                    state_.values[s] = reply.registers[i];
            }
        }
        ++step_;
        Next();
    });
}

}  // namespace commission
