#include "base/signalpipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

SignalPipe::SignalPipe() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
        fds_[0] = fds_[1] = -1;
}

SignalPipe::~SignalPipe() {
    for (int fd : fds_) {
        if (fd >= 0)
            close(fd);
    }
}

bool SignalPipe::Drain() {
    bool came = false;
    char bytes[64];
    while (read(fds_[0], bytes, sizeof bytes) > 0)
        came = true;
    return came;
}

void SignalPipe::Poke(int fd) {
    // write may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const char byte = 0;
    (void)!write(fd, &byte, 1);
    errno = savedErrno;
}

void SignalPipe::Catch(int signo, void (*handler)(int), int extraFlags, struct sigaction* old) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | extraFlags;
    sigaction(signo, &sa, old);
    // A parent may have started the program with the signal blocked (a
    // signal sent while the program was still being loaded then waits for
    // it): the handler is for hearing it, so it is let through from here.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signo);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
}
