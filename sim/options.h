// The simulator's command line: the module it starts as, the other stations
// on its line, and how the line is served.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/line.h"
#include "sim/module.h"

namespace sim {

// A line's stations, the first module's included: what one RS-485 segment
// carries without a repeater.
constexpr size_t kMaxStations = 32;

struct Options {
    Module module;                  // the first module, as the options set it
    std::vector<int> alsoStations;  // more modules like it, one per station
    ServeOptions serve;
    bool help = false;  // --help: print the help text and nothing else
};

// The options of a command line; nothing, with the reason in error, when an
// argument is refused. Parsing stops at --help.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);

const char* HelpText();

// The modules on the line: the first one, then a copy of it for each other
// station with that station's address and its own hardware ID.
std::vector<Module> ModulesOnLine(const Options& options);

}  // namespace sim
