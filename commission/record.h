// The record of what was done to which module: one JSON object per line,
// appended for every apply and every calibration, in the user's data
// folder. A line holds the time, the module's hardware ID, the port, the
// operator (login name), and what the module held before, what was written
// and what was read back.
#pragma once

#include <QJsonObject>

#include <optional>
#include <string>
#include <vector>

#include "commission/apply.h"
#include "commission/calibration.h"
#include "commission/readout.h"

namespace commission {

// Where the record is kept: trm4820/commissioning.jsonl under
// $XDG_DATA_HOME when that is an absolute path, else under
// $HOME/.local/share when HOME is an absolute path to an existing folder.
// With neither there is no place: a record made under / or the working
// folder would be one nobody finds again.
enum class RecordPlaceProblem { None, NoDataFolder };
struct RecordPlace {
    std::string path;  // empty when there is no place
    RecordPlaceProblem problem = RecordPlaceProblem::None;
};
RecordPlace FindRecordPlace();

// FindRecordPlace's path: "" when there is no place, which AppendRecord
// refuses.
std::string RecordPath();

// The login name of the user running the tool.
std::string OperatorName();

// Where and on what a record was made.
struct RecordHead {
    std::string port;
    int station = 1;  // where the module answered when the job began
    uint16_t hardwareId = 0;
};

// result: "ok", "failed" or "interrupted". lineAfter tells where the
// module was followed to (Follow::Text()), "" when it was not.
QJsonObject ApplyRecord(const RecordHead& head, const std::string& profilePath, const ModuleState& before,
                        const Apply& apply, const std::string& lineAfter, const std::string& result);
QJsonObject CalibrationRecord(const RecordHead& head, const Calibration& calibration);

// Appends the record as one line; false with the reason when it could not.
// A file whose first line is not a record of an apply or a calibration is
// another program's: it is refused and left as it is. A last record cut
// short by an earlier run is removed first, and given in removedCut when
// asked for; one whole but for its line end is kept.
bool AppendRecord(const std::string& path, const QJsonObject& record, std::string& why,
                  std::string* removedCut = nullptr);

// Appends the record to the user's record (FindRecordPlace). The reason is
// in why when it was not written; removedCut as with AppendRecord.
enum class RecordFailure {
    None,
    NoPlace,     // no usable XDG_DATA_HOME or HOME
    NotWritten,  // the place is there, the file could not be written
};
RecordFailure AppendToUsersRecord(const QJsonObject& record, std::string& why, std::string* removedCut = nullptr);
// Whether the user's record, as it is now, would take a record: false, with
// why, for a file another program left in its place. Asked before a job,
// so that such a file stops it before the module is changed rather than
// after. No place at all is AppendToUsersRecord's to tell, as before.
bool UsersRecordTakes(std::string& why);

// A line is a few hundred bytes: this is some hundred thousand jobs.
constexpr size_t kRecordLimitBytes = 64 * 1024 * 1024;

// The records of a file, of one hardware ID when given; none when there is
// no file yet. Lines that are not a JSON object (a crash mid-line) are
// counted in skipped. A file that is not a regular one of at most
// kRecordLimitBytes is refused, with its name in why.
std::vector<QJsonObject> ReadRecords(const std::string& path, std::optional<int> hardwareId, int& skipped,
                                     std::string& why);

// One record for people, in a line or two.
std::string RecordText(const QJsonObject& record);

}  // namespace commission
