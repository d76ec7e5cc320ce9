// The millisecond tick counter: 32 bits, wrapping, from a monotonic clock;
// and the same clock in microseconds, for what a millisecond is too coarse
// to measure (the silences of a fast line).
#pragma once

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t GetTickCount() = 0;
    // Microseconds on the same clock, 64 bits (never wrapping). A clock that
    // only knows milliseconds gives those.
    virtual uint64_t MicrosecondsNow() { return static_cast<uint64_t>(GetTickCount()) * 1000; }
    // The wall clock: milliseconds since 1970 in UTC, for the times a person
    // reads (it may jump when the system's time is set).
    virtual int64_t WallClockMs() = 0;
};

class SystemClock : public Clock {
public:
    uint32_t GetTickCount() override;
    uint64_t MicrosecondsNow() override;
    int64_t WallClockMs() override;
};

// The process-wide counter for code that has no clock handed to it.
uint32_t GetTickCount();
