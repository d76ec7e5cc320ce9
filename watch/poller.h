// Polls a module for samples at an interval through whatever queue the
// caller's requests go through, so a poll waits its turn behind other
// requests and never interleaves with them on the line. A poll still on its
// way when the interval comes round again is not doubled: that tick is
// skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/event.h"
#include "base/timer.h"
#include "engine/engine.h"
#include "watch/sample.h"

namespace watch {

class Poller {
public:
    using Submit = std::function<void(const engine::Request&, engine::RequestEngine::Done)>;

    // timer is the poller's own; now stamps each sample with the time its
    // poll began.
    Poller(Submit submit, Timer& timer, WallClock now);
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    void SetStation(uint8_t station) { station_ = station; }
    void SetIntervalMs(int ms);
    int IntervalMs() const { return intervalMs_; }

    // The first poll goes at once.
    void Start();
    // A poll on its way still ends, but its sample is not reported.
    void Stop();
    bool Running() const { return running_; }

    Event<const Sample&> Taken;

private:
    void Poll();

    Submit submit_;
    Timer& timer_;
    WallClock now_;
    int tickId_ = 0;
    uint8_t station_ = 1;
    int intervalMs_ = 1000;
    bool running_ = false;
    bool inFlight_ = false;
    uint64_t generation_ = 0;  // a poll begun before the last Stop reports nothing
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace watch
