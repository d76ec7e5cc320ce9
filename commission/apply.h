// Applying a profile: what differs between a module and a profile, and the
// writes that change it, each read back before the next goes out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/event.h"
#include "commission/job.h"
#include "commission/settings.h"

namespace commission {

struct Change {
    int index;  // into Settings()
    uint16_t from;
    uint16_t to;
};

// The settings the profile has and the module holds otherwise, in the order
// of writing.
std::vector<Change> Diff(const Values& module, const Values& profile);

// Why the changes would move the module, once restarted, to a line this
// tool cannot open; "" when they would not.
std::string UnreachableLine(const Values& module, const std::vector<Change>& changes);

// Why the changes are written only when the user insists, "" when they are
// not: a value outside the range this tool writes (a profile saved from a
// module may hold one), or a line this tool could not open after the restart.
std::string ForcedOnly(const Values& module, const std::vector<Change>& changes, int modelRow);

// The same rule as data, for a front end that says it in its own words:
// each change it is about, and why.
struct Forced {
    enum class Why {
        OutsideRange,  // the value, refused as refusal says
        Unreachable,   // a line setting of changes that would leave the module on a line this tool cannot open
    };
    size_t change;  // into changes
    Why why;
    model::Refusal refusal = model::Refusal::None;
};
// Every change ForcedOnly would refuse, in the order of changes: all values
// outside the range, then, only when there are none, the line settings when
// the line they plan is one this tool could not open.
std::vector<Forced> ForcedChanges(const Values& module, const std::vector<Change>& changes, int modelRow);

enum class Outcome {
    Waiting,   // not sent (yet)
    Taken,     // written and read back as written
    NotTaken,  // refused by the module, or read back otherwise
    Unknown,   // sent, but no answer said whether it was made
};

// Registers written and read back, as it went.
struct Written {
    Outcome outcome = Outcome::Waiting;
    std::vector<uint16_t> readBack;       // what the module held after the write, when read
    std::string problem;                  // why not taken, or why unknown
    std::optional<engine::Reply> failed;  // the request that failed, when one did
    bool answered = false;                // the write was answered as made
};

// The one way every front end writes to a module: writes values to the
// registers from address on (one value with a single write, more with one
// block write), then reads them back. A refusal (exception) is not taken; a
// write with no answer or a failed read-back leaves it unknown. done hears
// how it went.
void WriteChecked(const Submit& send, uint8_t station, uint16_t address, std::vector<uint16_t> values,
                  std::function<void(const Written&)> done);

struct Row {
    Change change;
    Outcome outcome = Outcome::Waiting;
    std::optional<uint16_t> readBack;     // what the module held after the write, when read
    std::string problem;                  // why not taken, or why unknown
    std::optional<engine::Reply> failed;  // the request that failed, when one did
    bool answered = false;                // the write was answered as made

    // How its write went.
    void Settle(const Written& written);
};

// A write that went out and was not taken, or may not have been.
inline bool Failed(Outcome outcome) { return outcome == Outcome::NotTaken || outcome == Outcome::Unknown; }

// How far a run's rows have come.
struct Tally {
    int done = 0;  // sent and settled, taken or not
    int taken = 0;
    int failed = 0;
};
Tally Count(const std::vector<Row>& rows);

class Apply : public Job {
public:
    Apply(Submit submit, uint8_t station, const std::vector<Change>& changes);

    void Start();
    // The request on its way still ends; nothing more goes out.
    void Cancel() { cancelled_ = true; }

    const std::vector<Row>& Rows() const { return rows_; }
    bool AllTaken() const;
    // Whether a line setting was written: the module answers elsewhere once
    // restarted.
    bool LineChanged() const;
    bool Cancelled() const { return cancelled_; }
    // What ended the run before its last row: a write or read-back with no
    // answer, or the port gone; None when nothing did.
    engine::Failure StoppedBy() const { return stoppedBy_; }

    Event<int> RowDone;  // the index of the row that just ended
    Event<> Finished;

private:
    void Next();
    void End(const Written& written);

    uint8_t station_;
    std::vector<Row> rows_;
    size_t next_ = 0;
    bool cancelled_ = false;
    engine::Failure stoppedBy_ = engine::Failure::None;
};

}  // namespace commission
