// A pipe a signal handler writes a byte to, so that an event loop or a poll
// wakes at once on the signal while the handler does nothing it could not
// do safely. Non-blocking at both ends: a burst of signals that fills it
// loses nothing, one byte or many mean the same.
#pragma once

#include <signal.h>

class SignalPipe {
public:
    SignalPipe();
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // Readable once a signal came.
    int ReadFd() const { return fds_[0]; }
    // For the handler: where Poke writes.
    int WriteFd() const { return fds_[1]; }
    // Empties the pipe; true when anything was in it.
    bool Drain();

    // From a handler: one byte on fd, errno kept as the handler found it.
    static void Poke(int fd);
    // Catches signo with handler, restarting interrupted system calls (so
    // that the port's and the file's stay whole) plus extraFlags; the action
    // it replaces goes to old, for the caller to put back. A signal this
    // thread had blocked is let through.
    static void Catch(int signo, void (*handler)(int), int extraFlags, struct sigaction* old);

private:
    int fds_[2] = {-1, -1};
};
