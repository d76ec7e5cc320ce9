// The commissioning window's run: reading the module, writing what differs
// from the profile with each write read back, following the module to its
// new line, and recording what was done.
#include <QCheckBox>
#include <QProgressBar>

#include <algorithm>

#include "app/commission/commissiondialog.h"
#include "app/commission/commissiontexts.h"
#include "app/parts/failuretext.h"
#include "app/parts/settingnames.h"
#include "app/parts/toolwindow.h"
#include "commission/record.h"
#include "commission/run.h"

using namespace commissionwindow;

namespace commissionwindow {

// "9600 8N1, 站 1": the line as technicians write it, and the station.
QString LineText(const commission::LineSettings& line) {
    return Tr::tr("%1, 站 %2")
        .arg(Q(commission::LineText(line.baud, line.parityIndex, line.stopIndex)))
        .arg(line.station);
}

}  // namespace commissionwindow

namespace {

// The values the module would hold once the changes are written.
commission::Values Planned(commission::Values values, const std::vector<commission::Change>& changes) {
    for (const auto& c : changes)
        values[static_cast<size_t>(c.index)] = c.to;
    return values;
}

// The line settings the module would hold once the changes are written.
QString PlannedLine(const commission::Values& module, const std::vector<commission::Change>& changes) {
    const commission::Values values = Planned(module, changes);
    QStringList parts;
    for (size_t i = 0; i < values.size(); ++i) {
        const commission::Setting& s = commission::Settings()[i];
        if (s.line && values[i])
            parts << Tr::tr("%1 %2").arg(parts::SettingName(s), ValueText(s, *values[i], -1));
    }
    return parts.join(", ");
}

QString FollowText(commission::Follow::Result result, const commission::LineSettings& target, uint16_t hardwareId) {
    using Result = commission::Follow::Result;
    // The switch has no default, so a compiler can warn when a result is added without a text.
    // Running, which is no ending, falls out to the general failure sentence below.
    switch (result) {
    case Result::Answering:
        return Tr::tr("重启并跟随: 模块(硬件ID %1)在 %2 应答").arg(hardwareId).arg(LineText(target));
    case Result::RestartRefused:
        return Tr::tr("重启并跟随失败: 模块拒绝重启");
    case Result::CannotReopen:
        return Tr::tr("重启并跟随失败: 无法按 %1 重新打开串口").arg(LineText(target));
    case Result::NoAnswer:
        return Tr::tr("重启并跟随失败: 重启后在 %1 没有应答").arg(LineText(target));
    case Result::OtherModule:
        return Tr::tr("重启并跟随失败: 在 %1 应答的是另一个模块").arg(LineText(target));
    case Result::Running:
        break;
    }
    return Tr::tr("重启并跟随失败");
}

}  // namespace

// Requests take their turn in the main window's queue and show in its
// monitor; while a scan has the port they fail at once.
void CommissionDialog::Submit(const engine::Request& request, engine::RequestEngine::Done done) {
    if (line_.place.Lent()) {
        engine::Reply reply;
        reply.failure = engine::Failure::Cancelled;
        done(reply);
        return;
    }
    line_.pipeline.Submit(request, std::move(done), true);
}

std::optional<uint8_t> CommissionDialog::Station() {
    const auto station = line_.place.Station();
    if (!station)
        SetStatus(failuretext::BadStation(Q(line_.place.StationText())));
    return station;
}

CommissionDialog::Module CommissionDialog::ReadHere(const commission::ModuleState& state, uint8_t station,
                                                    const std::string& port) const {
    const ModulePlace::Line& at = line_.place.CurrentLine();
    return Module{state, station, port, commission::LineSettings{at.baud, at.parityIndex, at.stopIndex, station}};
}

void CommissionDialog::TellWritten(const std::vector<commission::Row>& rows) {
    std::vector<uint16_t> registers;
    for (const auto& r : rows) {
        if (r.outcome != commission::Outcome::Waiting)
            registers.push_back(commission::Settings()[static_cast<size_t>(r.change.index)].address);
    }
    if (!registers.empty() && line_.written)
        line_.written(registers);
}

void CommissionDialog::Begin(JobKind kind, const QString& status) {
    // job_ is set before RefreshLine, because the buttons it enables depend on whether a job is
    // running. closed_ is cleared so that a close during an earlier job does not stop this one.
    job_ = kind;
    closed_ = false;
    SetStatus(status);
    RefreshLine();
}

void CommissionDialog::End(const QString& status) {
    // Every path out of a job has to come through here, or the window stays busy and its buttons
    // stay off. Code that asks closed_ must do so before this call clears it.
    job_ = JobKind::None;
    closed_ = false;
    SetStatus(status);
    RefreshLine();
}

// ---- reading ----

void CommissionDialog::ReadModule(Then then) {
    const auto station = Station();
    if (!station)
        return;
    const std::string port = line_.place.PortName();
    Begin(JobKind::Reading, Tr::tr("正在读取站 %1 的设置…").arg(*station));
    readout_ = std::make_unique<commission::Readout>(
        [this](const engine::Request& r, engine::RequestEngine::Done d) { Submit(r, std::move(d)); }, *station);
    readout_->Finished.Listen([this, then, station = *station, port] { ModuleRead(then, station, port); });
    readout_->Start();
}

void CommissionDialog::ModuleRead(Then then, uint8_t station, const std::string& port) {
    if (!readout_->Ok()) {
        const QString why = failuretext::Of(readout_->Failure());
        End(then == Then::Show ? Tr::tr("读取失败: %1").arg(why) : Tr::tr("读取失败: %1, 未写入任何设置").arg(why));
        return;
    }
    module_ = ReadHere(readout_->State(), station, port);
    ShowModule();
    MarkDifferences();
    ShowHistory();
    if (closed_ && then != Then::Show) {
        End(Tr::tr("窗口已关闭, 未写入任何设置"));
        return;
    }
    switch (then) {
    case Then::Show:
        End(Tr::tr("已读取站 %1 的设置").arg(station));
        break;
    case Then::Calibrate:
        StartCalibration();
        break;
    }
}

// ---- applying ----

// The whole run, read to record, is commissioning's own; the window starts
// it and shows its steps.
void CommissionDialog::StartApply() {
    const auto station = Station();
    if (!station || !profile_ || !RecordTakes())
        return;
    const std::string port = line_.place.PortName();
    declined_ = false;
    Begin(JobKind::Reading, Tr::tr("正在读取站 %1 的设置…").arg(*station));
    auto reopen = [this](const commission::LineSettings& line) {
        const std::string why = line_.reopen ? line_.reopen(line) : Tr::tr("主窗口无法重新打开串口").toStdString();
        if (why.empty() && line_.setStation)
            line_.setStation(line.station);
        return why;
    };
    run_ = std::make_unique<commission::Run>(
        [this](const engine::Request& r, engine::RequestEngine::Done d) { Submit(r, std::move(d)); }, platform_.follow,
        reopen);
    run_->Read.Listen([this, station = *station, port] { RunRead(station, port); });
    run_->RowDone.Listen([this](int row) { ApplyRowDone(row); });
    run_->Following.Listen([this] {
        job_ = JobKind::Following;
        std::string why;
        SetStatus(Tr::tr("正在重启模块并按 %1 重新连接…").arg(LineText(*run_->Target(why))));
    });
    run_->Finished.Listen([this] { RunFinished(); });
    commission::RunPlan plan;
    plan.station = *station;
    plan.profile = profile_->values;
    plan.profilePath = profilePath_;
    plan.port = port;
    plan.modelRow = TextModelRow();
    plan.follow = followLine_->isChecked();
    plan.restartCode = line_.restartCode ? line_.restartCode() : 0;
    run_->Start(plan);
}

void CommissionDialog::RunRead(uint8_t station, const std::string& port) {
    if (!run_->ReadFailure().Ok())
        return;
    module_ = ReadHere(run_->Before(), station, port);
    ShowModule();
    MarkDifferences();
    ShowHistory();
    if (closed_) {
        run_->Cancel();
        return;
    }
    if (!run_->Refusal().empty())
        return;
    const auto& changes = run_->Changes();
    if (!LineChangeAgreed(changes) || closed_) {
        declined_ = !closed_;
        run_->Cancel();
        return;
    }
    progress_->setRange(0, std::max<int>(1, static_cast<int>(changes.size())));
    ShowProgress();
    for (const auto& c : changes)
        SetResult(c.index, "…", Tone::Plain, Tr::tr("等待写入"));
    job_ = JobKind::Applying;
    SetStatus(changes.empty() ? Tr::tr("模块与配置一致") : Tr::tr("正在写入 %1 项设置…").arg(changes.size()));
}

// Once restarted, the module answers only at its new line and station,
// where nothing else on the bench looks for it: that line is named and
// agreed to before anything is written.
bool CommissionDialog::LineChangeAgreed(const std::vector<commission::Change>& changes) {
    const bool movesLine = std::any_of(changes.begin(), changes.end(), [](const commission::Change& c) {
        return commission::Settings()[static_cast<size_t>(c.index)].line;
    });
    if (!movesLine)
        return true;
    std::string why;
    const auto target = commission::LineOf(Planned(run_->Before().values, changes), why);
    const QString line = target ? LineText(*target) : PlannedLine(run_->Before().values, changes);
    const QString question = run_->Plan().follow ? Tr::tr("将改变模块的通信参数: %1。继续?").arg(line)
                                                 : Tr::tr("将改变模块的通信参数: %1 (模块重启后生效)。继续?").arg(line);
    return line_.boxes.Ask(question.toStdString(), AppTitle().toStdString());
}

void CommissionDialog::ApplyRowDone(int row) {
    const commission::Row& r = run_->Rows()[static_cast<size_t>(row)];
    const int index = r.change.index;
    if (r.readBack)
        module_->state.values[static_cast<size_t>(index)] = *r.readBack;
    ShowModuleRow(index);
    PaintRow(index);
    if (r.outcome == commission::Outcome::Taken)
        SetResult(index, "✓", Tone::Taken, Tr::tr("已写入并读回"));
    else
        SetFailed(index, "✗", RowProblem(r, TextModelRow()));
    ShowDifferenceCount();
    ShowProgress();
}

// A failed write shows on the bar: its count beside the rows done, and the
// bar in the colour of a failure, so that a run with one never reads as a
// clean full bar.
void CommissionDialog::ShowProgress() {
    const commission::Tally t = commission::Count(run_->Rows());
    const int total = static_cast<int>(run_->Changes().size());
    progress_->setValue(t.done);
    // The numbers go in as plain text, without the bar's own %v or %m. With 4 done of 6 and 1
    // failed it reads "4/6, 1 失败".
    progress_->setFormat(t.failed > 0 ? Tr::tr("%1/%2, %3 失败").arg(t.done).arg(total).arg(t.failed)
                                      : Tr::tr("%1/%2").arg(t.done).arg(total));
    QPalette bar;  // nothing of its own while clean: the window's
    if (t.failed > 0)
        bar.setColor(QPalette::Highlight, colours::Alarm(palette()));
    // This is set on every call, so the alarm colour of an earlier run goes as soon as a new run
    // counts no failure.
    progress_->setPalette(bar);
}

// What the profile asks that this window does not write: values outside
// the range the tool writes, or else the line the module would move to.
QString CommissionDialog::RefusedText() const {
    QStringList outside;
    for (const auto& c : run_->Changes()) {
        const commission::Setting& s = commission::Settings()[static_cast<size_t>(c.index)];
        if (model::CheckRange(s, c.to, TextModelRow()) != model::Refusal::None)
            outside << Tr::tr("%1 %2").arg(parts::SettingName(s), ValueText(s, c.to, TextModelRow()));
    }
    if (!outside.isEmpty())
        return Tr::tr("未写入任何设置: 配置中有本软件不写入的值 (%1)").arg(outside.join(", "));
    return Tr::tr("未写入任何设置: 模块重启后只能在本软件无法打开的线路上应答 (%1)")
        .arg(PlannedLine(run_->Before().values, run_->Changes()));
}

void CommissionDialog::RunFinished() {
    using Ending = commission::Run::End;
    switch (run_->Ending()) {
    case Ending::ReadFailed:
        End(Tr::tr("读取失败: %1, 未写入任何设置").arg(failuretext::Of(run_->ReadFailure())));
        return;
    case Ending::Refused: {
        // Neither this window nor the main one could reach the module
        // again, or the user would be writing what this tool never writes.
        const QString text = RefusedText();
        Tell(text);
        End(text);
        return;
    }
    default:
        break;
    }
    if (run_->Record().isEmpty()) {
        End(declined_ ? Tr::tr("通信参数未改变, 未写入任何设置") : Tr::tr("窗口已关闭, 未写入任何设置"));
        return;
    }
    for (const auto& r : run_->Rows()) {
        if (r.outcome == commission::Outcome::Waiting)
            SetFailed(r.change.index, NoValue(), Tr::tr("未写入: 之前的写入没有应答或已中止"));
    }
    const commission::Tally t = commission::Count(run_->Rows());
    const int total = static_cast<int>(run_->Rows().size());
    const bool stopped = run_->StoppedBy() != engine::Failure::None;
    const QString summary =
        stopped
            ? (t.failed > 0 ? Tr::tr("已写入 %1/%2 项, %3 项失败, 其余未写入: 上一项没有应答或串口已断开")
                                  .arg(t.taken)
                                  .arg(total)
                                  .arg(t.failed)
                            : Tr::tr("已写入 %1/%2 项, 其余未写入: 上一项没有应答或串口已断开").arg(t.taken).arg(total))
        : t.failed > 0 ? Tr::tr("已写入 %1/%2 项, %3 项失败").arg(t.taken).arg(total).arg(t.failed)
                       : Tr::tr("已写入 %1/%2 项").arg(t.taken).arg(total);
    Append(run_->Record());
    ShowHistory();
    // After the follow, when there was one: the main window reads the module
    // where it answers now.
    TellWritten(run_->Rows());
    std::string why;
    const auto target = run_->Target(why);
    if (run_->Ending() == Ending::Cancelled)
        End(Tr::tr("%1, 窗口关闭时中止").arg(summary));
    else if (!run_->LineChanged())
        End(total == 0 ? Tr::tr("模块与配置一致, 无需写入") : summary);
    else if (!run_->Plan().follow)
        End(Tr::tr("%1; 新的线路设置(波特率、校验、停止位、站地址)在模块重启后才生效").arg(summary));
    else if (!target)
        End(Tr::tr("%1; 无法跟随新的线路设置: 本软件无法打开模块的新线路").arg(summary));
    else
        FollowFinished(*target);
}

void CommissionDialog::FollowFinished(const commission::LineSettings& target) {
    const commission::Follow& follow = *run_->Followed();
    if (follow.Outcome() == commission::Follow::Result::Answering) {
        module_->station = static_cast<uint8_t>(target.station);
        module_->port = line_.place.Open() ? line_.place.PortName() : module_->port;
        module_->line = target;
        ShowModule();
    }
    End(FollowText(follow.Outcome(), target, run_->Before().hardwareId));
}
