/*
 * Takes ticks and microseconds from the steady clock and wall time from the system clock, whose
 * values are not comparable.
 */
#include "base/clock.h"

#include <chrono>

uint32_t GetTickCount() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    // Keeps the low 32 bits: 4294967296 ms gives 0, yet unsigned subtraction of two ticks still
    // spans one wrap.
    return static_cast<uint32_t>(ms.count());
}

// Without the :: this would call itself for ever.
uint32_t SystemClock::GetTickCount() { return ::GetTickCount(); }

uint64_t SystemClock::MicrosecondsNow() {
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint64_t>(us.count());
}

int64_t SystemClock::WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
