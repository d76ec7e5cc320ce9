#include "engine/fastframing.h"

#include <cmath>

#include "serial/pcomm.h"

namespace engine {

namespace {

constexpr int kChunk = 512;

// 3.5 characters of 11 bits at the line's rate.
uint32_t SilenceMs(long baud) {
    if (baud <= 0)
        return FastFraming::kMinSilenceMs;
    const auto ms = static_cast<uint32_t>(std::ceil(3.5 * 11000.0 / static_cast<double>(baud)));
    return ms > FastFraming::kMinSilenceMs ? ms : FastFraming::kMinSilenceMs;
}

}  // namespace

FastFraming::FastFraming(cComm& comm, Timer& poll, Clock& clock, int timeoutMs)
    : comm_(comm), poll_(poll), clock_(clock), timeoutMs_(timeoutMs) {
    poll_.SetEnabled(false);
    poll_.SetInterval(kPollMs);
    pollId_ = poll_.Tick.Listen([this] { Poll(); });
}

FastFraming::~FastFraming() {
    poll_.SetEnabled(false);
    poll_.Tick.Unlisten(pollId_);
}

bool FastFraming::Drain() {
    uint8_t chunk[kChunk];
    int n;
    while ((n = comm_.ReadNow(chunk, kChunk)) > 0) {
        // whatever came before the request belongs to no answer of ours
    }
    return n >= 0;
}

Failure FastFraming::Transmit(const ByteArray& frame) {
    if (!comm_.PortOpen())
        return comm_.Lost() ? Failure::PortLost : Failure::PortClosed;
    if (!Drain())
        return Failure::PortLost;
    if (!comm_.SendData(frame))
        return comm_.PortOpen() ? Failure::NoAnswer : Failure::PortLost;
    bytes_.clear();
    sentAt_ = lastByteAt_ = clock_.GetTickCount();
    silenceMs_ = SilenceMs(comm_.Baudrate());
    waiting_ = true;
    poll_.SetEnabled(true);
    return Failure::None;
}

void FastFraming::StopWaiting() {
    waiting_ = false;
    poll_.SetEnabled(false);
}

void FastFraming::End(const ByteArray& bytes) {
    StopWaiting();
    if (FrameEnded)
        FrameEnded(bytes);
}

void FastFraming::Poll() {
    if (!waiting_)
        return;
    uint8_t chunk[kChunk];
    const int n = comm_.ReadNow(chunk, kChunk);
    const uint32_t now = clock_.GetTickCount();
    if (n < 0) {
        StopWaiting();
        if (Failed)
            Failed(Failure::PortLost);
        return;
    }
    if (n > 0) {
        bytes_.insert(bytes_.end(), chunk, chunk + n);
        lastByteAt_ = now;
    }
    const auto expected = rtu::AnswerLength(bytes_);
    if (expected && bytes_.size() >= *expected) {
        bytes_.resize(*expected);
        End(bytes_);
        return;
    }
    // Silence ends only a frame whose length its first bytes cannot tell: a
    // USB adapter or a busy machine may pause after the first byte or two.
    const bool lengthUnknowable = !expected && bytes_.size() >= 3;
    if (lengthUnknowable && now - lastByteAt_ > silenceMs_) {
        End(bytes_);
        return;
    }
    if (now - sentAt_ > static_cast<uint32_t>(timeoutMs_)) {
        if (!bytes_.empty()) {
            End(bytes_);
            return;
        }
        StopWaiting();
        if (Failed)
            Failed(Failure::NoAnswer);
    }
}

}  // namespace engine
