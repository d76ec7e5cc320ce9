// Reading every setting of a module, and its hardware ID, in six requests.
#pragma once

#include <cstdint>
#include <functional>

#include "base/event.h"
#include "commission/job.h"
#include "commission/settings.h"

namespace commission {

struct ModuleState {
    uint16_t hardwareId = 0;
    Values values;  // every setting present
};

class Readout : public Job {
public:
    Readout(Submit submit, uint8_t station) : Job(std::move(submit)), station_(station) {}

    void Start();
    bool Ok() const { return failure_.Ok(); }
    const ModuleState& State() const { return state_; }
    // The read that failed, when one did.
    const engine::Reply& Failure() const { return failure_; }

    Event<> Finished;

private:
    void Next();

    uint8_t station_;
    size_t step_ = 0;
    ModuleState state_;
    engine::Reply failure_;
};

}  // namespace commission
