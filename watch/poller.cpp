#include "watch/poller.h"

#include <algorithm>

namespace watch {

Poller::Poller(Submit submit, Timer& timer, WallClock now)
    : submit_(std::move(submit)), timer_(timer), now_(std::move(now)) {
    timer_.SetEnabled(false);
    timer_.SetInterval(intervalMs_);
    tickId_ = timer_.Tick.Listen([this] { Poll(); });
}

Poller::~Poller() {
    *alive_ = false;
    timer_.SetEnabled(false);
    timer_.Tick.Unlisten(tickId_);
}

void Poller::SetIntervalMs(int ms) {
    intervalMs_ = std::max(ms, 1);
    timer_.SetInterval(intervalMs_);
}

void Poller::Start() {
    if (running_)
        return;
    running_ = true;
    timer_.SetInterval(intervalMs_);
    timer_.SetEnabled(true);
    Poll();
}

void Poller::Stop() {
    running_ = false;
    timer_.SetEnabled(false);
    ++generation_;
    inFlight_ = false;
}

// The temperatures, then the module temperature; the sample is reported
// once both have ended, whatever each brought.
void Poller::Poll() {
    if (!running_ || inFlight_)
        return;
    inFlight_ = true;
    const uint64_t generation = generation_;
    const int64_t startedMs = now_();
    const std::weak_ptr<bool> alive = alive_;
    const uint8_t station = station_;
    submit_(TemperaturesRead(station), [this, alive, generation, startedMs, station](const engine::Reply& temps) {
        if (alive.expired() || generation != generation_)
            return;
        // Requests dropped by their owner (the port closed, or lent to a
        // scan) end the sample: a second read would go out at the worst time.
        if (temps.failure == engine::Failure::Cancelled) {
            inFlight_ = false;
            Taken.Raise(FromRegisters(startedMs, nullptr, nullptr));
            return;
        }
        auto first = std::make_shared<engine::Reply>(temps);
        submit_(ModuleTemperatureRead(station),
                [this, alive, generation, startedMs, first](const engine::Reply& module) {
                    if (alive.expired() || generation != generation_)
                        return;
                    inFlight_ = false;
                    const Sample sample = FromRegisters(startedMs, first->Ok() ? &first->registers : nullptr,
                                                        module.Ok() ? &module.registers : nullptr);
                    Taken.Raise(sample);
                });
    });
}

}  // namespace watch
