// Samples as the tests of watching write them.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "watch/sample.h"

inline watch::Sample At(int64_t timeMs, std::initializer_list<int16_t> values) {
    watch::Sample s;
    s.timeMs = timeMs;
    size_t i = 0;
    for (const int16_t v : values)
        s.tenths[i++] = v;
    return s;
}
