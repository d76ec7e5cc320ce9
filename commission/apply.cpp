#include "commission/apply.h"

namespace commission {

std::vector<Change> Diff(const Values& module, const Values& profile) {
    std::vector<Change> changes;
    for (size_t i = 0; i < profile.size(); ++i) {
        if (profile[i] && module[i] != profile[i])
            changes.push_back({static_cast<int>(i), module[i].value_or(0), *profile[i]});
    }
    return changes;
}

std::string UnreachableLine(const Values& module, const std::vector<Change>& changes) {
    Values planned = module;
    bool lineChanges = false;
    for (const Change& c : changes) {
        planned[static_cast<size_t>(c.index)] = c.to;
        lineChanges = lineChanges || Settings()[static_cast<size_t>(c.index)].line;
    }
    std::string why;
    return lineChanges && !LineOf(planned, why) ? why : "";
}

Apply::Apply(Submit submit, uint8_t station, const std::vector<Change>& changes)
    : Job(std::move(submit)), station_(station) {
    for (const auto& c : changes) {
        Row row;
        row.change = c;
        rows_.push_back(row);
    }
}

bool Apply::AllTaken() const {
    for (const auto& r : rows_) {
        if (r.outcome != Outcome::Taken)
            return false;
    }
    return true;
}

bool Apply::LineChanged() const {
    for (const auto& r : rows_) {
        if (r.outcome == Outcome::Taken && Settings()[static_cast<size_t>(r.change.index)].line)
            return true;
    }
    return false;
}

void Apply::Start() { Next(); }

// A write the module did not answer, or a port that went, ends the run:
// what comes next would go out blind.
void Apply::StopOn(const engine::Reply& reply) {
    if (reply.failure != engine::Failure::None && reply.failure != engine::Failure::Exception)
        stoppedBy_ = reply.failure;
}

void Apply::End(Outcome outcome, const std::string& problem) {
    Row& row = rows_[next_];
    row.outcome = outcome;
    row.problem = problem;
    RowDone.Raise(static_cast<int>(next_));
    ++next_;
}

void Apply::Next() {
    if (stoppedBy_ != engine::Failure::None || cancelled_ || next_ == rows_.size()) {
        Finished.Raise();
        return;
    }
    const Row& row = rows_[next_];
    const uint16_t address = Settings()[static_cast<size_t>(row.change.index)].address;
    const uint16_t value = row.change.to;
    Send(engine::Request::Write(station_, address, {value}), [this, address, value](const engine::Reply& written) {
        if (!written.Ok()) {
            // Refused: the module answered that it did not make it. Anything
            // else leaves open whether it did.
            const bool refused = written.failure == engine::Failure::Exception;
            StopOn(written);
            End(refused ? Outcome::NotTaken : Outcome::Unknown, engine::Describe(written));
            Next();
            return;
        }
        Send(engine::Request::Read(station_, address, 1), [this, value](const engine::Reply& back) {
            if (!back.Ok()) {
                StopOn(back);
                End(Outcome::Unknown, "written, but the read-back failed: " + engine::Describe(back));
            } else {
                rows_[next_].readBack = back.registers[0];
                const bool same = back.registers[0] == value;
                End(same ? Outcome::Taken : Outcome::NotTaken, same ? "" : "the module kept another value");
            }
            Next();
        });
    });
}

}  // namespace commission
