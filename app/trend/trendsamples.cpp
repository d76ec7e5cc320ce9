// The trend window's samples: into the ring, the statistics and the alarms;
// the channels' figures and states, the limits, the events and the cursor.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>

#include <cmath>
#include <cstdlib>

#include "app/parts/colours.h"
#include "app/parts/failuretext.h"
#include "app/trend/trendchart.h"
#include "app/trend/trendtexts.h"
#include "app/trend/trendwindow.h"
#include "module/numbers.h"

using trend::TrendChart;
using namespace trend;

namespace {

// Whether an item of the events tells of something gone wrong.
constexpr int kBadRole = Qt::UserRole;
// Whether a limit field holds text that is not a number.
constexpr char kRefused[] = "refused";

// The refusal is kept as a property on the field itself, so ApplyColours can colour the field
// again after a palette change without parsing its text a second time.
void MarkRefused(QLineEdit& edit, bool refused, const QPalette& window) {
    edit.setProperty(kRefused, refused);
    QPalette palette;  // nothing of its own unless refused: the window's
    if (refused)
        palette.setColor(QPalette::Text, colours::Alarm(window));
    edit.setPalette(palette);
}

}  // namespace

// ---- colours ----

// Everything coloured by hand, from the window's palette as it is now.
void TrendWindow::ApplyColours() {
    const QPalette& window = palette();
    for (int ch = 0; ch < watch::kValues; ++ch) {
        ChannelRow& r = rows_[static_cast<size_t>(ch)];
        // A new icon lays the rows out again: only when the colour changed.
        const QColor colour = colours::ChannelLine(window, ch);
        if (colour != r.swatch) {
            r.swatch = colour;
            // Drawn at the screen's device pixels, so it stays sharp when scaled.
            const qreal ratio = r.show->devicePixelRatioF();
            // At a ratio of 2 the pixmap holds 24 by 24 device pixels, and with the ratio set on
            // it the icon still takes up 12 by 12 logical ones.
            QPixmap swatch(QSize(12, 12) * ratio);
            swatch.setDevicePixelRatio(ratio);
            swatch.fill(colour);
            r.show->setIcon(QIcon(swatch));
        }
        for (QLineEdit* edit : {r.low, r.high})
            MarkRefused(*edit, edit->property(kRefused).toBool(), window);
    }
    // The text of an event does not tell its kind to code, so the flag AddEventItem stored under
    // kBadRole decides the colour again.
    for (int i = 0; i < events_->count(); ++i) {
        QListWidgetItem* item = events_->item(i);
        item->setForeground(item->data(kBadRole).toBool() ? colours::Alarm(window) : colours::Good(window));
    }
    // The status backgrounds and the cursor text also carry colours of the old palette and have to
    // be written anew.
    ShowStatistics();
    if (const auto at = chart_->CursorMs())
        ShowCursor(*at);
}

// ---- samples ----

void TrendWindow::Feed(const watch::Sample& sample) {
    // Only samples of a running poll count towards the measured period. MeasuredPeriodMs divides
    // the time from first to last by the steps between them: 0, 2000 and 4100 ms give 2050.
    if (poller_.Running()) {
        recentTimesMs_.push_back(sample.timeMs);
        while (recentTimesMs_.size() > kPeriodSamples)
            recentTimesMs_.pop_front();
    }
    ring_.Push(sample);
    // The sample is in the statistics before any event is added, because AddEventItem shows the
    // channel figures at once.
    stats_.Add(sample);
    // PollEnded has stored how the reads ended before the poller got the replies, so both ends
    // belong to this sample.
    for (const auto& change : health_.Update(sample, temperaturesEnd_, moduleEnd_))
        AddEvent(change);
    // Cleared once used, so the next sample cannot be judged by the ends of this one's reads.
    temperaturesEnd_ = moduleEnd_ = watch::ReadEnd();
    for (const auto& crossing : alarms_.Update(sample))
        AddEvent(crossing);
    // The notice is built before StopCsv runs, while log_ can still give its path.
    if (log_ && !log_->Append(sample))
        StopCsv(Tr::tr("CSV记录已停止, 写入失败: %1").arg(QString::fromStdString(log_->Path())));
    dirty_ = true;
}

// Selecting a row in code does not emit activated, the signal Wire listens to, so the chart is
// given the span here. A span that is not in kSpans leaves the selected row alone but still
// reaches the chart.
void TrendWindow::RedrawAt(int64_t spanMs) {
    for (int row = 0; row < static_cast<int>(std::size(kSpans)); ++row) {
        if (kSpans[row].ms == spanMs)
            span_->setCurrentIndex(row);
    }
    chart_->SetFollowing(true);
    chart_->SetSpanMs(spanMs);
}

// Runs on each display tick and when the window is shown. The line figures are written every time;
// the rest waits for dirty_, so several samples between two ticks cost one redraw.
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
        // Without a counted value there is no lowest or highest one to show, so s.min and s.max
        // are read only when count is above zero.
        r.min->setText(s.count > 0 ? Tenths(s.min) : NoValue());
        r.max->setText(s.count > 0 ? Tenths(s.max) : NoValue());
        const auto mean = s.MeanTenths();
        // QString::number writes "." in every locale.
        r.mean->setText(mean ? QString::number(*mean / 10.0, 'f', 2) : NoValue());

        r.status->setText(StateOf(ch));
        QPalette palette;  // nothing of its own while good: the window's
        if (StateBad(ch)) {
            palette.setColor(QPalette::Window, colours::AlarmBack(this->palette()));
            palette.setColor(QPalette::WindowText, colours::AlarmBackText(this->palette()));
        }
        r.status->setPalette(palette);
    }
}

// The first case that applies wins: a failed read is shown rather than the sensor or the zone, and
// a sensor error rather than the zone.
QString TrendWindow::StateOf(int channel) const {
    if (!health_.Heard(channel))
        return NoValue();
    const watch::ReadEnd& read = health_.ReadOf(channel);
    if (!read.Ok())
        return failuretext::Of(read.failure, read.exceptionCode);
    if (health_.SensorError(channel))
        return SensorErrorText();
    return ZoneText(alarms_.ZoneOf(channel));
}

// Has to judge by the same cases as StateOf, or the colour would contradict the text. A channel
// not heard yet is not bad.
bool TrendWindow::StateBad(int channel) const {
    return health_.Heard(channel) && (!health_.ReadOf(channel).Ok() || health_.SensorError(channel) ||
                                      alarms_.ZoneOf(channel) != watch::Zone::Normal);
}

// Rounded, not cut: 0.3 degrees has to give 3 tenths even if the product comes out slightly below
// 3.
void TrendWindow::ApplyDeadBand() { alarms_.SetDeadBand(static_cast<int16_t>(std::lround(deadBand_->value() * 10.0))); }

// Both fields are parsed and marked before either limit is used. If one is refused, neither is
// applied, and the alarms and the chart keep the limits they had. An empty field means no limit on
// that side.
void TrendWindow::ApplyLimit(int channel) {
    ChannelRow& r = rows_[static_cast<size_t>(channel)];
    watch::Limits limits;
    bool ok = true;
    for (auto [edit, limit] : {std::pair{r.low, &limits.low}, std::pair{r.high, &limits.high}}) {
        const std::string text = edit->text().trimmed().toStdString();
        bool refused = false;
        if (!text.empty()) {
            // Text that is no number and a number that cannot be given in tenths are refused
            // alike.
            const auto degrees = numbers::ParseNumber(text);
            const auto tenths = degrees ? numbers::DegreesToTenths(*degrees) : std::nullopt;
            if (tenths)
                *limit = *tenths;
            else
                refused = true;
        }
        ok = ok && !refused;
        MarkRefused(*edit, refused, palette());
    }
    const QString name = TrendChart::ChannelName(channel);
    if (!ok) {
        SetNotice(Tr::tr("%1 的限值不是有效的数(例如 -12.5), 未采用").arg(name));
        return;
    }
    alarms_.SetLimits(channel, limits);
    chart_->SetLimits(channel, limits);
    // Such limits are in force already; the notice only warns. With a low limit of 30.0 and a high
    // one of 20.0, a reading of 25.0 breaks both.
    if (limits.low && limits.high && *limits.low > *limits.high)
        SetNotice(Tr::tr("%1 的下限高于上限: 每个值都在范围以外").arg(name));
    else
        SetNotice({});
}

void TrendWindow::AddEvent(const watch::Crossing& crossing) {
    const watch::Limits& limits = alarms_.LimitsOf(crossing.channel);
    QString what;
    // A limit is optional, so it is named only if the channel has one at this moment;
    // dereferencing an empty one would be undefined.
    if (crossing.to == watch::Zone::High)
        what = limits.high ? Tr::tr("超上限 %1 (上限 %2)").arg(Tenths(crossing.tenths), Tenths(*limits.high))
                           : Tr::tr("超上限 %1").arg(Tenths(crossing.tenths));
    else if (crossing.to == watch::Zone::Low)
        what = limits.low ? Tr::tr("超下限 %1 (下限 %2)").arg(Tenths(crossing.tenths), Tenths(*limits.low))
                          : Tr::tr("超下限 %1").arg(Tenths(crossing.tenths));
    else
        what = Tr::tr("恢复正常 %1").arg(Tenths(crossing.tenths));
    AddEventItem(crossing.timeMs, TrendChart::ChannelName(crossing.channel), what, crossing.to != watch::Zone::Normal);
}

// A change names either a channel, whose sensor failed or came back, or kLine, which concerns the
// whole station.
void TrendWindow::AddEvent(const watch::HealthChange& change) {
    if (change.channel != watch::HealthChange::kLine) {
        AddEventItem(change.timeMs, TrendChart::ChannelName(change.channel),
                     change.sensorError ? SensorErrorText() : SensorBackText(Tenths(change.tenths)),
                     change.sensorError);
        return;
    }
    using engine::Failure;
    auto portGone = [](const watch::ReadEnd& end) {
        return end.failure == Failure::PortLost || end.failure == Failure::PortClosed;
    };
    QString what;
    // The order matters: a lost or closed port is named as such before the general failures. Once
    // the line is good, the earlier end picks the wording: after PortLost the port is back, after
    // NoAnswer the station answers again.
    if (portGone(change.line))
        what = failuretext::Of(change.line.failure, change.line.exceptionCode);
    else if (change.line.failure == Failure::NoAnswer)
        what = StoppedAnsweringText();
    else if (!change.line.Ok())
        what = AnswerFailedText(failuretext::Of(change.line.failure, change.line.exceptionCode));
    else if (portGone(change.was))
        what = PortBackText();
    else
        what = AnswersAgainText();
    AddEventItem(change.timeMs, StationText(station_), what, !change.line.Ok());
}

void TrendWindow::AddEventItem(int64_t timeMs, const QString& who, const QString& what, bool bad) {
    auto* item = new QListWidgetItem(Tr::tr("%1  %2 %3").arg(LocalTime(timeMs, "yyyy-MM-dd hh:mm:ss.zzz"), who, what));
    item->setData(kBadRole, bad);
    item->setForeground(bad ? colours::Alarm(palette()) : colours::Good(palette()));
    events_->addItem(item);
    // The oldest events go first, from the top. takeItem hands the item over to the caller, so it
    // has to be deleted here.
    while (static_cast<size_t>(events_->count()) > kMostEvents)
        delete events_->takeItem(0);
    events_->scrollToBottom();
    // The state shows at once, not at the next refresh.
    dirty_ = true;
    ShowStatistics();
}

void TrendWindow::ShowCursor(int64_t timeMs) {
    if (ring_.Empty()) {
        cursor_->setText(Tr::tr("光标 %1: 无数据").arg(LocalTime(timeMs, "hh:mm:ss")));
        return;
    }
    size_t i = ring_.LowerBound(timeMs);
    // Picks the nearer neighbour. With samples at 1000 and 2000 ms, a cursor at 1400 takes the
    // first (400 against 600) and one at 1500 the second, as a tie goes to the later. Past the
    // last sample the last one is taken.
    if (i == ring_.Size() || (i > 0 && timeMs - ring_.TimeAt(i - 1) < ring_.TimeAt(i) - timeMs))
        i = i == 0 ? 0 : i - 1;
    const watch::Sample s = ring_.At(i);
    const int64_t distanceMs = std::llabs(s.timeMs - timeMs);
    const trend::View& view = chart_->CurrentView();
    // The second figure is the join limit ShowInterval gives the chart: 12000 ms for a longest
    // interval of 2000 ms. On wide spans two columns can cover more than that, and then they
    // decide.
    if (distanceMs > std::max<int64_t>(view.columnMs * 2, 2 * longestIntervalMs_ + 8000)) {
        cursor_->setText(Tr::tr("光标 %1: 无样本").arg(LocalTime(timeMs, "hh:mm:ss")));
        return;
    }
    // From here on the time shown is the sample's own, not the one under the mouse.
    QString text = Tr::tr("光标 <b>%1</b>").arg(LocalTime(s.timeMs, "yyyy-MM-dd hh:mm:ss.zzz"));
    for (int ch = 0; ch < watch::kValues; ++ch) {
        if (!chart_->ChannelVisible(ch))
            continue;
        text +=
            QString("&nbsp;&nbsp;<span style=\"color:%1\">%2</span> %3")
                .arg(colours::ChannelText(palette(), ch).name(), TrendChart::ChannelName(ch), LastText(s.Channel(ch)));
    }
    cursor_->setText(text);
}
