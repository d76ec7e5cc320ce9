// The command line's commands: read, write and the two scans.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/seams.h"
#include "cli/items.h"
#include "cli/line.h"
#include "cli/options.h"
#include "cli/session.h"
#include "detect/devicecodes.h"

namespace cli {

// What "read" asks for: each item with its channel (0 for the item as a
// whole), checked before the port is touched.
using ReadCommand = std::vector<std::pair<const Item*, int>>;
ReadCommand ParseRead(const Options& o);
int CmdRead(const Options& o, const ReadCommand& wanted, Session& s);
// A restart or reset code the settings file names, or the register map's
// with a warning on standard error when the settings text is not one.
uint16_t DeviceCode(const devicecodes::Code& code);
// What "write" asks, checked (and refused unless --force where it asks
// what this tool writes only when forced) before the port is touched.
struct WriteCommand {
    std::string what;                            // the item's word, "restart" or "reset"
    std::vector<const model::Setting*> targets;  // none for restart and reset
    std::vector<uint16_t> values;                // one for each target
};
WriteCommand ParseWrite(const Options& o);
// The restart and reset codes come from settings (section "Device").
int CmdWrite(const Options& o, const WriteCommand& command, Session& s, SettingsStore& settings);
// Finds the port (COM1-COM16) and rate a module answers at.
int ScanPorts(const Options& o, SettingsStore& settings);
// Lists the modules from station first to last on one bus, each as it
// answers; on a terminal, standard error tells which station is asked.
int ScanStations(const Options& o, Line& line, int first, int last);

}  // namespace cli
