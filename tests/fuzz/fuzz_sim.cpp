// The simulator's request handling: any frame, with or without a valid CRC.
#include <cstddef>
#include <cstdint>

#include "rtu/codec.h"
#include "sim/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Module module;
    module.PowerUp(0);
    const ByteArray raw(data, data + size);
    ByteArray framed = raw;
    rtu::AppendCrc(framed);
    for (const ByteArray& frame : {raw, framed}) {
        const auto answer = module.Handle(frame, size);
        if (answer && (answer->size() < 5 || !rtu::CheckCRC(*answer, static_cast<int16_t>(answer->size()))))
            __builtin_trap();
    }
    return 0;
}
