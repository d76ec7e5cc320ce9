// The trend window's samples: into the ring, the statistics and the alarms;
// the channels' figures and states, the limits, the events and the cursor.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <cstdlib>

#include "app/trend/trendchart.h"
#include "app/trend/trendtexts.h"
#include "app/trend/trendwindow.h"
#include "module/numbers.h"

using trend::TrendChart;
using namespace trend;

namespace {

const QColor kAlarmBack(211, 47, 47);
const QColor kEnterColour(190, 30, 30);
const QColor kLeaveColour(30, 120, 50);

}  // namespace

// ---- samples ----

void TrendWindow::Feed(const watch::Sample& sample) {
    ring_.Push(sample);
    stats_.Add(sample);
    for (const auto& crossing : alarms_.Update(sample))
        AddEvent(crossing);
    if (log_ && !log_->Append(sample))
        StopCsv("CSV记录已停止, 写入失败: " + QString::fromStdString(log_->Error()));
    dirty_ = true;
}

void TrendWindow::RedrawAt(int64_t spanMs) {
    for (int row = 0; row < static_cast<int>(std::size(kSpans)); ++row) {
        if (kSpans[row].ms == spanMs)
            span_->setCurrentIndex(row);
    }
    chart_->SetFollowing(true);
    chart_->SetSpanMs(spanMs);
}

void TrendWindow::Refresh() {
    ShowLineFigures();
    if (!dirty_)
        return;
    dirty_ = false;
    ShowStatistics();
    ShowState();
    chart_->Redraw();
}

void TrendWindow::ShowStatistics() {
    for (int ch = 0; ch < watch::kValues; ++ch) {
        const watch::ChannelStats& s = stats_.Of(ch);
        ChannelRow& r = rows_[static_cast<size_t>(ch)];
        r.last->setText(LastText(s.last));
        r.min->setText(s.count > 0 ? Tenths(s.min) : "—");
        r.max->setText(s.count > 0 ? Tenths(s.max) : "—");
        const auto mean = s.MeanTenths();
        // QString::number writes "." in every locale.
        r.mean->setText(mean ? QString::number(*mean / 10.0, 'f', 2) : "—");

        const watch::Zone zone = alarms_.ZoneOf(ch);
        r.status->setText(ZoneText(zone));
        QPalette palette = r.status->palette();
        const bool outside = zone != watch::Zone::Normal;
        palette.setColor(QPalette::Window, outside ? kAlarmBack : QPalette().color(QPalette::Window));
        palette.setColor(QPalette::WindowText, outside ? QColor(Qt::white) : QPalette().color(QPalette::WindowText));
        r.status->setPalette(palette);
    }
}

void TrendWindow::ApplyLimit(int channel) {
    ChannelRow& r = rows_[static_cast<size_t>(channel)];
    watch::Limits limits;
    bool ok = true;
    for (auto [edit, limit] : {std::pair{r.low, &limits.low}, std::pair{r.high, &limits.high}}) {
        const std::string text = edit->text().trimmed().toStdString();
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, QPalette().color(QPalette::Text));
        if (!text.empty()) {
            const auto degrees = numbers::ParseNumber(text);
            const auto tenths = degrees ? numbers::DegreesToTenths(*degrees) : std::nullopt;
            if (tenths)
                *limit = *tenths;
            else {
                ok = false;
                palette.setColor(QPalette::Text, kEnterColour);
            }
        }
        edit->setPalette(palette);
    }
    const QString name = TrendChart::ChannelName(channel);
    if (!ok) {
        SetNotice(name + " 的限值不是有效的数(例如 -12.5), 未采用");
        return;
    }
    alarms_.SetLimits(channel, limits);
    chart_->SetLimits(channel, limits);
    if (limits.low && limits.high && *limits.low > *limits.high)
        SetNotice(name + " 的下限高于上限: 每个值都在范围以外");
    else
        SetNotice({});
}

void TrendWindow::AddEvent(const watch::Crossing& crossing) {
    const QString name = TrendChart::ChannelName(crossing.channel);
    const watch::Limits& limits = alarms_.LimitsOf(crossing.channel);
    QString what;
    if (crossing.to == watch::Zone::High)
        what = "超上限 " + Tenths(crossing.tenths) + (limits.high ? " (上限 " + Tenths(*limits.high) + ")" : "");
    else if (crossing.to == watch::Zone::Low)
        what = "超下限 " + Tenths(crossing.tenths) + (limits.low ? " (下限 " + Tenths(*limits.low) + ")" : "");
    else
        what = "恢复正常 " + Tenths(crossing.tenths);
    auto* item = new QListWidgetItem(LocalTime(crossing.timeMs, "yyyy-MM-dd hh:mm:ss.zzz") + "  " + name + " " + what);
    item->setForeground(crossing.to == watch::Zone::Normal ? kLeaveColour : kEnterColour);
    events_->addItem(item);
    while (static_cast<size_t>(events_->count()) > kMostEvents)
        delete events_->takeItem(0);
    events_->scrollToBottom();
    // The state shows at once, not at the next refresh.
    dirty_ = true;
    ShowStatistics();
}

void TrendWindow::ShowCursor(int64_t timeMs) {
    if (ring_.Empty()) {
        cursor_->setText("光标 " + LocalTime(timeMs, "hh:mm:ss") + ": 无数据");
        return;
    }
    size_t i = ring_.LowerBound(timeMs);
    if (i == ring_.Size() || (i > 0 && timeMs - ring_.TimeAt(i - 1) < ring_.TimeAt(i) - timeMs))
        i = i == 0 ? 0 : i - 1;
    const watch::Sample s = ring_.At(i);
    const int64_t distanceMs = std::llabs(s.timeMs - timeMs);
    const trend::View& view = chart_->CurrentView();
    if (distanceMs > std::max<int64_t>(view.columnMs * 2, 2 * longestIntervalMs_ + 8000)) {
        cursor_->setText("光标 " + LocalTime(timeMs, "hh:mm:ss") + ": 无样本");
        return;
    }
    QString text = "光标 <b>" + LocalTime(s.timeMs, "yyyy-MM-dd hh:mm:ss.zzz") + "</b>";
    for (int ch = 0; ch < watch::kValues; ++ch) {
        if (!chart_->ChannelVisible(ch))
            continue;
        text += QString("&nbsp;&nbsp;<span style=\"color:%1\">%2</span> %3")
                    .arg(TrendChart::ChannelColour(ch).name(), TrendChart::ChannelName(ch), LastText(s.Channel(ch)));
    }
    cursor_->setText(text);
}
