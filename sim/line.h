// Serving simulated modules on a pseudo-terminal published as a COM number,
// or over TCP as a serial server would: answers paced like a real line at
// the module's rate, the named faults, and the control commands read on
// standard input.
#pragma once

#include <optional>
#include <vector>

#include "serial/portmap.h"
#include "sim/module.h"

namespace sim {

// How the line is served, as the command line set it.
struct ServeOptions {
    int com = 0;           // the port number published
    int splitMs = 150;     // the pause inside a split answer
    int turnaroundMs = 5;  // from the request's last byte on the line to the answer
    bool quiet = false;    // no traffic lines on standard error
    bool stamp = false;    // "sent <microseconds>" after each answer's last byte
    Fault fault = Fault::None;
    // Where to listen as a serial server, instead of publishing a
    // pseudo-terminal.
    std::optional<portmap::NetworkAddress> tcp;
};

// SIGINT, SIGTERM and SIGHUP end Serve at its next step, so the published
// link is removed; a reader that went away (SIGPIPE) is not fatal.
void StopOnSignals();

// Serves the modules until "quit" or a stop signal. The first module sets
// the line; the others share it at their own stations. Returns the exit
// status: 1 when the port cannot be published (or the address listened at).
int Serve(std::vector<Module>& modules, const ServeOptions& options);

}  // namespace sim
