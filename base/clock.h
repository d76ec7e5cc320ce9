// The millisecond tick counter: 32 bits, wrapping, from a monotonic clock.
#pragma once

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t GetTickCount() = 0;
};

class SystemClock : public Clock {
public:
    uint32_t GetTickCount() override;
};

// The process-wide counter for code that has no clock handed to it.
uint32_t GetTickCount();
