// Decoding any bytes under any pending code and any model choice: no crash,
// and every list row it selects exists.
#include <cstddef>
#include <cstdint>

#include "app/main/buttons.h"
#include "app/main/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const int32_t code = static_cast<int8_t>(data[0]);
    decode::Context context;
    context.modelRow = static_cast<int>(data[1] % 5) - 1;
    context.sensorRows = data[2] % 12;
    const ByteArray frame(data + 3, data + size);
    for (const auto& u : decode::DecodeAnswer(frame, code, context)) {
        if (u.kind != decode::Update::Kind::SelectRow || u.row < 0)
            continue;
        const std::vector<std::string>* rows = buttons::RowsOf(u.control);
        const int limit = rows ? static_cast<int>(rows->size()) : context.sensorRows;
        if (u.row >= limit)
            __builtin_trap();
    }
    return 0;
}
