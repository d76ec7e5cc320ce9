// A window timer as the program uses it: an on/off switch (switching on
// starts a fresh interval), an interval that can be read back, and a tick
// that reaches its listeners in the order in which they began to listen.
#pragma once

#include "base/event.h"

class Timer {
public:
    virtual ~Timer() = default;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;

    Event<> Tick;
};

// One pass of the event loop on demand, from inside a handler.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void DoEvents() = 0;
};
