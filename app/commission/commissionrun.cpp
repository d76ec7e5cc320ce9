// The commissioning window's run: reading the module, writing what differs
// from the profile with each write read back, following the module to its
// new line, and recording what was done.
#include <QCheckBox>
#include <QProgressBar>

#include <algorithm>

#include "app/commission/commissiondialog.h"
#include "app/commission/commissiontexts.h"
#include "app/parts/failuretext.h"
#include "base/appconfig.h"
#include "commission/record.h"
#include "module/numbers.h"

using namespace commissionwindow;

namespace {

// "9600 8N1, 站 1": the line as technicians write it, and the station.
QString LineText(const commission::LineSettings& line) {
    return Tr::tr("%1, 站 %2")
        .arg(Q(commission::LineText(line.baud, line.parityIndex, line.stopIndex)))
        .arg(line.station);
}

// The line settings the module would hold once the changes are written.
QString PlannedLine(commission::Values values, const std::vector<commission::Change>& changes) {
    for (const auto& c : changes)
        values[static_cast<size_t>(c.index)] = c.to;
    QStringList parts;
    for (size_t i = 0; i < values.size(); ++i) {
        const commission::Setting& s = commission::Settings()[i];
        if (s.line && values[i])
            parts << Tr::tr("%1 %2").arg(Caption(s), ValueText(s, *values[i], -1));
    }
    return parts.join(", ");
}

QString FollowText(commission::Follow::Result result, const commission::LineSettings& target, uint16_t hardwareId) {
    using Result = commission::Follow::Result;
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
    if (line_.lent && line_.lent()) {
        engine::Reply reply;
        reply.failure = engine::Failure::Cancelled;
        done(reply);
        return;
    }
    line_.pipeline.Submit(request, std::move(done), true);
}

std::optional<uint8_t> CommissionDialog::Station() {
    const std::string text = line_.stationText ? line_.stationText() : std::string();
    const auto token = numbers::StationToken(text);
    if (!token) {
        SetStatus(failuretext::BadStation(Q(text)));
        return std::nullopt;
    }
    return static_cast<uint8_t>(std::stoul(*token, nullptr, 16));
}

void CommissionDialog::Begin(JobKind kind, const QString& status) {
    job_ = kind;
    closed_ = false;
    SetStatus(status);
    RefreshLine();
}

void CommissionDialog::End(const QString& status) {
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
    if (then == Then::Apply && !profile_)
        return;
    const std::string port = line_.portName ? line_.portName() : std::string();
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
    module_ = Module{readout_->State(), station, port};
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
    case Then::Apply:
        StartApply();
        break;
    case Then::Calibrate:
        StartCalibration();
        break;
    }
}

// ---- applying ----

void CommissionDialog::StartApply() {
    before_ = *module_;
    follow_.reset();  // a follow from an earlier apply is not this one's
    const auto changes = commission::Diff(module_->state.values, profile_->values);
    // Neither this window nor the main one could reach the module again.
    const std::string unreachable = commission::UnreachableLine(module_->state.values, changes);
    if (!unreachable.empty()) {
        const QString text = Tr::tr("未写入任何设置: 模块重启后只能在本软件无法打开的线路上应答 (%1)")
                                 .arg(PlannedLine(module_->state.values, changes));
        line_.boxes.Show(text.toStdString(), appconfig::kAppTitle, BoxIcon::Information);
        End(text);
        return;
    }
    apply_ = std::make_unique<commission::Apply>(
        [this](const engine::Request& r, engine::RequestEngine::Done d) { Submit(r, std::move(d)); }, module_->station,
        changes);
    progress_->setRange(0, std::max<int>(1, static_cast<int>(changes.size())));
    progress_->setValue(0);
    progress_->setFormat(QString("%v/%1").arg(changes.size()));
    for (const auto& c : changes)
        SetResult(c.index, "…", palette().color(QPalette::Text), Tr::tr("等待写入"));
    apply_->RowDone.Listen([this](int row) { ApplyRowDone(row); });
    apply_->Finished.Listen([this] { ApplyFinished(); });
    job_ = JobKind::Applying;
    SetStatus(changes.empty() ? Tr::tr("模块与配置一致") : Tr::tr("正在写入 %1 项设置…").arg(changes.size()));
    apply_->Start();
}

void CommissionDialog::ApplyRowDone(int row) {
    const commission::Row& r = apply_->Rows()[static_cast<size_t>(row)];
    const int index = r.change.index;
    if (r.readBack)
        module_->state.values[static_cast<size_t>(index)] = *r.readBack;
    ShowModuleRow(index);
    PaintRow(index);
    if (r.outcome == commission::Outcome::Taken)
        SetResult(index, "✓", kTakenColour, Tr::tr("已写入并读回"));
    else
        SetResult(index, "✗", kFailedColour, RowProblem(r));
    progress_->setValue(row + 1);
}

void CommissionDialog::ApplyFinished() {
    int taken = 0;
    for (const auto& r : apply_->Rows()) {
        taken += r.outcome == commission::Outcome::Taken ? 1 : 0;
        if (r.outcome == commission::Outcome::Waiting)
            SetResult(r.change.index, NoValue(), kFailedColour, Tr::tr("未写入: 之前的写入没有应答或已中止"));
    }
    const int total = static_cast<int>(apply_->Rows().size());
    const QString summary =
        apply_->StoppedBy() != engine::Failure::None
            ? Tr::tr("已写入 %1/%2 项, 其余未写入: 上一项没有应答或串口已断开").arg(taken).arg(total)
            : Tr::tr("已写入 %1/%2 项").arg(taken).arg(total);
    if (apply_->Cancelled()) {
        RecordApply("interrupted");
        End(Tr::tr("%1, 窗口关闭时中止").arg(summary));
        return;
    }
    const std::string result = apply_->AllTaken() ? "ok" : "failed";
    if (!apply_->LineChanged()) {
        RecordApply(result);
        End(total == 0 ? Tr::tr("模块与配置一致, 无需写入") : summary);
        return;
    }
    if (!followLine_->isChecked()) {
        RecordApply(result);
        End(Tr::tr("%1; 新的线路设置(波特率、校验、停止位、站地址)在模块重启后才生效").arg(summary));
        return;
    }
    std::string why;
    const auto target = commission::LineOf(module_->state.values, why);
    if (!target) {
        RecordApply("failed");
        End(Tr::tr("%1; 无法跟随新的线路设置: 本软件无法打开模块的新线路").arg(summary));
        return;
    }
    StartFollow(*target);
}

void CommissionDialog::StartFollow(const commission::LineSettings& target) {
    job_ = JobKind::Following;
    followTarget_ = target;
    SetStatus(Tr::tr("正在重启模块并按 %1 重新连接…").arg(LineText(target)));
    auto reopen = [this](const commission::LineSettings& line) {
        const std::string why = line_.reopen ? line_.reopen(line) : Tr::tr("主窗口无法重新打开串口").toStdString();
        if (why.empty() && line_.setStation)
            line_.setStation(line.station);
        return why;
    };
    follow_ = std::make_unique<commission::Follow>(
        [this](const engine::Request& r, engine::RequestEngine::Done d) { Submit(r, std::move(d)); }, platform_.follow,
        reopen);
    follow_->Finished.Listen([this] { FollowFinished(); });
    follow_->Start(before_.station, line_.restartCode ? line_.restartCode() : 0, target, before_.state.hardwareId);
}

void CommissionDialog::FollowFinished() {
    const bool answering = follow_->Outcome() == commission::Follow::Result::Answering;
    if (answering) {
        std::string why;
        if (const auto line = commission::LineOf(module_->state.values, why))
            module_->station = static_cast<uint8_t>(line->station);
        module_->port = line_.portName ? line_.portName() : module_->port;
    }
    RecordApply(apply_->AllTaken() && answering ? "ok" : "failed");
    End(FollowText(follow_->Outcome(), followTarget_, before_.state.hardwareId));
}

void CommissionDialog::RecordApply(const std::string& result) {
    const commission::RecordHead head{before_.port, before_.station, before_.state.hardwareId};
    Append(commission::ApplyRecord(head, profilePath_, before_.state, *apply_,
                                   follow_ ? follow_->Text() : std::string(), result));
    ShowHistory();
}
