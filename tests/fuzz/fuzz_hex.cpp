// The hex-text parser: any text either fails whole or yields bytes that
// print and parse back to themselves.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtu/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto bytes = rtu::GetByteArrForHexString(text, " ");
    if (bytes) {
        if (bytes->empty())
            __builtin_trap();
        const auto again = rtu::GetByteArrForHexString(rtu::GetHEXString(*bytes), " ");
        if (!again || *again != *bytes)
            __builtin_trap();
    }
    return 0;
}
