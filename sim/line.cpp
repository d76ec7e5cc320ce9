/*
 * Hands the line server a stop flag that SIGINT, SIGTERM and SIGHUP raise.
 */
#include "sim/line.h"

#include <signal.h>

#include "sim/lineserver.h"

namespace sim {

namespace {

// Never cleared here: once raised, it stays so for later Serve calls.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

}  // namespace

void StopOnSignals() {
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int Serve(std::vector<Module>& modules, const ServeOptions& options) {
    return LineServer(modules, options).Run(g_stop);
}

}  // namespace sim
