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
#include "module/numbers.h"

using namespace trend;

// ---- polling ----

void TrendWindow::StartPolling() {
    const std::string text = line_.stationText ? line_.stationText() : std::string();
    const auto token = numbers::StationToken(text);
    if (!token) {
        SetNotice(Tr::tr("未开始轮询: %1").arg(failuretext::BadStation(QString::fromStdString(text))));
        return;
    }
    station_ = static_cast<uint8_t>(std::stoul(*token, nullptr, 16));
    poller_.SetStation(station_);
    ShowInterval();
    // The figures of each channel count from this start.
    stats_.Clear();
    lastFailure_.clear();
    dirty_ = true;
    SetNotice({});
    start_->setEnabled(false);
    stop_->setEnabled(true);
    poller_.Start();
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
    if (line_.lent && line_.lent()) {
        engine::Reply reply;
        reply.failure = engine::Failure::Cancelled;
        lastFailure_ = Tr::tr("%1 %2").arg(LocalTime(platform_.now(), "hh:mm:ss"), failuretext::ScanHasPort());
        done(reply);
        return;
    }
    const std::weak_ptr<bool> alive = alive_;
    line_.pipeline.Submit(
        request,
        [this, alive, done = std::move(done)](const engine::Reply& reply) {
            if (alive.expired())
                return;
            PollEnded(reply);
            done(reply);
        },
        logPolls_->isChecked());
}

void TrendWindow::PollEnded(const engine::Reply& reply) {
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
    figures_.median->setText(f.medianMs ? Tr::tr("%1 ms").arg(*f.medianMs) : NoValue());
    figures_.p95->setText(f.p95Ms ? Tr::tr("%1 ms").arg(*f.p95Ms) : NoValue());
}

void TrendWindow::ShowState() {
    QString text = poller_.Running() ? Tr::tr("轮询中: 站 %1, 每 %2 秒")
                                           .arg(station_)
                                           .arg(QString::number(poller_.IntervalMs() / 1000.0, 'f', 1))
                                     : Tr::tr("未轮询");
    text += Tr::tr("  样本 %1").arg(ring_.Size());
    if (!lastFailure_.isEmpty())
        text += Tr::tr("  上次失败 %1").arg(lastFailure_);
    if (log_)
        text += Tr::tr("  记录到 %1").arg(QString::fromStdString(log_->Path()));
    state_->setText(text);
}
