// Commissioning from the command line: profiles saved from, compared with
// and applied to a module (one, or module after module), a module followed
// to the line settings just written, channels calibrated against reference
// temperatures, and the record of it all.
#pragma once

#include "base/seams.h"
#include "cli/line.h"
#include "cli/options.h"
#include "commission/calibration.h"
#include "commission/profile.h"

namespace cli {

// What "profile ..." asks, checked (and the file read, for diff and apply)
// before the port is touched.
struct ProfileCommand {
    std::string action;  // save, diff or apply
    std::string path;
    commission::Profile profile;
};
ProfileCommand ParseProfileCommand(const Options& o);

// portName is the port as records name it.
int CmdProfile(const Options& o, const ProfileCommand& command, Line& line, SettingsStore& settings,
               const std::string& portName);
// What "calibrate" asks, checked before the port is touched.
struct CalibrateCommand {
    std::vector<commission::Reference> references;
    int samples = 0;
    double gapS = 0;  // between readings
};
CalibrateCommand ParseCalibrate(const Options& o);
int CmdCalibrate(const Options& o, const CalibrateCommand& command, Line& line, const std::string& portName);
// Needs no port.
int CmdHistory(const Options& o);

// Whether "write ITEM" may take --follow: a line setting.
bool Followable(const std::string& item);
// After a line setting was written: restart the module, reopen at its new
// line settings and confirm its hardware ID there.
int FollowWrite(const Options& o, Line& line, SettingsStore& settings);

}  // namespace cli
