// The trend window's polls: starting and stopping them, their turn in the
// main window's queue, and what the line and the poll come to.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

#include "app/parts/failuretext.h"
#include "app/trend/trendchart.h"
#include "app/trend/trendtexts.h"
#include "app/trend/trendwindow.h"
#include "module/registers.h"

using namespace trend;

// ---- polling ----

void TrendWindow::StartPolling() {
    const auto station = line_.place.Station();
    if (!station) {
        SetNotice(
            Tr::tr("未开始轮询: %1").arg(failuretext::BadStation(QString::fromStdString(line_.place.StationText()))));
        return;
    }
    station_ = *station;
    poller_.SetStation(station_);
    ShowInterval();
    // The figures of each channel count from this start.
    stats_.Clear();
    recentTimesMs_.clear();
    lastFailure_.clear();
    dirty_ = true;
    SetNotice({});
    start_->setEnabled(false);
    stop_->setEnabled(true);
    poller_.Start();
    ShowState();
}

// A module followed to another station, or the address box changed, is
// polled there from the next poll on. The figures are of the same module
// and go on counting; a box that names no station for a moment, as while
// one is typed, leaves the polls where they were.
void TrendWindow::PlaceChanged() {
    const auto station = line_.place.Station();
    if (!poller_.Running() || !station || *station == station_)
        return;
    station_ = *station;
    poller_.SetStation(station_);
    ShowState();
}

void TrendWindow::StopPolling() {
    poller_.Stop();
    start_->setEnabled(true);
    stop_->setEnabled(false);
    ShowState();
}

void TrendWindow::ShowInterval() {
    const int ms = static_cast<int>(std::lround(interval_->value() * 1000.0));
    poller_.SetIntervalMs(ms);
    // Samples farther apart than a poll at the longest interval used, with
    // room for a slow or failing line, mean polling stopped in between.
    longestIntervalMs_ = std::max<int64_t>(longestIntervalMs_, ms);
    chart_->SetJoinLimitMs(2 * longestIntervalMs_ + 8000);
    ShowState();
}

// Polls go through the main window's queue; a poll's frames reach the
// monitor only when the check box asks for them.
void TrendWindow::Submit(const engine::Request& request, engine::RequestEngine::Done done) {
    if (line_.place.Lent()) {
        engine::Reply reply;
        reply.failure = engine::Failure::Cancelled;
        PollEnded(request, reply);
        lastFailure_ = Tr::tr("%1 %2").arg(LocalTime(platform_.now(), "hh:mm:ss"), failuretext::ScanHasPort());
        done(reply);
        return;
    }
    const std::weak_ptr<bool> alive = alive_;
    line_.pipeline.Submit(
        request,
        [this, alive, request, done = std::move(done)](const engine::Reply& reply) {
            if (alive.expired())
                return;
            PollEnded(request, reply);
            done(reply);
        },
        logPolls_->isChecked());
}

void TrendWindow::PollEnded(const engine::Request& request, const engine::Reply& reply) {
    (request.address == reg::kModuleTemperature ? moduleEnd_ : temperaturesEnd_) = watch::ReadEnd::Of(reply);
    if (!reply.Ok())
        lastFailure_ = Tr::tr("%1 %2").arg(LocalTime(platform_.now(), "hh:mm:ss"), failuretext::Of(reply));
}

void TrendWindow::ShowLineFigures() {
    const watch::LineFigures f = lineStats_.Figures();
    figures_.requests->setText(QString::number(f.requests));
    figures_.answers->setText(QString::number(f.answers));
    figures_.timeouts->setText(QString::number(f.timeouts));
    figures_.crcErrors->setText(QString::number(f.crcErrors));
    figures_.exceptions->setText(QString::number(f.exceptions));
    figures_.others->setText(QString::number(f.others));
    // Times known to the port's poll interval only are upper bounds.
    auto time = [&f](const std::optional<int>& ms) {
        if (!ms)
            return NoValue();
        return f.resolutionMs > 1 ? Tr::tr("≤ %1 ms").arg(*ms) : Tr::tr("%1 ms").arg(*ms);
    };
    figures_.median->setText(time(f.medianMs));
    figures_.p95->setText(time(f.p95Ms));
    if (f.resolutionMs > 0) {
        for (QLabel* label : {figures_.median, figures_.p95})
            label->setToolTip(AnswerTimeTip(f.resolutionMs));
    }
}

std::optional<int64_t> TrendWindow::MeasuredPeriodMs() const {
    if (recentTimesMs_.size() < 2)
        return std::nullopt;
    return (recentTimesMs_.back() - recentTimesMs_.front()) / static_cast<int64_t>(recentTimesMs_.size() - 1);
}

void TrendWindow::ShowState() {
    const QString interval = QString::number(poller_.IntervalMs() / 1000.0, 'f', 1);
    const auto periodMs = MeasuredPeriodMs();
    QString text = !poller_.Running() ? Tr::tr("未轮询")
                   : periodMs         ? Tr::tr("轮询中: 站 %1, 实测每 %2 秒一个样本 (设定间隔 %3 秒)")
                                    .arg(station_)
                                    .arg(QString::number(static_cast<double>(*periodMs) / 1000.0, 'f', 1), interval)
                              : Tr::tr("轮询中: 站 %1, 设定间隔 %2 秒").arg(station_).arg(interval);
    text += Tr::tr("  样本 %1").arg(ring_.Size());
    if (!lastFailure_.isEmpty())
        text += Tr::tr("  上次失败 %1").arg(lastFailure_);
    if (log_)
        text += Tr::tr("  记录到 %1").arg(QString::fromStdString(log_->Path()));
    state_->setText(text);
}
