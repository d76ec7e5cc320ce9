#include "base/hangupsignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

int g_hangupFd = -1;

void OnHangup(int) {
    const int savedErrno = errno;
    const char byte = 0;
    (void)!write(g_hangupFd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

HangupSignal::HangupSignal() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
    g_hangupFd = wake_[1];
    struct sigaction sa = {};
    sa.sa_handler = OnHangup;
    sigemptyset(&sa.sa_mask);
    // Restarting keeps the port's and the file's system calls whole.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &sa, &oldHup_);
}

HangupSignal::~HangupSignal() {
    sigaction(SIGHUP, &oldHup_, nullptr);
    g_hangupFd = -1;
    for (int fd : wake_) {
        if (fd >= 0)
            close(fd);
    }
}

bool HangupSignal::Take() {
    bool came = false;
    char bytes[64];
    while (read(wake_[0], bytes, sizeof bytes) > 0)
        came = true;
    return came;
}
