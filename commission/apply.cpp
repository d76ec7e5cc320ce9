/*
 * Turns the differences between a module and a profile into a list of changes, checks that list,
 * and writes it row by row. Each change carries its index into Settings(), which the later steps
 * use to find the register's address, range and line flag. An Apply run is a chain of callbacks:
 * Next sends one change through WriteChecked, End records the result, and Next is called again, so
 * one write is under way at a time. Apply does not check ranges or the line itself; callers ask
 * ForcedOnly or ForcedChanges beforehand.
 */
#include "commission/apply.h"

namespace commission {

namespace {

// A profile's plain value asks for a meaning, which a module holding a list
// row with a high byte it does not look at already has; a profile that names
// a register's whole value asks for exactly that.
bool Same(const Setting& s, uint16_t module, uint16_t profile) {
    // Where Meaning drops the high byte, a profile value of 0x0003 accepts a module holding
    // 0x0103, while a profile value of 0x0103 accepts only 0x0103.
    return profile == model::Meaning(s, profile) ? model::Meaning(s, module) == profile : module == profile;
}

}  // namespace

std::vector<Change> Diff(const Values& module, const Values& profile) {
    std::vector<Change> changes;
    for (size_t i = 0; i < profile.size(); ++i) {
        // A setting the profile lacks is left alone. One the module has no value for always counts
        // as a change, with from set to 0, so a from of 0 may also mean that nothing was known.
        if (profile[i] && !(module[i] && Same(Settings()[i], *module[i], *profile[i])))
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
    // The line is judged on all changes together, and only when one of them is a line setting:
    // other changes are not held up by a line the module is already on.
    return lineChanges && !LineOf(planned, why) ? why : "";
}

std::vector<Forced> ForcedChanges(const Values& module, const std::vector<Change>& changes, int modelRow) {
    std::vector<Forced> forced;
    for (size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        const model::Refusal refusal = model::CheckRange(Settings()[static_cast<size_t>(c.index)], c.to, modelRow);
        if (refusal != model::Refusal::None)
            forced.push_back({i, Forced::Why::OutsideRange, refusal});
    }
    if (!forced.empty() || UnreachableLine(module, changes).empty())
        return forced;
    for (size_t i = 0; i < changes.size(); ++i) {
        // LineOf judges the combination and does not name one setting, so every line setting among
        // the changes is marked.
        if (Settings()[static_cast<size_t>(changes[i].index)].line)
            forced.push_back({i, Forced::Why::Unreachable});
    }
    return forced;
}

std::string ForcedOnly(const Values& module, const std::vector<Change>& changes, int modelRow) {
    const std::vector<Forced> forced = ForcedChanges(module, changes, modelRow);
    if (forced.empty())
        return "";
    // ForcedChanges never mixes its two reasons, so the first entry's reason holds for the whole
    // list.
    const Forced& first = forced.front();
    if (first.why == Forced::Why::OutsideRange) {
        const Change& c = changes[first.change];
        const Setting& s = Settings()[static_cast<size_t>(c.index)];
        return s.name + " " + model::Text(s, c.to, modelRow) + ": " + model::RefusalText(s, first.refusal, modelRow);
    }
    return "after its restart the module would be out of reach: " + UnreachableLine(module, changes);
}

void WriteChecked(const Submit& send, uint8_t station, uint16_t address, std::vector<uint16_t> values,
                  std::function<void(const Written&)> done) {
    // The count and the request are made before values is moved into the callback, because the
    // move leaves nothing to build them from.
    const auto count = static_cast<uint16_t>(values.size());
    const engine::Request write = engine::Request::Write(station, address, values);
    send(write, [send, station, address, count, values = std::move(values),
                 done = std::move(done)](const engine::Reply& written) {
        Written w;
        // An echo that is not the write's is an answer all the same: what
        // the module holds now is read back like any taken write's.
        if (!written.Ok() && written.failure != engine::Failure::WrongEcho) {
            // Refused: the module answered that it did not make it. Anything
            // else leaves open whether it did.
            w.outcome = written.failure == engine::Failure::Exception ? Outcome::NotTaken : Outcome::Unknown;
            w.problem = engine::Describe(written);
            w.failed = written;
            done(w);
            return;
        }
        send(engine::Request::Read(station, address, count), [values, done](const engine::Reply& back) {
            Written w;
            // Set before the read-back is looked at, so that callers can tell a failed read-back
            // from a write that got no answer; both end as Unknown.
            w.answered = true;
            if (!back.Ok()) {
                w.outcome = Outcome::Unknown;
                w.problem = "written, but the read-back failed: " + engine::Describe(back);
                w.failed = back;
            } else {
                w.readBack = back.registers;
                const bool same = back.registers == values;
                w.outcome = same ? Outcome::Taken : Outcome::NotTaken;
                w.problem = same ? "" : "the module kept another value";
            }
            done(w);
        });
    });
}

void Row::Settle(const Written& written) {
    outcome = written.outcome;
    // A row stands for one register, so only the first value is kept; it stays empty when the
    // write failed or the read-back did.
    readBack = written.readBack.empty() ? std::nullopt : std::optional<uint16_t>(written.readBack.front());
    problem = written.problem;
    failed = written.failed;
    answered = written.answered;
}

Tally Count(const std::vector<Row>& rows) {
    Tally t;
    for (const Row& r : rows) {
        // Rows that are Taken, NotTaken, Unknown and Waiting give done 3, taken 1 and failed 2.
        t.done += r.outcome != Outcome::Waiting ? 1 : 0;
        t.taken += r.outcome == Outcome::Taken ? 1 : 0;
        t.failed += Failed(r.outcome) ? 1 : 0;
    }
    return t;
}

Apply::Apply(Submit submit, uint8_t station, const std::vector<Change>& changes)
    : Job(std::move(submit)), station_(station) {
    for (const auto& c : changes) {
        Row row;
        row.change = c;
        rows_.push_back(row);
    }
}

// A row still Waiting counts against it, so a run cut short is not all taken; a run without rows
// is.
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
    const engine::Failure failure = written.failed ? written.failed->failure : engine::Failure::None;
    // An exception concerns one register and the module is still answering, so the run goes on to
    // the next row, as it does after a read-back with another value.
    if (failure != engine::Failure::None && failure != engine::Failure::Exception)
        stoppedBy_ = failure;
    // The row is settled before RowDone is raised, so that listeners find its final state in
    // Rows().
    rows_[next_].Settle(written);
    RowDone.Raise(static_cast<int>(next_));
    ++next_;
}

void Apply::Next() {
    // Looked at before each send, so a cancel takes effect between rows. With no rows, Finished is
    // raised from within Start, so listeners must be attached before it.
    if (stoppedBy_ != engine::Failure::None || cancelled_ || next_ == rows_.size()) {
        Finished.Raise();
        return;
    }
    const Change& change = rows_[next_].change;
    WriteChecked([this](const engine::Request& request, engine::RequestEngine::Done done) { Send(request, done); },
                 station_, Settings()[static_cast<size_t>(change.index)].address, {change.to},
                 [this](const Written& written) {
                     End(written);
                     Next();
                 });
}

}  // namespace commission
