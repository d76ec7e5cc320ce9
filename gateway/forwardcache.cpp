/*
 * Answers a read of temperatures from values already polled, laid out as the station's own frame:
 * header, big-endian words, CRC.
 */
#include "gateway/forwardcache.h"

#include "module/registers.h"

namespace gateway {

std::optional<engine::Reply> CachedTemperatures(const engine::Request& request,
                                                const std::vector<uint16_t>& temperatures, int64_t ageMs, int cacheMs) {
    // The size check backs the iterators below: with all channels present, a range that passes
    // lies inside the vector.
    if (cacheMs <= 0 || ageMs < 0 || ageMs >= cacheMs || request.function != engine::kReadHolding ||
        temperatures.size() != static_cast<size_t>(reg::kChannels) || request.count == 0 ||
        request.address < reg::kTemperature1 || request.address + request.count > reg::kTemperature1 + reg::kChannels)
        return std::nullopt;
    engine::Reply reply;
    reply.failure = engine::Failure::None;
    const auto first = temperatures.begin() + (request.address - reg::kTemperature1);
    reply.registers.assign(first, first + request.count);
    // The byte count fits its byte, as the range check limits count to kChannels.
    reply.answer = {request.station, request.function, static_cast<uint8_t>(request.count * 2)};
    for (const uint16_t value : reply.registers)
        rtu::AppendWord(reply.answer, value);
    // Last, since the CRC covers everything before it.
    rtu::AppendCrc(reply.answer);
    return reply;
}

}  // namespace gateway
