// Figures of a line's traffic: requests, answers and each way a request
// failed, and the answer time's median and 95th percentile. The answer time
// is the module's own, from the end of the request on the line to the
// answer's last byte, as the framing timed it; a framing that reads the line
// at an interval knows it only to that interval, so the figures are upper
// bounds that close. Answer times are counted in 1 ms buckets, so memory
// stays fixed however long the watch runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "engine/engine.h"

namespace watch {

struct LineFigures {
    uint64_t requests = 0;  // frames put on the line, retries included
    uint64_t answers = 0;   // replies that were their request's
    uint64_t timeouts = 0;
    uint64_t crcErrors = 0;
    uint64_t exceptions = 0;
    uint64_t others = 0;  // another station's or function's answer, a short one, a lost port
    std::optional<int> medianMs;
    std::optional<int> p95Ms;
    int resolutionMs = 0;  // the coarsest the answer times were known to; 0 when untimed
};

class LineStats {
public:
    static constexpr int kLongestMs = 60000;  // longer answer times count as this

    void Sent() { ++figures_.requests; }
    // answerMs: the reply's own answer time when it has one, else from the
    // request's last frame to its reply.
    void Replied(const engine::Reply& reply, int answerMs);
    void Clear();

    LineFigures Figures() const;

private:
    std::optional<int> Percentile(double share) const;

    LineFigures figures_;
    std::vector<uint32_t> buckets_ = std::vector<uint32_t>(kLongestMs + 1);
    uint64_t timed_ = 0;
};

// Counts an engine's traffic into stats for as long as it lives; clock times
// the answers its framing did not time. A request that never went on the line (a closed or lost port
// refused it) is no traffic and is not counted.
class LineCounter {
public:
    LineCounter(engine::RequestEngine& engine, Clock& clock, LineStats& stats);
    ~LineCounter();
    LineCounter(const LineCounter&) = delete;
    LineCounter& operator=(const LineCounter&) = delete;

private:
    engine::RequestEngine& engine_;
    int sentId_ = 0;
    int repliedId_ = 0;
    uint32_t sentAt_ = 0;
    bool onLine_ = false;  // a frame went out since the last reply
};

}  // namespace watch
