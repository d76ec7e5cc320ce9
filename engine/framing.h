// How a frame is put on a line and how the end of its answer is found: the
// seam between the request engine and a line. One frame is on its way at a
// time; the engine never transmits while an answer is awaited.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/request.h"

namespace engine {

class Framing {
public:
    virtual ~Framing() = default;

    // Writes the frame and starts waiting for its answer: Failure::None.
    // PortClosed or PortLost when nothing was written.
    virtual Failure Transmit(const ByteArray& frame) = 0;
    // The awaited answer is no longer wanted.
    virtual void StopWaiting() = 0;

    // Set by the engine. FrameEnded may come with no request awaited (a late
    // or unasked frame); Failed only while one is.
    std::function<void(const ByteArray& bytes)> FrameEnded;
    std::function<void(Failure why)> Failed;  // NoAnswer or PortLost

    // How long the module took over the frame FrameEnded hands on, when the
    // framing can tell; set just before FrameEnded.
    const std::optional<AnswerTime>& EndedAnswerTime() const { return endedAnswerTime_; }

    // The end of a request of `bytes` written at writtenAtMs at `baud`, in
    // ticks: 10 bits a character, the fewest a frame has, so that the time
    // from it to the answer's last byte is never too short.
    static uint32_t RequestEndMs(uint32_t writtenAtMs, size_t bytes, long baud) {
        const long rate = baud > 0 ? baud : 9600;
        return writtenAtMs + static_cast<uint32_t>(static_cast<long>(bytes) * 10 * 1000 / rate);
    }

protected:
    std::optional<AnswerTime> endedAnswerTime_;
};

}  // namespace engine
