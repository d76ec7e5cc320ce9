// What each sample says beyond its readings: whether the module answered,
// and if not how its read failed; whether a channel's sensor is in error. A
// channel stands as the read that brought it last ended; each change of the
// line's state, and each sensor error that starts or ends, is one change,
// however many polls it lasts.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/request.h"
#include "watch/sample.h"

namespace watch {

// How one read ended.
struct ReadEnd {
    engine::Failure failure = engine::Failure::None;
    uint8_t exceptionCode = 0;  // with engine::Failure::Exception

    static ReadEnd Of(const engine::Reply& reply) { return {reply.failure, reply.exceptionCode}; }
    bool Ok() const { return failure == engine::Failure::None; }
    bool operator==(const ReadEnd& other) const {
        return failure == other.failure && exceptionCode == other.exceptionCode;
    }
    bool operator!=(const ReadEnd& other) const { return !(*this == other); }
};

struct HealthChange {
    static constexpr int kLine = -1;

    int64_t timeMs = 0;
    int channel = kLine;       // kLine: the module's answers, else the channel whose sensor changed
    ReadEnd line;              // kLine: how the temperatures' read ends now (Ok: the module answers again)
    ReadEnd was;               // kLine: how they ended before
    bool sensorError = false;  // a channel: its sensor is in error now, or reads again
    int16_t tenths = 0;        // a channel that reads again: its reading
};

class Health {
public:
    // temperatures and module: how the sample's two reads ended. The line
    // stands as the temperatures' read ended. A value that did not come
    // from a read said to have ended well counts as not answered. A read
    // dropped by its owner (the port closed, lent to a scan) says nothing
    // of the module and changes nothing of the line.
    std::vector<HealthChange> Update(const Sample& sample, ReadEnd temperatures, ReadEnd module);

    // A sample has brought this channel, answered or not.
    bool Heard(int channel) const { return heard_[static_cast<size_t>(channel)]; }
    // How the read that brought the channel last ended.
    const ReadEnd& ReadOf(int channel) const { return reads_[static_cast<size_t>(channel)]; }
    // The module's last answer for the channel was its sensor error.
    bool SensorError(int channel) const { return sensorErrors_[static_cast<size_t>(channel)]; }
    const ReadEnd& Line() const { return line_; }

private:
    std::array<ReadEnd, kValues> reads_{};
    std::array<bool, kValues> heard_{};
    std::array<bool, kValues> sensorErrors_{};
    ReadEnd line_;
};

}  // namespace watch
