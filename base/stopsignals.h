// SIGINT and SIGTERM end a long-running program (a watch, a commissioning
// run, the gateway) at its next step instead of killing it mid-row or
// mid-write. A byte on a pipe wakes a wait at once; the flag covers a signal
// that comes while a request is on the line, which then ends as usual. A second SIGINT (the
// handler resets itself) ends the program at once, for someone who will
// not wait for a long timeout.
#pragma once

#include <signal.h>

#include <chrono>

#include "base/signalpipe.h"

class StopSignals {
public:
    using Clock = std::chrono::steady_clock;

    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool Stopped() const;
    // Readable once a signal came: for an event loop to watch.
    int WakeFd() const { return wake_.ReadFd(); }

    // Waits until the deadline; false when a signal ended the wait.
    bool WaitUntil(Clock::time_point deadline) const;

private:
    SignalPipe wake_;
    struct sigaction oldInt_ = {};
    struct sigaction oldTerm_ = {};
};
