// What the command line's commissioning commands share: a job run to its
// end on the command line's port (or until a stop signal), the words it
// prints for settings and outcomes, following a module to its new line, and
// the record.
#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <string>

#include "base/event.h"
#include "base/stopsignals.h"
#include "cli/line.h"
#include "cli/options.h"
#include "commission/apply.h"
#include "commission/follow.h"
#include "commission/readout.h"

namespace cli {

QString Q(const std::string& text);

// Requests through the command line's port.
commission::Submit SubmitTo(Line& line);

// Runs the event loop until a job raises finished; whether it did. A stop
// signal calls onStop (once), or leaves the loop at once when there is none.
bool RunToEnd(Event<>& finished, const std::function<void()>& start, const StopSignals& stop,
              const std::function<void()>& onStop);

std::string SettingName(int index);
std::string ValueText(int index, uint16_t value, int modelRow);
const char* OutcomeWord(commission::Outcome outcome);

LineOptions WithLine(LineOptions options, const commission::LineSettings& line);
// "9600 8N1, station 1".
std::string Describe(const LineOptions& o, int station);

// Reads every setting; the exit code when that failed.
int ReadModule(const Options& o, Line& line, int station, const StopSignals& stop, commission::ModuleState& state);

// Reopens the command line's port at a module's new line.
commission::Follow::Reopen ReopenOf(Line& line);
// The exit code of a follow that ended so.
int FollowExit(commission::Follow::Result result);
// Restarts the module and reopens the port where it now answers. The
// line's station is then target.station.
int RunFollow(Line& line, uint8_t station, uint16_t restartCode, const commission::LineSettings& target,
              uint16_t hardwareId, const StopSignals& stop, std::string& text);

// False, said on standard error, when the record could not be written.
// writesMade: the module may have been changed, and the record of it is
// what is lost.
bool AppendToRecord(const QJsonObject& record, bool writesMade);
// False, said on standard error, when the record is a file that would not
// take the job's record: nothing is to be changed then.
bool RecordTakes();
// A lost record fails a job that went well; a job that failed keeps its own
// code.
int WithRecord(int exitCode, bool recorded);

}  // namespace cli
