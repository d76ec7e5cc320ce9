// The quick way to end an answer, for programs that wait on each request:
// the answer is complete as soon as its first bytes tell its length and that
// many have come; an answer whose length they do not tell ends after 3.5
// characters of silence; with nothing at all the request times out. The
// next request keeps 3.5 characters of silence after the last byte heard,
// which is how a module on the line tells where a frame begins.
#pragma once

#include <cstdint>
#include <functional>

#include "base/clock.h"
#include "base/timer.h"
#include "engine/framing.h"
#include "serial/ccomm.h"

namespace engine {

class FastFraming : public Framing {
public:
    static constexpr int kPollMs = 1;
    static constexpr uint32_t kMinSilenceMs = 5;  // scheduling slack at high rates

    // Waits so many microseconds; a seam so tests keep virtual time.
    using Pause = std::function<void(uint32_t us)>;
    static void Sleep(uint32_t us);

    // comm opens, configures and writes the port; its own poll stays off.
    // poll is a timer of the framing's own.
    FastFraming(cComm& comm, Timer& poll, Clock& clock, int timeoutMs = 1000, Pause pause = Sleep);
    ~FastFraming() override;
    FastFraming(const FastFraming&) = delete;
    FastFraming& operator=(const FastFraming&) = delete;

    void SetTimeout(int ms) { timeoutMs_ = ms; }

    Failure Transmit(const ByteArray& frame) override;
    void StopWaiting() override;

private:
    void Poll();
    void End(const ByteArray& bytes);
    bool Drain();  // false when the port went away or cannot be read
    void KeepSilence();

    cComm& comm_;
    Timer& poll_;
    Clock& clock_;
    int timeoutMs_;
    Pause pause_;
    bool heard_ = false;  // bytes came since the last request went out
    int pollId_ = 0;
    bool waiting_ = false;
    ByteArray bytes_;
    uint32_t sentAt_ = 0;
    uint32_t requestEndMs_ = 0;
    uint32_t lastByteAt_ = 0;
    uint32_t silenceMs_ = kMinSilenceMs;
};

}  // namespace engine
