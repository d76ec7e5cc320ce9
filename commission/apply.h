// Applying a profile: what differs between a module and a profile, and the
// writes that change it, each read back before the next goes out.
#pragma once

#include <cstdint>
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
    void End(Outcome outcome, const std::string& problem);
    void StopOn(const engine::Reply& reply);

    uint8_t station_;
    std::vector<Row> rows_;
    size_t next_ = 0;
    bool cancelled_ = false;
    engine::Failure stoppedBy_ = engine::Failure::None;
};

}  // namespace commission
