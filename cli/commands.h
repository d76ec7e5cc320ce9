// The command line's commands: read, write and the two scans.
#pragma once

#include "base/seams.h"
#include "cli/line.h"
#include "cli/options.h"
#include "cli/session.h"
#include "detect/devicecodes.h"

namespace cli {

int CmdRead(const Options& o, Session& s);
// A restart or reset code the settings file names, or the register map's
// with a warning on standard error when the settings text is not one.
uint16_t DeviceCode(const devicecodes::Code& code);
// The restart and reset codes come from settings (section "Device").
int CmdWrite(const Options& o, Session& s, SettingsStore& settings);
// Finds the port (COM1-COM16) and rate a module answers at.
int ScanPorts(const Options& o, SettingsStore& settings);
// Lists the modules from station first to last on one bus.
int ScanStations(const Options& o, Line& line, int first, int last);

}  // namespace cli
