// "ports": every port the tool can name, what is behind it and whether it
// can be opened, for people and for scripts.
#pragma once

#include "base/seams.h"
#include "cli/options.h"

namespace cli {

// Returns the exit code.
int ListPorts(const Options& o, SettingsStore& settings);

}  // namespace cli
