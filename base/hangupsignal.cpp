/*
 * Turns SIGHUP into a byte on a pipe; the handler's descriptor is set before the handler is
 * installed.
 */
#include "base/hangupsignal.h"

namespace {

int g_hangupFd = -1;

void OnHangup(int) { SignalPipe::Poke(g_hangupFd); }

}  // namespace

HangupSignal::HangupSignal() {
    g_hangupFd = wake_.WriteFd();
    SignalPipe::Catch(SIGHUP, OnHangup, 0, &oldHup_);
}

HangupSignal::~HangupSignal() {
    sigaction(SIGHUP, &oldHup_, nullptr);
    g_hangupFd = -1;
}

bool HangupSignal::Take() { return wake_.Drain(); }
