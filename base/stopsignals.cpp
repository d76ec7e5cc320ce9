#include "base/stopsignals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

volatile sig_atomic_t g_stopSignal = 0;
int g_wakeFd = -1;

void OnStopSignal(int signo) {
    const int savedErrno = errno;
    g_stopSignal = signo;
    const char byte = 0;
    (void)!write(g_wakeFd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
    g_wakeFd = wake_[1];
    g_stopSignal = 0;
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // Restarting keeps the port's and the file's system calls whole.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &sa, &oldInt_);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &oldTerm_);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    g_wakeFd = -1;
    for (int fd : wake_) {
        if (fd >= 0)
            close(fd);
    }
}

bool StopSignals::Stopped() const { return g_stopSignal != 0; }

bool StopSignals::WaitUntil(Clock::time_point deadline) const {
    using std::chrono::milliseconds;
    for (;;) {
        if (Stopped())
            return false;
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return true;
        pollfd wake = {wake_[0], POLLIN, 0};
        poll(&wake, 1, static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())));
    }
}
