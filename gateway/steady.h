// The one clock every thread's progress is told in: the steady clock's
// milliseconds since its epoch, which no change of the wall clock moves.
#pragma once

#include <chrono>
#include <cstdint>

namespace gateway {

inline int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace gateway
