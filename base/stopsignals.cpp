/*
 * Turns SIGINT and SIGTERM into a flag and a byte on a pipe; pipe and flag are ready before the
 * handler is installed.
 */
#include "base/stopsignals.h"

#include <poll.h>

#include <algorithm>
#include <limits>

namespace {

volatile sig_atomic_t g_stopSignal = 0;
int g_wakeFd = -1;

void OnStopSignal(int signo) {
    g_stopSignal = signo;
    SignalPipe::Poke(g_wakeFd);
}

}  // namespace

StopSignals::StopSignals() {
    g_wakeFd = wake_.WriteFd();
    g_stopSignal = 0;
    SignalPipe::Catch(SIGINT, OnStopSignal, SA_RESETHAND, &oldInt_);
    SignalPipe::Catch(SIGTERM, OnStopSignal, 0, &oldTerm_);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    g_wakeFd = -1;
}

bool StopSignals::Stopped() const { return g_stopSignal != 0; }

bool StopSignals::WaitUntil(Clock::time_point deadline) const {
    using std::chrono::milliseconds;
    for (;;) {
        if (Stopped())
            return false;
        // Rounded up, so 0.4 ms left polls for 1 ms instead of spinning at 0.
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return true;
        // A signal that came just after the check above has left its byte, so poll returns at
        // once.
        pollfd wake = {wake_.ReadFd(), POLLIN, 0};
        poll(&wake, 1, static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())));
    }
}
