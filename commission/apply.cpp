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

void WriteChecked(const Submit& send, uint8_t station, int index, uint16_t value,
                  std::function<void(const Written&)> done) {
    const uint16_t address = Settings()[static_cast<size_t>(index)].address;
    send(engine::Request::Write(station, address, {value}), [send, station, address, value,
                                                             done = std::move(done)](const engine::Reply& written) {
        Written w;
        if (!written.Ok()) {
            // Refused: the module answered that it did not make it. Anything
            // else leaves open whether it did.
            w.outcome = written.failure == engine::Failure::Exception ? Outcome::NotTaken : Outcome::Unknown;
            w.problem = engine::Describe(written);
            w.failure = written.failure;
            done(w);
            return;
        }
        send(engine::Request::Read(station, address, 1), [value, done](const engine::Reply& back) {
            Written w;
            w.answered = true;
            if (!back.Ok()) {
                w.outcome = Outcome::Unknown;
                w.problem = "written, but the read-back failed: " + engine::Describe(back);
                w.failure = back.failure;
            } else {
                w.readBack = back.registers[0];
                const bool same = back.registers[0] == value;
                w.outcome = same ? Outcome::Taken : Outcome::NotTaken;
                w.problem = same ? "" : "the module kept another value";
            }
            done(w);
        });
    });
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
void Apply::End(const Written& written) {
    if (written.failure != engine::Failure::None && written.failure != engine::Failure::Exception)
        stoppedBy_ = written.failure;
    Row& row = rows_[next_];
    row.outcome = written.outcome;
    row.readBack = written.readBack;
    row.problem = written.problem;
    RowDone.Raise(static_cast<int>(next_));
    ++next_;
}

void Apply::Next() {
    if (stoppedBy_ != engine::Failure::None || cancelled_ || next_ == rows_.size()) {
        Finished.Raise();
        return;
    }
    const Change& change = rows_[next_].change;
    WriteChecked([this](const engine::Request& request, engine::RequestEngine::Done done) { Send(request, done); },
                 station_, change.index, change.to, [this](const Written& written) {
                     End(written);
                     Next();
                 });
}

}  // namespace commission
