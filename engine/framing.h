// How a frame is put on a line and how the end of its answer is found: the
// seam between the request engine and a line. One frame is on its way at a
// time; the engine never transmits while an answer is awaited.
#pragma once

#include <functional>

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
};

}  // namespace engine
