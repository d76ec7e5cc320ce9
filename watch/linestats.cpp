/*
 * LineCounter listens to an engine's sent frames and replies and feeds them to LineStats, which
 * counts each reply by how it ended. Answer times go into a histogram, from which the median and
 * 95th percentile are worked out only when Figures is called.
 */
#include "watch/linestats.h"

#include <algorithm>
#include <cmath>

namespace watch {

void LineStats::Replied(const engine::Reply& reply, int answerMs) {
    using engine::Failure;
    switch (reply.failure) {
    case Failure::None:
        ++figures_.answers;
        if (reply.answerTime) {
            answerMs = reply.answerTime->ms;
            figures_.resolutionMs = std::max(figures_.resolutionMs, reply.answerTime->resolutionMs);
        }
        // The clamp keeps the index inside the buckets: 75000 ms counts in the last one, 60000.
        ++buckets_[static_cast<size_t>(std::clamp(answerMs, 0, kLongestMs))];
        ++timed_;
        break;
    case Failure::NoAnswer:
        ++figures_.timeouts;
        break;
    case Failure::BadCrc:
        ++figures_.crcErrors;
        break;
    case Failure::Exception:
        ++figures_.exceptions;
        break;
    case Failure::UnexpectedStation:
    case Failure::UnexpectedFunction:
    case Failure::UnexpectedLength:
    case Failure::WrongEcho:
    case Failure::PortLost:
        ++figures_.others;
        break;
    case Failure::PortClosed:  // never went on the line
    case Failure::Cancelled:   // dropped by its owner, not by the line
        break;
    }
}

void LineStats::Clear() {
    figures_ = LineFigures();
    std::fill(buckets_.begin(), buckets_.end(), 0);
    timed_ = 0;
}

// The smallest time that at least share of the answers took no longer than.
std::optional<int> LineStats::Percentile(double share) const {
    if (timed_ == 0)
        return std::nullopt;
    // With 10 timed answers, a share of 0.5 gives rank 5 and 0.95 gives rank 10; the walk stops at
    // the bucket where the running count reaches it.
    const auto rank = static_cast<uint64_t>(std::ceil(share * static_cast<double>(timed_)));
    uint64_t seen = 0;
    for (size_t ms = 0; ms < buckets_.size(); ++ms) {
        seen += buckets_[ms];
        if (seen >= std::max<uint64_t>(rank, 1))
            return static_cast<int>(ms);
    }
    return kLongestMs;
}

LineFigures LineStats::Figures() const {
    LineFigures f = figures_;
    f.medianMs = Percentile(0.5);
    f.p95Ms = Percentile(0.95);
    return f;
}

LineCounter::LineCounter(engine::RequestEngine& engine, Clock& clock, LineStats& stats) : engine_(engine) {
    // Both handlers keep references to the clock and stats, so those must outlive this object. A
    // retry overwrites sentAt_, so timing runs from the last frame.
    sentId_ = engine_.Sent.Listen([this, &clock, &stats](const ByteArray&) {
        sentAt_ = clock.GetTickCount();
        onLine_ = true;
        stats.Sent();
    });
    repliedId_ = engine_.Replied.Listen([this, &clock, &stats](const engine::Reply& reply) {
        if (!onLine_)
            return;
        onLine_ = false;
        // Unsigned subtraction survives a wrap of the tick count: sent at 0xFFFFFFF0, answered at
        // 0x10, gives 32 ms.
        stats.Replied(reply, static_cast<int>(std::min<uint32_t>(clock.GetTickCount() - sentAt_, INT32_MAX)));
    });
}

LineCounter::~LineCounter() {
    engine_.Sent.Unlisten(sentId_);
    engine_.Replied.Unlisten(repliedId_);
}

}  // namespace watch
