// trm4820-sim: a simulated TRM4820 module on a pseudo-terminal, published to
// the tool as a COM number, or listening on TCP as a serial server. Speaks
// Modbus RTU at its own line rate, paces its answers like a real line, and
// takes commands on standard input.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "qtcore/qtcoreplatform.h"
#include "serial/portmap.h"
#include "sim/line.h"
#include "sim/options.h"
#include "sim/simport.h"

namespace {

int Usage(const std::string& message) {
    std::fprintf(stderr, "trm4820-sim: %s\n(see trm4820-sim --help)\n", message.c_str());
    return 2;
}

// The lowest port number the tool would not already take for another
// device: none by the default rule, none overridden in its settings.
int FreePort() {
    QtSettingsStore settings;
    return SimPort::FreePort(portmap::OverridesFrom(settings));
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<sim::Options> options = sim::ParseOptions(argc, argv, error);
    if (!options)
        return Usage(error);
    if (options->help) {
        std::fputs(sim::HelpText(), stdout);
        return 0;
    }
    if (options->serve.com == 0 && !options->serve.tcp) {
        options->serve.com = FreePort();
        if (options->serve.com == 0)
            return Usage("no free port number among 1-16; choose one with --com");
    }
    sim::StopOnSignals();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<sim::Module> modules = sim::ModulesOnLine(*options);
    return sim::Serve(modules, options->serve);
}
