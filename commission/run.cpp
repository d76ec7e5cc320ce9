/*
 * Carries the run forward by events: Start launches the readout, and the Finished handler of each
 * stage either starts the next one or ends the run through Finish. Readed decides whether anything
 * is written, Applied whether the module is followed. Outside the following stage, Cancel leaves
 * the ending to these handlers, which check its flag. Result and Record work out the outcome from
 * what the stages leave behind.
 */
#include "commission/run.h"

namespace commission {

Run::Run(Submit submit, Timer& followTimer, Follow::Reopen reopen)
    : submit_(std::move(submit)), followTimer_(followTimer), reopen_(std::move(reopen)) {}

void Run::Start(const RunPlan& plan) {
    plan_ = plan;
    // cancelled_ is not cleared here, so a Cancel made before the start still ends the run after
    // the read.
    stage_ = Stage::Reading;
    end_ = End::Running;
    changes_.clear();
    refusal_.clear();
    followBegan_ = false;
    apply_.reset();
    follow_.reset();
    readout_ = std::make_unique<Readout>(submit_, plan.station);
    readout_->Finished.Listen([this] { Readed(); });
    readout_->Start();
}

void Run::Cancel() {
    // Before the start too: such a run reads the module and writes nothing.
    if (stage_ == Stage::Done)
        return;
    cancelled_ = true;
    if (apply_)
        apply_->Cancel();
    if (stage_ == Stage::Following) {
        // Its requests' answers reach nothing once it is gone.
        follow_.reset();
        Finish(End::Cancelled);
    }
}

void Run::Readed() {
    if (!readout_->Ok()) {
        Read.Raise();
        return Finish(End::ReadFailed);
    }
    before_ = readout_->State();
    changes_ = Diff(before_.values, plan_.profile);
    if (!plan_.force)
        refusal_ = ForcedOnly(before_.values, changes_, plan_.modelRow);
    // Changes and refusal are set by now, so listeners can show them, and one that calls Cancel
    // here still stops the run before any write.
    Read.Raise();
    if (cancelled_)
        return Finish(End::Cancelled);
    if (!refusal_.empty())
        return Finish(End::Refused);
    stage_ = Stage::Applying;
    apply_ = std::make_unique<Apply>(submit_, plan_.station, changes_);
    apply_->RowDone.Listen([this](int row) { RowDone.Raise(row); });
    apply_->Finished.Listen([this] { Applied(); });
    apply_->Start();
}

void Run::Applied() {
    std::string why;
    const auto target = Target(why);
    // When a follow was wanted but the new line cannot be opened, the run still ends as Applied;
    // Result() then gives "failed", since the line changed and there is no follow_.
    if (cancelled_ || !plan_.follow || !LineChanged() || !target)
        return Finish(cancelled_ ? End::Cancelled : End::Applied);
    stage_ = Stage::Following;
    followBegan_ = true;
    // Kept apart from follow_, which Cancel destroys, so that Record can still name the line.
    target_ = *target;
    follow_ = std::make_unique<Follow>(submit_, followTimer_, reopen_);
    follow_->Finished.Listen([this] { Finish(End::Applied); });
    Following.Raise();
    // A listener may have cancelled it.
    if (follow_)
        follow_->Start(plan_.station, plan_.restartCode, *target, before_.hardwareId);
}

// Stage and ending are set before the event, so listeners see the final state and a Cancel from
// one of them does nothing.
void Run::Finish(End end) {
    stage_ = Stage::Done;
    end_ = end;
    Finished.Raise();
}

const std::vector<Row>& Run::Rows() const {
    static const std::vector<Row> none;
    return apply_ ? apply_->Rows() : none;
}

Values Run::After() const {
    Values after = before_.values;
    for (const Row& r : Rows()) {
        if (r.outcome == Outcome::Taken)
            after[static_cast<size_t>(r.change.index)] = r.readBack;
    }
    return after;
}

std::string Run::Result() const {
    if (end_ == End::Cancelled)
        return "interrupted";
    if (end_ != End::Applied || !AllTaken())
        return "failed";
    if (!LineChanged() || !plan_.follow)
        return "ok";
    // A line this tool cannot open, or a module that did not turn up there.
    return follow_ && follow_->Outcome() == Follow::Result::Answering ? "ok" : "failed";
}

QJsonObject Run::Record(const char* result) const {
    if (!apply_)
        return {};
    const RecordHead head{plan_.port, plan_.station, before_.hardwareId};
    const std::string lineAfter = follow_        ? follow_->Text()
                                  : followBegan_ ? "interrupted while following the module to " + Describe(target_)
                                                 : std::string();
    return ApplyRecord(head, plan_.profilePath, before_, *apply_, lineAfter, result ? result : Result());
}

}  // namespace commission
