// Any bytes as the answer to any request: no crash, and an answer taken as
// good carries exactly what its request asked for.
#include <cstddef>
#include <cstdint>

#include "engine/request.h"

// The first four bytes build one of three requests and the rest go to CheckAnswer as its answer.
// Only an answer that comes back Ok is measured; any refusal passes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const auto station = data[0];
    const auto address = static_cast<uint16_t>(data[1] << 8 | data[2]);
    engine::Request request;
    switch (data[3] % 3) {
    case 0:
        // A byte of 126 lands here and asks for 2 registers; the count stays within 1 to 125.
        request = engine::Request::Read(station, address, static_cast<uint16_t>(1 + data[3] % 125));
        break;
    case 1:
        request = engine::Request::Write(station, address, {address});
        break;
    default:
        request = engine::Request::Write(station, address, {1, 2, 3});
        break;
    }
    const ByteArray answer(data + 4, data + size);
    const engine::Reply reply = engine::CheckAnswer(request, answer);
    if (reply.Ok()) {
        const size_t expected = request.function == engine::kReadHolding   ? request.count
                                : request.function == engine::kWriteSingle ? 1
                                                                           : 0;
        // A read of 2 registers must be 9 bytes long and yield 2 values; a write's answer is 8
        // bytes.
        if (reply.registers.size() != expected ||
            answer.size() != (request.function == engine::kReadHolding ? 5u + 2u * request.count : 8u))
            __builtin_trap();
    }
    return 0;
}
