// One commissioning run on one module, as the command line and the window
// both carry it out: read every setting, compare with a profile, refuse
// what the user has not insisted on, write what differs (each write read
// back), restart the module and follow it to its new line when a line
// setting changed, and the record of it all. The front ends only start it,
// show its steps and append its record.
#pragma once

#include <QJsonObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/event.h"
#include "commission/apply.h"
#include "commission/follow.h"
#include "commission/readout.h"
#include "commission/record.h"

namespace commission {

struct RunPlan {
    uint8_t station = 1;
    Values profile;
    std::string profilePath;  // for the record
    std::string port;         // for the record
    int modelRow = -1;        // names sensor types; -1 when no model is known
    bool force = false;       // write values outside the tool's range, and lines it could not open
    bool follow = true;       // restart and follow the module when a line setting changed
    uint16_t restartCode = 0;
};

class Run {
public:
    enum class Stage { Idle, Reading, Applying, Following, Done };
    enum class End {
        Running,
        ReadFailed,  // nothing written: the module could not be read
        Refused,     // nothing written: the profile asks what the user did not insist on
        Cancelled,   // stopped: see Rows() for what was written
        Applied,     // every row went its way; see Result()
    };

    // followTimer waits between the attempts to find a restarted module;
    // reopen moves the port to the module's new line.
    Run(Submit submit, Timer& followTimer, Follow::Reopen reopen);

    void Start(const RunPlan& plan);
    // The request on its way still ends; nothing more goes out. A run that
    // is following the module stops looking for it at once. A run cancelled
    // before it starts reads the module and writes nothing.
    void Cancel();

    Stage CurrentStage() const { return stage_; }
    End Ending() const { return end_; }
    const RunPlan& Plan() const { return plan_; }

    // Once read.
    const ModuleState& Before() const { return before_; }
    const engine::Reply& ReadFailure() const { return readout_->Failure(); }
    const std::vector<Change>& Changes() const { return changes_; }
    // Why the run was refused (End::Refused).
    const std::string& Refusal() const { return refusal_; }

    // Once applying.
    const std::vector<Row>& Rows() const;
    bool AllTaken() const { return apply_ && apply_->AllTaken(); }
    // What ended the writes before their last row; None when nothing did.
    engine::Failure StoppedBy() const { return apply_ ? apply_->StoppedBy() : engine::Failure::None; }
    // What the module holds now: what it held, changed by what it took.
    Values After() const;
    // Whether a line setting was taken: the module answers elsewhere once
    // restarted.
    bool LineChanged() const { return apply_ && apply_->LineChanged(); }
    // Where it will answer once restarted; nothing, with the reason in why,
    // when the tool could not open that line.
    std::optional<LineSettings> Target(std::string& why) const { return LineOf(After(), why); }

    // The follow, when there was one and it ended.
    const Follow* Followed() const { return follow_.get(); }
    // Whether the module was being restarted and followed, also when that
    // was cancelled: it may have restarted at its new line.
    bool FollowBegan() const { return followBegan_; }
    // "ok", "failed" or "interrupted".
    std::string Result() const;
    // The record of an applying run; empty before it applied anything.
    // result overrides Result(), for a front end that goes mid-way
    // ("interrupted").
    QJsonObject Record(const char* result = nullptr) const;

    Event<> Read;        // the module was read, or could not be
    Event<int> RowDone;  // a write ended: its row
    Event<> Following;   // the module is being restarted and followed
    Event<> Finished;

private:
    void Readed();
    void Applied();
    void Finish(End end);

    Submit submit_;
    Timer& followTimer_;
    Follow::Reopen reopen_;
    RunPlan plan_;
    Stage stage_ = Stage::Idle;
    End end_ = End::Running;
    bool cancelled_ = false;
    bool followBegan_ = false;
    LineSettings target_;  // where a follow went
    ModuleState before_;
    std::vector<Change> changes_;
    std::string refusal_;
    std::unique_ptr<Readout> readout_;
    std::unique_ptr<Apply> apply_;
    std::unique_ptr<Follow> follow_;
};

}  // namespace commission
