// The quick way to end an answer, for programs that wait on each request:
// the answer is complete as soon as its first bytes tell its length and that
// many have come; an answer whose length they do not tell ends after 3.5
// characters of silence; with nothing at all the request times out. The
// next request keeps 3.5 characters of silence after the last byte heard,
// which is how a module on the line tells where a frame begins.
//
// Where the port has a descriptor and the timer's event loop can watch it,
// the framing sleeps until bytes come or a deadline passes (the timeout, or
// the silence that ends a frame of unknown length); otherwise it looks at
// the port every millisecond of the timer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/clock.h"
#include "base/readywatch.h"
#include "base/timer.h"
#include "engine/framing.h"
#include "serial/ccomm.h"

namespace engine {

class FastFraming : public Framing {
public:
    static constexpr int kPollMs = 1;
    // Bytes reach a program in bursts (a USB adapter hands them over every
    // millisecond or so, a busy machine later still), so a pause in what is
    // read is not always a pause on the line: a frame is ended by silence
    // only after at least this long. The silence before a request needs no
    // such slack: it counts from when the last byte was read, which is after
    // it was on the line.
    static constexpr uint32_t kMinSilenceUs = 5000;
    // The longest an answer under way is followed without the event loop.
    static constexpr uint64_t kFollowUs = 50000;

    // Waits so many microseconds; a seam so tests keep virtual time.
    using Pause = std::function<void(uint32_t us)>;
    static void Sleep(uint32_t us);

    // comm opens, configures and writes the port; its own poll stays off.
    // timer is the framing's own: its deadline, or its poll.
    FastFraming(cComm& comm, Timer& timer, Clock& clock, int timeoutMs = 1000, Pause pause = Sleep);
    ~FastFraming() override;
    FastFraming(const FastFraming&) = delete;
    FastFraming& operator=(const FastFraming&) = delete;

    void SetTimeout(int ms) { timeoutMs_ = ms; }

    Failure Transmit(const ByteArray& frame) override;
    void StopWaiting() override;

    // A character's time on the line in microseconds at the port's settings
    // (nanoseconds would add nothing a module notices); the silence of 3.5 of
    // them that separates frames.
    static double CharacterUs(long baud, int bitsPerCharacter);
    static uint32_t GapUs(long baud, int bitsPerCharacter);

    // Waits until the line has been silent 3.5 characters since the last
    // byte this framing heard, once after each answer: Transmit does it, and
    // so must whoever writes a frame on the same line another way.
    void KeepSilence();

private:
    void StartWaiting();
    void Read();
    void Deadline();
    void WaitMore(uint64_t nowUs);
    void Follow();
    bool Take();
    uint64_t Due() const;
    uint64_t WakeAt() const;
    void End(const ByteArray& bytes);
    bool Drain();  // false when the port went away or cannot be read

    cComm& comm_;
    Timer& timer_;
    Clock& clock_;
    int timeoutMs_;
    Pause pause_;
    std::unique_ptr<ReadyWatch> watch_;  // none: the timer polls
    int watchedFd_ = -1;
    uint32_t watchedOpening_ = 0;
    bool watching_ = false;  // this request waits on the descriptor
    int tickId_ = 0;
    int readyId_ = 0;
    bool heard_ = false;  // bytes came since the last request went out
    bool waiting_ = false;
    ByteArray bytes_;
    uint64_t sentAtUs_ = 0;
    uint64_t requestEndUs_ = 0;
    uint64_t lastByteAtUs_ = 0;
    uint32_t silenceUs_ = kMinSilenceUs;
    double characterUs_ = 0;
};

}  // namespace engine
