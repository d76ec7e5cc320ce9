#include "engine/fastframing.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "serial/pcomm.h"

namespace engine {

namespace {

constexpr int kChunk = 512;
constexpr long kDefaultBaud = 9600;
constexpr size_t kShortestAnswer = 5;  // station, function | 0x80, code, CRC

}  // namespace

double FastFraming::CharacterUs(long baud, int bitsPerCharacter) {
    const long rate = baud > 0 ? baud : kDefaultBaud;
    return 1e6 * bitsPerCharacter / static_cast<double>(rate);
}

uint32_t FastFraming::GapUs(long baud, int bitsPerCharacter) {
    return static_cast<uint32_t>(std::ceil(3.5 * CharacterUs(baud, bitsPerCharacter)));
}

void FastFraming::Sleep(uint32_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

FastFraming::FastFraming(cComm& comm, Timer& timer, Clock& clock, int timeoutMs, Pause pause)
    : comm_(comm),
      timer_(timer),
      clock_(clock),
      timeoutMs_(timeoutMs),
      pause_(std::move(pause)),
      watch_(timer.NewReadyWatch()) {
    timer_.SetEnabled(false);
    timer_.SetInterval(kPollMs);
    tickId_ = timer_.Tick.Listen([this] {
        if (watching_)
            Deadline();
        else
            Read();
    });
    if (watch_)
        readyId_ = watch_->Ready.Listen([this] { Read(); });
}

FastFraming::~FastFraming() {
    timer_.SetEnabled(false);
    timer_.Tick.Unlisten(tickId_);
}

bool FastFraming::Drain() {
    uint8_t chunk[kChunk];
    int n;
    while ((n = comm_.ReadNow(chunk, kChunk)) > 0) {
        // Whatever came before the request belongs to no answer of ours,
        // but it was on the line: the silence counts from it.
        lastByteAtUs_ = clock_.MicrosecondsNow();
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
    const int bits = comm_.BitsPerCharacter();
    characterUs_ = CharacterUs(comm_.Baudrate(), bits);
    sentAtUs_ = lastByteAtUs_ = clock_.MicrosecondsNow();
    requestEndUs_ = sentAtUs_ + static_cast<uint64_t>(static_cast<double>(frame.size()) * characterUs_);
    const uint32_t gapUs = GapUs(comm_.Baudrate(), bits);
    silenceUs_ = gapUs > kMinSilenceUs ? gapUs : kMinSilenceUs;
    waiting_ = true;
    StartWaiting();
    return Failure::None;
}

// The first request on a port (or on the port opened again) gets a watch
// of its own on the descriptor; without one, the timer polls.
void FastFraming::StartWaiting() {
    const int fd = comm_.Descriptor();
    watching_ = watch_ && fd >= 0;
    if (!watching_) {
        timer_.SetInterval(kPollMs);
        timer_.SetEnabled(true);
        return;
    }
    if (fd != watchedFd_ || comm_.Openings() != watchedOpening_) {
        watch_->Watch(fd);
        watchedFd_ = fd;
        watchedOpening_ = comm_.Openings();
    }
    // Nothing can be answered before the request has left the line: one look
    // then, and Follow takes the answer from there. The descriptor's watch
    // stays off unless the module is slow: switching it costs the event
    // loop a pass of its own each time.
    const uint64_t now = clock_.MicrosecondsNow();
    timer_.SetInterval(requestEndUs_ > now ? static_cast<int>((requestEndUs_ - now) / 1000) : 0);
    timer_.SetEnabled(true);
}

// The sooner of the timeout and, for a frame of unknown length, the silence
// that ends it, in whole milliseconds and never before the moment. An answer
// whose length is known cannot come faster than the line carries it: rather
// than be woken by each of its bytes, the framing sleeps through all of them
// but the last (its timer counts whole milliseconds, so a little less), and
// waits on the descriptor again for the rest, which ends the answer the
// moment it comes.
void FastFraming::WaitMore(uint64_t nowUs) {
    const uint64_t due = Due();
    const uint64_t wakeUs = WakeAt();
    if (wakeUs >= nowUs + 1000 && wakeUs < due) {
        watch_->SetEnabled(false);
        timer_.SetInterval(static_cast<int>((wakeUs - nowUs) / 1000));
        timer_.SetEnabled(true);
        return;
    }
    watch_->SetEnabled(true);
    const uint64_t leftUs = due > nowUs ? due - nowUs : 0;
    timer_.SetInterval(static_cast<int>((leftUs + 999) / 1000));
    timer_.SetEnabled(true);
}

void FastFraming::KeepSilence() {
    if (!heard_)
        return;
    heard_ = false;
    const uint64_t keptUs = clock_.MicrosecondsNow() - lastByteAtUs_;
    const uint32_t needUs = GapUs(comm_.Baudrate(), comm_.BitsPerCharacter());
    if (keptUs < needUs)
        pause_(static_cast<uint32_t>(needUs - keptUs));
}

void FastFraming::StopWaiting() {
    waiting_ = false;
    timer_.SetEnabled(false);
    if (watch_)
        watch_->SetEnabled(false);
}

void FastFraming::End(const ByteArray& bytes) {
    StopWaiting();
    const int64_t us = static_cast<int64_t>(lastByteAtUs_ - requestEndUs_);
    const int64_t kept = us > 0 ? us : 0;
    endedAnswerTime_ =
        AnswerTime{static_cast<int>((kept + 999) / 1000), kPollMs, watching_ ? static_cast<int>(kept) : 0};
    if (FrameEnded)
        FrameEnded(bytes);
}

void FastFraming::Deadline() {
    timer_.SetEnabled(false);
    Read();
}

void FastFraming::Read() {
    if (!waiting_ || Take())
        return;
    if (watching_)
        Follow();
}

// An answer under way is followed here to its end without a pass of the
// event loop for each wait: sleeping through the bytes its length says are
// still to come, blocking on the descriptor for the rest. Only for a while:
// a module that is slow to begin, or silent, is waited for by the event
// loop, so the thread's other work is held up for kFollowUs at most. Entered
// from the event loop only, never from Transmit, so that a run of requests
// does not nest one in another's wait.
void FastFraming::Follow() {
    const uint64_t until = clock_.MicrosecondsNow() + kFollowUs;
    while (true) {
        const uint64_t now = clock_.MicrosecondsNow();
        const uint64_t due = std::min(Due(), until);
        if (now >= due)
            break;
        const uint64_t wake = WakeAt();
        if (wake > now) {
            if (wake >= due)
                break;
            pause_(static_cast<uint32_t>(wake - now));
        } else if (!watch_->WaitReady(static_cast<uint32_t>(due - now))) {
            break;
        }
        if (Take())
            return;
    }
    WaitMore(clock_.MicrosecondsNow());
}

// The time the answer on the line times out, or a frame of unknown length
// ends by its silence, whichever is sooner.
uint64_t FastFraming::Due() const {
    uint64_t due = sentAtUs_ + static_cast<uint64_t>(timeoutMs_) * 1000;
    if (!rtu::AnswerLength(bytes_) && bytes_.size() >= 3)
        due = std::min(due, lastByteAtUs_ + silenceUs_ + 1);
    return due;
}

// An answer cannot come faster than the line carries it: the moment all but
// the last byte it surely has can be there (0 when nothing tells).
uint64_t FastFraming::WakeAt() const {
    const auto expected = rtu::AnswerLength(bytes_);
    // Begun, but too short to tell its length: it is at least as long as the
    // shortest answer, an exception's.
    const size_t atLeast = expected ? *expected : !bytes_.empty() && bytes_.size() < 3 ? kShortestAnswer : 0;
    if (bytes_.size() + 1 >= atLeast)
        return 0;
    return lastByteAtUs_ + static_cast<uint64_t>(static_cast<double>(atLeast - bytes_.size() - 1) * characterUs_);
}

// Reads what has come and ends the request when it can: true when it ended
// (its receivers may have begun the next one by then).
bool FastFraming::Take() {
    uint8_t chunk[kChunk];
    const int n = comm_.ReadNow(chunk, kChunk);
    const uint64_t now = clock_.MicrosecondsNow();
    if (n < 0) {
        StopWaiting();
        if (Failed)
            Failed(Failure::PortLost);
        return true;
    }
    if (n > 0) {
        bytes_.insert(bytes_.end(), chunk, chunk + n);
        lastByteAtUs_ = now;
        heard_ = true;
    }
    const auto expected = rtu::AnswerLength(bytes_);
    if (expected && bytes_.size() >= *expected) {
        bytes_.resize(*expected);
        End(bytes_);
        return true;
    }
    // Silence ends only a frame whose length its first bytes cannot tell: a
    // USB adapter or a busy machine may pause after the first byte or two.
    const bool lengthUnknowable = !expected && bytes_.size() >= 3;
    if (lengthUnknowable && now - lastByteAtUs_ > silenceUs_) {
        End(bytes_);
        return true;
    }
    if (now - sentAtUs_ >= static_cast<uint64_t>(timeoutMs_) * 1000) {
        if (!bytes_.empty()) {
            End(bytes_);
            return true;
        }
        StopWaiting();
        if (Failed)
            Failed(Failure::NoAnswer);
        return true;
    }
    return false;
}

}  // namespace engine
