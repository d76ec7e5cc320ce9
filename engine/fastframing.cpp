#include "engine/fastframing.h"

#include <chrono>
#include <cmath>
#include <thread>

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

// 3.5 characters of 11 bits at the line's rate, exactly: what a module
// needs between the end of its answer and the start of the next request.
uint32_t GapUs(long baud) {
    const long rate = baud > 0 ? baud : 9600;
    return static_cast<uint32_t>(std::ceil(3.5 * 11e6 / static_cast<double>(rate)));
}

}  // namespace

void FastFraming::Sleep(uint32_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

FastFraming::FastFraming(cComm& comm, Timer& poll, Clock& clock, int timeoutMs, Pause pause)
    : comm_(comm), poll_(poll), clock_(clock), timeoutMs_(timeoutMs), pause_(std::move(pause)) {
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
        // Whatever came before the request belongs to no answer of ours,
        // but it was on the line: the silence counts from it.
        lastByteAt_ = clock_.GetTickCount();
        heard_ = true;
    }
    return n >= 0;
}

Failure FastFraming::Transmit(const ByteArray& frame) {
    if (!comm_.PortOpen())
        return comm_.Lost() ? Failure::PortLost : Failure::PortClosed;
    if (!Drain())
        return Failure::PortLost;
    KeepSilence();
    if (!comm_.SendData(frame))
        return comm_.PortOpen() ? Failure::NoAnswer : Failure::PortLost;
    bytes_.clear();
    sentAt_ = lastByteAt_ = clock_.GetTickCount();
    requestEndMs_ = RequestEndMs(sentAt_, frame.size(), comm_.Baudrate());
    silenceMs_ = SilenceMs(comm_.Baudrate());
    waiting_ = true;
    poll_.SetEnabled(true);
    return Failure::None;
}

// The tick counter counts whole milliseconds: one tick may be a moment, so
// only the ticks after the first count as silence already kept.
void FastFraming::KeepSilence() {
    if (!heard_)
        return;
    heard_ = false;
    const uint32_t ticks = clock_.GetTickCount() - lastByteAt_;
    const uint64_t keptUs = ticks > 0 ? static_cast<uint64_t>(ticks - 1) * 1000 : 0;
    const uint32_t needUs = GapUs(comm_.Baudrate());
    if (keptUs < needUs)
        pause_(static_cast<uint32_t>(needUs - keptUs));
}

void FastFraming::StopWaiting() {
    waiting_ = false;
    poll_.SetEnabled(false);
}

void FastFraming::End(const ByteArray& bytes) {
    StopWaiting();
    const auto ms = static_cast<int32_t>(lastByteAt_ - requestEndMs_);
    endedAnswerTime_ = AnswerTime{ms > 0 ? ms : 0, kPollMs};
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
        heard_ = true;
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
