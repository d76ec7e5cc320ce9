// SIGHUP asks a long-running program (the gateway) to read its
// configuration again rather than ending it, which is what the signal does
// by default. A byte on a pipe tells an event loop; the handler does
// nothing else, so the reading happens in the loop, never in the handler.
// Hangups that come before the loop has read the pipe are one reload.
#pragma once

#include <signal.h>

#include "base/signalpipe.h"

class HangupSignal {
public:
    HangupSignal();
    ~HangupSignal();
    HangupSignal(const HangupSignal&) = delete;
    HangupSignal& operator=(const HangupSignal&) = delete;

    // Readable once a hangup came: for an event loop to watch.
    int WakeFd() const { return wake_.ReadFd(); }
    // Empties the pipe; true when a hangup came since the last call.
    bool Take();

private:
    SignalPipe wake_;
    struct sigaction oldHup_ = {};
};
