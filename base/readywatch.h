// Tells when a descriptor has something to read, or has hung up (which a
// read then tells), from the event loop that runs its owner's timers: a
// line can be waited on instead of looked at every millisecond.
#pragma once

#include <cstdint>

#include "base/event.h"

class ReadyWatch {
public:
    virtual ~ReadyWatch() = default;
    // The descriptor watched from now on; -1 for none. A descriptor must
    // stop being watched (off, or another one) before it is closed.
    virtual void Watch(int fd) = 0;
    // Whether Ready is raised; off by default, and for a new descriptor.
    virtual void SetEnabled(bool on) = 0;
    // Blocks until the watched descriptor has something to read or has hung
    // up (true), or until us microseconds have passed (false), whether or
    // not Ready is on. For an answer already under way, where a pass of the
    // event loop for each wait would cost more than the wait itself.
    virtual bool WaitReady(uint32_t us) = 0;

    Event<> Ready;
};
