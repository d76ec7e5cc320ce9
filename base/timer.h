// A window timer as the program uses it: an on/off switch (switching on
// starts a fresh interval), an interval that can be read back, and a tick
// that reaches its listeners in the order in which they began to listen.
#pragma once

#include <memory>

#include "base/event.h"
#include "base/readywatch.h"

class Timer {
public:
    virtual ~Timer() = default;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    // A watch on descriptors that reports on the event loop this timer
    // ticks on, so the two never race; none where that loop cannot watch
    // descriptors (virtual time in tests).
    virtual std::unique_ptr<ReadyWatch> NewReadyWatch() { return nullptr; }

    Event<> Tick;
};

// One pass of the event loop on demand, from inside a handler.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void DoEvents() = 0;
};
