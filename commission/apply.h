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

enum class Outcome {
    Waiting,   // not sent (yet)
    Taken,     // written and read back as written
    NotTaken,  // refused by the module, or read back otherwise
    Unknown,   // sent, but no answer said whether it was made
};

// One setting written and read back, as it went.
struct Written {
    Outcome outcome = Outcome::Waiting;
    std::optional<uint16_t> readBack;  // what the module held after the write, when read
    std::string problem;               // why not taken, or why unknown
    engine::Failure failure = engine::Failure::None;  // of the request that failed
    bool answered = false;                            // the write was answered as made
};

// Writes value to setting index of the module at station with a single
// write, then reads it back: a refusal (exception) is not taken, a write
// with no answer or a failed read-back leaves it unknown. done hears how it
// went.
void WriteChecked(const Submit& send, uint8_t station, int index, uint16_t value,
                  std::function<void(const Written&)> done);

struct Row {
    Change change;
    Outcome outcome = Outcome::Waiting;
    std::optional<uint16_t> readBack;  // what the module held after the write, when read
    std::string problem;  // why not taken, or why unknown
};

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
