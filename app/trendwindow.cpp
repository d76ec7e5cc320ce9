/*
 * Builds a tool window around one ring of samples and keeps its chart, tables and log in step with
 * it. A poll starts in poller_, goes through Submit to the shared request queue, and comes back as
 * a sample to Feed, which stores it, updates statistics and alarms, appends to the log and sets
 * dirty_. Drawing is kept apart from that: the display timer calls Refresh, which redraws the
 * chart and the channel table only when dirty_ is set. The constructor has to build the widgets
 * before Wire connects them, and the destructor detaches from the timer before the widgets and
 * members go.
 */
#include "app/trendwindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>

#include "app/toolwindow.h"
#include "app/trendchart.h"
#include "module/numbers.h"

namespace {

using trend::TrendChart;


// White text goes on kAlarmBack in the status column. kEnterColour marks both an event that enters
// an alarm zone and a limit field whose text could not be used.
const QColor kAlarmBack(211, 47, 47);
const QColor kEnterColour(190, 30, 30);
const QColor kLeaveColour(30, 120, 50);

struct SpanChoice {
    const char* caption;
    int64_t ms;
};
// The position in this table is also the row in the span box: BuildToolbar fills the box in this
// order and Wire looks a chosen row up here, so the two must not be sorted apart.
constexpr SpanChoice kSpans[] = {
    {"1分钟", trend::kMinuteMs}, {"10分钟", 10 * trend::kMinuteMs},
    {"1小时", trend::kHourMs},   {"6小时", 6 * trend::kHourMs},
    {"1天", trend::kDayMs},      {"7天", 7 * trend::kDayMs},
};
// Used for the chart's first span and for the box's first row, which keeps the two in agreement
// before the user picks anything.
constexpr int kDefaultSpan = 1;  // 10 minutes

QString Tenths(int16_t tenths) { return QString::fromStdString(numbers::TenthsText(tenths)); }

// Two values of the reading's own type are markers, not temperatures, so they are tested before
// formatting; otherwise they would appear as an ordinary number of degrees.
QString LastText(int16_t tenths) {
    if (tenths == watch::kSensorError)
        return "错误";
    if (tenths == watch::kMissed)
        return "—";
    return Tenths(tenths);
}

// The time is milliseconds since 1970 and is shown in the computer's local time zone.
QString LocalTime(int64_t ms, const char* format) { return QDateTime::fromMSecsSinceEpoch(ms).toString(format); }

// The short reason shown after the time in the status line; empty when nothing failed. The
// exception code is read only for an exception answer. There is no default branch, so a compiler
// that checks enum switches can point out a value added later.
QString FailureText(const engine::Reply& reply) {
    using engine::Failure;
    switch (reply.failure) {
    case Failure::None:
        return {};
    case Failure::NoAnswer:
        return "无应答";
    case Failure::BadCrc:
        return "CRC错误";
    case Failure::Exception:
        return QString("异常应答(代码 %1)").arg(reply.exceptionCode);
    case Failure::UnexpectedStation:
        return "其他站的应答";
    case Failure::UnexpectedFunction:
    case Failure::UnexpectedLength:
        return "应答与请求不符";
    case Failure::PortLost:
        return "串口已断开";
    case Failure::PortClosed:
        return "串口未打开";
    case Failure::Cancelled:
        return "请求已取消";
    }
    return "失败";
}

// Normal leaves the switch and shares the last return, which also covers a value outside the enum.
QString ZoneText(watch::Zone zone) {
    switch (zone) {
    case watch::Zone::High:
        return "超上限";
    case watch::Zone::Low:
        return "超下限";
    case watch::Zone::Normal:
        break;
    }
    return "正常";
}

// A right-aligned number label owned by parent. The object name lets it be found with findChild.
QLabel* Figure(QWidget* parent, const char* name) {
    auto* label = new QLabel("0", parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(64);
    return label;
}

QFrame* Separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// ---- production parts ----

TrendPlatform QtTrendParts::Platform(QWidget* dialogParent) {
    // The lambda keeps the bare parent pointer, so the parent must live as long as the lambda can
    // be called. The test is for a filter that begins with "CSV": "CSV (*.csv)" drops the
    // overwrite question, while "PNG (*.png)" keeps it because saving a picture does replace the
    // file. Cancelling gives an empty text.
    auto choose = [dialogParent](const std::string& title, const std::string& suggested, const std::string& filter) {
        // The log appends to a file that exists: choosing one overwrites nothing.
        const auto options = filter.rfind("CSV", 0) == 0 ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options();
        return QFileDialog::getSaveFileName(dialogParent, QString::fromStdString(title),
                                            QString::fromStdString(suggested), QString::fromStdString(filter), nullptr,
                                            options)
            .toStdString();
    };
    // Both timers and the clock are passed by reference, so this object has to outlive any window
    // built on the result.
    return TrendPlatform{poll_, display_, clock_, watch::SystemWallClockMs, choose};
}

// ---- the window ----

TrendWindow::TrendWindow(Line line, TrendPlatform platform, QWidget* parent)
    : QWidget(parent, Qt::Window),
      line_(std::move(line)),
      platform_(std::move(platform)),
      counter_(line_.pipeline.Engine(), platform_.clock, lineStats_),
      poller_([this](const engine::Request& r, engine::RequestEngine::Done done) { Submit(r, std::move(done)); },
              platform_.poll, platform_.now) {
    // By now the members are set up in the order the class declares them, not the order of the
    // list above: line_ and platform_ come first because counter_ and poller_ are built from them,
    // and lineStats_ precedes the counter that fills it.
    DressToolWindow(*this, "frmTrend", "温度趋势");

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 0);
    top->addWidget(BuildToolbar());

    auto* chartPane = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartPane);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    // The chart gets the ring itself rather than samples one by one, so Feed only has to push and
    // a later Redraw shows what came.
    chart_ = new TrendChart(ring_, platform_.now, chartPane);
    chart_->setObjectName("chart");
    chart_->SetSpanMs(kSpans[kDefaultSpan].ms);
    cursor_ = new QLabel("光标: 鼠标移到图上读数", chartPane);
    cursor_->setObjectName("cursor");
    // ShowCursor writes HTML with a coloured name for each channel.
    cursor_->setTextFormat(Qt::RichText);
    chartLayout->addWidget(chart_, 1);
    chartLayout->addWidget(cursor_);

    auto* lower = new QWidget(this);
    auto* lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(BuildChannels(), 0);
    auto* side = new QVBoxLayout();
    side->addWidget(BuildLineFigures(), 0);
    side->addWidget(BuildEvents(), 1);
    lowerLayout->addLayout(side, 1);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(chartPane);
    split->addWidget(lower);
    // Spare height is shared three to two between the chart and the tables; the user can move the
    // divider, but cannot fold either part away.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    top->addWidget(split, 1);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("status");
    state_ = new QLabel(statusBar_);
    statusBar_->addPermanentWidget(state_);
    top->addWidget(statusBar_);

    // Wiring comes after the initial values are set, so setting them runs no handlers. The poller
    // therefore gets its interval from StartPolling, which calls ShowInterval.
    Wire();
    ShowStatistics();
    ShowLineFigures();
    ShowState();
    resize(1180, 820);

    // Only the period is set here; showEvent switches the timer on. The id is kept because the
    // timer belongs to the platform and the destructor must remove this listener from it.
    platform_.display.SetInterval(kDisplayMs);
    displayId_ = platform_.display.Tick.Listen([this] { Refresh(); });
}

TrendWindow::~TrendWindow() {
    *alive_ = false;
    // The listener calls Refresh on this object, so it is removed while the labels and the chart
    // still exist.
    platform_.display.SetEnabled(false);
    platform_.display.Tick.Unlisten(displayId_);
    // The widgets go before the members they show and are wired to: the
    // chart reads the ring, and a field losing its focus applies its limit.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

// What nobody sees needs no refreshing; polls and the log go on regardless.
void TrendWindow::showEvent(QShowEvent* event) {
    // Samples may have come while the window was hidden, so it is brought up to date at once
    // instead of at the next tick.
    platform_.display.SetEnabled(true);
    Refresh();
    QWidget::showEvent(event);
}

// dirty_ stays set by samples that arrive while hidden, and the Refresh in showEvent then draws
// them.
void TrendWindow::hideEvent(QHideEvent* event) {
    platform_.display.SetEnabled(false);
    QWidget::hideEvent(event);
}

QWidget* TrendWindow::BuildToolbar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);

    row->addWidget(new QLabel("间隔(秒)", bar));
    interval_ = new QDoubleSpinBox(bar);
    interval_->setObjectName("interval");
    interval_->setLocale(QLocale::c());  // "0.5" whatever the user's locale
    interval_->setDecimals(1);
    interval_->setRange(0.1, 3600.0);
    interval_->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
    interval_->setValue(1.0);
    // Without keyboard tracking the value changes once the entry is finished. Typing 30 would
    // otherwise pass through 3 and set the poller to 3 seconds on the way.
    interval_->setKeyboardTracking(false);
    interval_->setToolTip("轮询间隔, 0.1秒至3600秒; 每个样本的两次应答各需约0.5秒");
    row->addWidget(interval_);
    start_ = new QPushButton("开始", bar);
    start_->setObjectName("cmdStart");
    stop_ = new QPushButton("停止", bar);
    stop_->setObjectName("cmdStop");
    row->addWidget(start_);
    row->addWidget(stop_);
    logPolls_ = new QCheckBox("监视器显示轮询", bar);
    logPolls_->setObjectName("chkLogPolls");
    logPolls_->setToolTip("轮询的发送和接收也写入主窗口的监视器");
    row->addWidget(logPolls_);
    row->addWidget(Separator(bar));

    row->addWidget(new QLabel("跨度", bar));
    span_ = new QComboBox(bar);
    span_->setObjectName("span");
    for (const auto& s : kSpans)
        span_->addItem(s.caption);
    // Set before Wire, and later by RedrawAt; neither changes the chart, because the box is wired
    // to activated, which only the user's choice emits.
    span_->setCurrentIndex(kDefaultSpan);
    row->addWidget(span_);
    follow_ = new QPushButton("跟随", bar);
    follow_->setObjectName("cmdFollow");
    follow_->setToolTip("最新的样本在右边");
    pause_ = new QPushButton("暂停", bar);
    pause_->setObjectName("cmdPause");
    pause_->setToolTip("滚轮缩放, 拖动平移");
    row->addWidget(follow_);
    row->addWidget(pause_);
    row->addWidget(Separator(bar));

    csv_ = new QPushButton("记录CSV", bar);
    csv_->setObjectName("cmdCsv");
    png_ = new QPushButton("Export PNG", bar);
    png_->setObjectName("cmdPng");
    clear_ = new QPushButton("清除", bar);
    clear_->setObjectName("cmdClear");
    clear_->setToolTip("清除图表、统计和事件");
    row->addWidget(csv_);
    row->addWidget(png_);
    row->addWidget(clear_);
    row->addStretch(1);
    return bar;
}

// Builds a grid with one row per channel and stores its widgets in rows_, where the statistics and
// limit code finds them by channel number. Columns are 0 for the check box, 1 to 4 for the values,
// 5 and 6 for the limits and 7 for the state, in the order of the headers.
QWidget* TrendWindow::BuildChannels() {
    auto* box = new QGroupBox("通道(℃)", this);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    const char* headers[] = {"显示", "当前", "最小", "最大", "平均", "下限", "上限", "状态"};
    for (int c = 0; c < 8; ++c) {
        auto* header = new QLabel(headers[c], box);
        header->setAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        grid->addWidget(header, 0, c);
    }
    for (int ch = 0; ch < watch::kValues; ++ch) {
        ChannelRow& r = rows_[static_cast<size_t>(ch)];
        // Row 0 holds the headers, so channel 0 is on row 1. Object names use the channel number
        // itself: its lower limit field is txtLow0.
        const int row = ch + 1;
        const QString n = QString::number(ch);
        QPixmap swatch(12, 12);
        swatch.fill(TrendChart::ChannelColour(ch));
        r.show = new QCheckBox(TrendChart::ChannelName(ch), box);
        r.show->setObjectName("chkShow" + n);
        r.show->setIcon(QIcon(swatch));
        r.show->setChecked(true);
        grid->addWidget(r.show, row, 0);
        // Addresses of the row's pointers, so the loop below can create each label and store it in
        // its own field. The order must match the names beside it and the column headers.
        QLabel** values[] = {&r.last, &r.min, &r.max, &r.mean};
        const char* names[] = {"lblLast", "lblMin", "lblMax", "lblMean"};
        for (int v = 0; v < 4; ++v) {
            auto* label = new QLabel("—", box);
            label->setObjectName(names[v] + n);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setMinimumWidth(56);
            *values[v] = label;
            grid->addWidget(label, row, 1 + v);
        }
        QLineEdit** limits[] = {&r.low, &r.high};
        const char* limitNames[] = {"txtLow", "txtHigh"};
        const char* limitTips[] = {"下限(℃), 空为不设", "上限(℃), 空为不设"};
        for (int v = 0; v < 2; ++v) {
            auto* edit = new QLineEdit(box);
            edit->setObjectName(limitNames[v] + n);
            edit->setAlignment(Qt::AlignRight);
            edit->setFixedWidth(64);
            edit->setToolTip(limitTips[v]);
            edit->setAccessibleName(TrendChart::ChannelName(ch) + " " + QString(v == 0 ? "下限" : "上限"));
            *limits[v] = edit;
            grid->addWidget(edit, row, 5 + v);
        }
        r.status = new QLabel("正常", box);
        r.status->setObjectName("lblStatus" + n);
        r.status->setAlignment(Qt::AlignCenter);
        r.status->setMinimumWidth(60);
        // A label does not paint its palette's window colour by default; without this the red
        // alarm background set in ShowStatistics would not show.
        r.status->setAutoFillBackground(true);
        grid->addWidget(r.status, row, 7);
    }
    // The empty row below the last channel takes the spare height, which keeps the channel rows
    // close together.
    grid->setRowStretch(watch::kValues + 1, 1);
    return box;
}

QWidget* TrendWindow::BuildLineFigures() {
    auto* box = new QGroupBox("线路", this);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(2);
    // Ties each caption to the field of figures_ that will hold its label, so the loop fills the
    // structure and the grid from one list.
    const struct {
        const char* caption;
        QLabel** label;
        const char* name;
    } cells[] = {
        {"请求", &figures_.requests, "lblRequests"},       {"应答", &figures_.answers, "lblAnswers"},
        {"超时", &figures_.timeouts, "lblTimeouts"},       {"CRC错误", &figures_.crcErrors, "lblCrcErrors"},
        {"异常", &figures_.exceptions, "lblExceptions"},   {"其他错误", &figures_.others, "lblOthers"},
        {"应答时间中位数", &figures_.median, "lblMedian"}, {"95%应答时间", &figures_.p95, "lblP95"},
    };
    int i = 0;
    for (const auto& c : cells) {
        *c.label = Figure(box, c.name);
        // Two caption and value pairs go on each grid row. Cell 5, for example, is on row 5 / 2 =
        // 2, with its caption in column (5 % 2) * 2 = 2 and its value in column 3.
        grid->addWidget(new QLabel(c.caption, box), i / 2, (i % 2) * 2);
        grid->addWidget(*c.label, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    // Answer times as the window sees them: the line silent for 100 ms,
    // then the 300 ms response wait, come on top of the module's own.
    for (QLabel* label : {figures_.median, figures_.p95})
        label->setToolTip("从发出请求到应答结束, 含串口静默100毫秒和300毫秒应答等待");
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return box;
}

QWidget* TrendWindow::BuildEvents() {
    auto* box = new QGroupBox("事件", this);
    auto* layout = new QVBoxLayout(box);
    events_ = new QListWidget(box);
    events_->setObjectName("events");
    // Lets the list take one row's size for all, which matters because it may hold up to
    // kMostEvents rows.
    events_->setUniformItemSizes(true);
    layout->addWidget(events_);
    return box;
}

// Connects the finished widgets, the chart and the poller to this window's methods. It reads the
// chart's state and the rows, so it must follow all the Build calls.
void TrendWindow::Wire() {
    connect(start_, &QPushButton::clicked, this, [this] { StartPolling(); });
    connect(stop_, &QPushButton::clicked, this, [this] { StopPolling(); });
    connect(interval_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] { ShowInterval(); });
    // activated is emitted for a choice by the user but not for setCurrentIndex, so RedrawAt can
    // move the box and set the chart's span itself.
    connect(span_, QOverload<int>::of(&QComboBox::activated), this, [this](int row) {
        if (row >= 0 && row < static_cast<int>(std::size(kSpans)))
            chart_->SetSpanMs(kSpans[row].ms);
    });
    connect(follow_, &QPushButton::clicked, this, [this] { chart_->SetFollowing(true); });
    connect(pause_, &QPushButton::clicked, this, [this] { chart_->SetFollowing(false); });
    // The two buttons take their state from the chart's signal, not from their own clicks, so
    // following changed from elsewhere, such as RedrawAt, is reflected as well.
    connect(chart_, &TrendChart::followingChanged, this, [this](bool following) {
        follow_->setEnabled(!following);
        pause_->setEnabled(following);
    });
    connect(chart_, &TrendChart::cursorMoved, this, [this](qint64 at) { ShowCursor(at); });
    connect(csv_, &QPushButton::clicked, this, [this] { ToggleCsv(); });
    connect(png_, &QPushButton::clicked, this, [this] { ExportPng(); });
    connect(clear_, &QPushButton::clicked, this, [this] { ClearAll(); });
    for (int ch = 0; ch < watch::kValues; ++ch) {
        ChannelRow& r = rows_[static_cast<size_t>(ch)];
        connect(r.show, &QCheckBox::toggled, this, [this, ch](bool on) { chart_->SetChannelVisible(ch, on); });
        // Both fields of a row lead to the same method, since the limits are checked and applied
        // as a pair. editingFinished comes on Enter and also when the field loses the focus.
        connect(r.low, &QLineEdit::editingFinished, this, [this, ch] { ApplyLimit(ch); });
        connect(r.high, &QLineEdit::editingFinished, this, [this, ch] { ApplyLimit(ch); });
    }
    // No id is kept: poller_ is a member, so its listeners go with the window.
    poller_.Taken.Listen([this](const watch::Sample& sample) { Feed(sample); });
    follow_->setEnabled(!chart_->Following());
    pause_->setEnabled(chart_->Following());
    stop_->setEnabled(false);
}

// ---- polling ----

void TrendWindow::StartPolling() {
    // The station is read from the main window's address box at each start; editing the box while
    // polling runs does not change the polls.
    const std::string text = line_.stationText ? line_.stationText() : std::string();
    const auto token = numbers::StationToken(text);
    if (!token) {
        SetNotice(QString("未开始轮询: 主窗口地址框的站地址\"%1\"不是有效的数").arg(QString::fromStdString(text)));
        return;
    }
    // The token is read as hexadecimal, so 1F gives station 31; the status line then shows that
    // number in decimal.
    station_ = static_cast<uint8_t>(std::stoul(*token, nullptr, 16));
    poller_.SetStation(station_);
    // Hands the interval to the poller before it starts, and sets the chart's join limit from it.
    ShowInterval();
    // The figures of each channel count from this start.
    stats_.Clear();
    lastFailure_.clear();
    // Makes the next refresh draw the emptied statistics even if no sample has come. The ring is
    // left alone, so the earlier curve stays on the chart.
    dirty_ = true;
    SetNotice({});
    start_->setEnabled(false);
    stop_->setEnabled(true);
    poller_.Start();
    ShowState();
}

// Changes only the poller and the buttons; samples, statistics and an open log stay as they are.
// closeEvent calls it whether or not polling runs.
void TrendWindow::StopPolling() {
    poller_.Stop();
    start_->setEnabled(true);
    stop_->setEnabled(false);
    ShowState();
}

void TrendWindow::ShowInterval() {
    // Rounding is needed because tenths of a second are not exact in binary; cutting off could
    // lose a millisecond.
    const int ms = static_cast<int>(std::lround(interval_->value() * 1000.0));
    poller_.SetIntervalMs(ms);
    // Samples farther apart than a poll at the longest interval used, with
    // room for a slow or failing line, mean polling stopped in between.
    longestIntervalMs_ = std::max<int64_t>(longestIntervalMs_, ms);
    // The limit only ever grows, so shortening the interval does not break up a curve sampled at a
    // longer one. At 1 second it is 2 * 1000 + 8000 = 10000 ms, and at 60 seconds 128000 ms.
    chart_->SetJoinLimitMs(2 * longestIntervalMs_ + 8000);
    ShowState();
}

// Polls go through the main window's queue; a poll's frames reach the
// monitor only when the check box asks for them.
void TrendWindow::Submit(const engine::Request& request, engine::RequestEngine::Done done) {
    // While a scan has the port the poll is answered here and now as cancelled, without entering
    // the queue. done is still called, so the poller gets an end to its request, and the reason is
    // written directly because PollEnded is not involved.
    if (line_.lent && line_.lent()) {
        engine::Reply reply;
        reply.failure = engine::Failure::Cancelled;
        lastFailure_ = LocalTime(platform_.now(), "hh:mm:ss") + " 自动查找占用串口";
        done(reply);
        return;
    }
    // The queue may hold the request longer than this window lives. The callback keeps only a weak
    // pointer, which expires with the window's members, and checks it before touching this. The
    // failure is noted before done passes the reply on.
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
    // A success does not erase the text: the last failure stays in view, with its time, until
    // another replaces it or polling is started again.
    if (!reply.Ok())
        lastFailure_ = LocalTime(platform_.now(), "hh:mm:ss") + " " + FailureText(reply);
}

// ---- samples ----

void TrendWindow::Feed(const watch::Sample& sample) {
    // The statistics take the sample before the alarms do, because AddEvent redraws the table at
    // once and should show the value that crossed the limit.
    ring_.Push(sample);
    stats_.Add(sample);
    for (const auto& crossing : alarms_.Update(sample))
        AddEvent(crossing);
    // The message is built as its own text before StopCsv destroys the log it quotes. Only logging
    // ends; polling and the chart go on.
    if (log_ && !log_->Append(sample))
        StopCsv("CSV记录已停止, 写入失败: " + QString::fromStdString(log_->Error()));
    dirty_ = true;
}

void TrendWindow::RedrawAt(int64_t spanMs) {
    // A span that is not in the table leaves the box as it was, but the chart still takes it.
    for (int row = 0; row < static_cast<int>(std::size(kSpans)); ++row) {
        if (kSpans[row].ms == spanMs)
            span_->setCurrentIndex(row);
    }
    chart_->SetFollowing(true);
    chart_->SetSpanMs(spanMs);
}

void TrendWindow::Refresh() {
    // Drawn on every tick, before the dirty_ test, because the counter follows the engine's
    // requests and its figures can change without a new sample.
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
        // With no good value counted yet the minimum and maximum mean nothing, so a dash is shown.
        // The mean is tested separately, as an optional.
        r.min->setText(s.count > 0 ? Tenths(s.min) : "—");
        r.max->setText(s.count > 0 ? Tenths(s.max) : "—");
        // The mean keeps a second decimal that single readings lack: 215.5 tenths is shown as
        // 21.55.
        const auto mean = s.MeanTenths();
        // QString::number writes "." in every locale.
        r.mean->setText(mean ? QString::number(*mean / 10.0, 'f', 2) : "—");

        const watch::Zone zone = alarms_.ZoneOf(ch);
        r.status->setText(ZoneText(zone));
        // Starts from the label's own palette and sets both colours each time; the normal case
        // takes them from the application's palette, so a channel that has recovered loses the
        // red.
        QPalette palette = r.status->palette();
        const bool outside = zone != watch::Zone::Normal;
        palette.setColor(QPalette::Window, outside ? kAlarmBack : QPalette().color(QPalette::Window));
        palette.setColor(QPalette::WindowText, outside ? QColor(Qt::white) : QPalette().color(QPalette::WindowText));
        r.status->setPalette(palette);
    }
}

// Reads both fields of the channel and applies them together or not at all: if either text is no
// usable number, the limits in force before stay. An empty field means no limit on that side.
void TrendWindow::ApplyLimit(int channel) {
    ChannelRow& r = rows_[static_cast<size_t>(channel)];
    watch::Limits limits;
    bool ok = true;
    // The pairs hold pointers, so writing through limit fills the structure above. Each field's
    // text colour is reset before its check, which clears the red of an earlier mistake once it is
    // corrected.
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
    // The alarms judge samples by these limits and the chart is given the same ones, so both must
    // be set together.
    alarms_.SetLimits(channel, limits);
    chart_->SetLimits(channel, limits);
    // Limits the wrong way round are still applied, with a notice. With low 30 and high 20, a
    // value of 25 is below one and above the other.
    if (limits.low && limits.high && *limits.low > *limits.high)
        SetNotice(name + " 的下限高于上限: 每个值都在范围以外");
    else
        SetNotice({});
}

void TrendWindow::AddEvent(const watch::Crossing& crossing) {
    const QString name = TrendChart::ChannelName(crossing.channel);
    // These are the limits in force now; the text in brackets is added only when the side in
    // question has one.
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
    // takeItem removes the row from the list without freeing it, hence the delete. Row 0 is the
    // oldest, since new events are added at the end.
    while (static_cast<size_t>(events_->count()) > kMostEvents)
        delete events_->takeItem(0);
    events_->scrollToBottom();
    // The state shows at once, not at the next refresh.
    dirty_ = true;
    ShowStatistics();
}

// Shows the sample nearest to the pointer's time, or says that there is none close enough.
void TrendWindow::ShowCursor(int64_t timeMs) {
    if (ring_.Empty()) {
        cursor_->setText("光标 " + LocalTime(timeMs, "hh:mm:ss") + ": 无数据");
        return;
    }
    // The sample at or after the time is compared with the one before it. With samples at 1000 and
    // 2000, 1400 picks the first and 1600 the second; 1500 is a tie and takes the later. A time
    // past the end takes the last sample, which exists because an empty ring returned above.
    size_t i = ring_.LowerBound(timeMs);
    if (i == ring_.Size() || (i > 0 && timeMs - ring_.TimeAt(i - 1) < ring_.TimeAt(i) - timeMs))
        i = i == 0 ? 0 : i - 1;
    const watch::Sample s = ring_.At(i);
    const int64_t distanceMs = std::llabs(s.timeMs - timeMs);
    const trend::View& view = chart_->CurrentView();
    // A sample counts as near within two chart columns or the chart's join limit, whichever is
    // greater. Zoomed far out, one column can span more time than the join limit, and the pointer
    // cannot be placed more finely than that.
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

void TrendWindow::ShowLineFigures() {
    const watch::LineFigures f = lineStats_.Figures();
    figures_.requests->setText(QString::number(f.requests));
    figures_.answers->setText(QString::number(f.answers));
    figures_.timeouts->setText(QString::number(f.timeouts));
    figures_.crcErrors->setText(QString::number(f.crcErrors));
    figures_.exceptions->setText(QString::number(f.exceptions));
    figures_.others->setText(QString::number(f.others));
    // The times are optional and show a dash while there is none to report.
    figures_.median->setText(f.medianMs ? QString("%1 ms").arg(*f.medianMs) : "—");
    figures_.p95->setText(f.p95Ms ? QString("%1 ms").arg(*f.p95Ms) : "—");
}

void TrendWindow::ShowState() {
    QString text = poller_.Running() ? QString("轮询中: 站 %1, 每 %2 秒")
                                           .arg(station_)
                                           .arg(QString::number(poller_.IntervalMs() / 1000.0, 'f', 1))
                                     : QString("未轮询");
    // This counts what the ring holds, including samples from before the last start, so it can
    // differ from the count behind the statistics.
    text += QString("  样本 %1").arg(ring_.Size());
    if (!lastFailure_.isEmpty())
        text += "  上次失败 " + lastFailure_;
    if (log_)
        text += "  记录到 " + QString::fromStdString(log_->Path());
    state_->setText(text);
}

// The message has no timeout and stays until the next one or an empty text; Notice reads it back
// from the status bar.
void TrendWindow::SetNotice(const QString& text) {
    if (text.isEmpty())
        statusBar_->clearMessage();
    else
        statusBar_->showMessage(text);
}

QString TrendWindow::Notice() const { return statusBar_->currentMessage(); }

// ---- files ----

void TrendWindow::ToggleCsv() {
    if (log_) {
        StopCsv("CSV记录已停止");
        return;
    }
    const std::string suggested = "trm4820-" + LocalTime(platform_.now(), "yyyyMMdd-hhmmss").toStdString() + ".csv";
    // A platform without a file chooser gives an empty path and is treated like a cancelled
    // dialog: nothing changes.
    const std::string path = platform_.chooseFile ? platform_.chooseFile("记录CSV", suggested, "CSV (*.csv)") : "";
    if (path.empty())
        return;
    std::string error;
    // A null log is the sign of failure, with the reason in error. The button keeps its caption
    // then, so the next press tries again.
    log_ = watch::CsvLog::Open(path, error);
    if (!log_) {
        SetNotice("无法记录CSV: " + QString::fromStdString(error));
        return;
    }
    csv_->setText("停止记录");
    SetNotice("记录CSV到 " + QString::fromStdString(path));
    ShowState();
}

void TrendWindow::StopCsv(const QString& why) {
    // The log goes first, so that ShowState no longer finds it and drops its path from the status
    // line.
    log_.reset();
    csv_->setText("记录CSV");
    SetNotice(why);
    ShowState();
}

void TrendWindow::ExportPng() {
    const std::string suggested =
        "trm4820-trend-" + LocalTime(platform_.now(), "yyyyMMdd-hhmmss").toStdString() + ".png";
    const std::string path = platform_.chooseFile ? platform_.chooseFile("Export PNG", suggested, "PNG (*.png)") : "";
    if (path.empty())
        return;
    const QString file = QString::fromStdString(path);
    // Takes the chart widget as it is now, at its present size and view. The format is named, so
    // it does not depend on the file's extension.
    if (chart_->grab().save(file, "PNG"))
        SetNotice("图表已保存到 " + file);
    else
        SetNotice("无法保存图表到 " + file);
}

// Empties the samples, statistics and event list. Alarm limits, the zones the channels are in, the
// line figures and an open log are left as they are, and polling goes on if it was running.
void TrendWindow::ClearAll() {
    ring_.Clear();
    stats_.Clear();
    events_->clear();
    chart_->SetCursorMs(std::nullopt);
    cursor_->setText("光标: 鼠标移到图上读数");
    // Refresh would stop after the line figures without this, leaving the old curve and table on
    // the screen.
    dirty_ = true;
    Refresh();
}

void TrendWindow::closeEvent(QCloseEvent* event) {
    // A closed window neither polls nor holds its log open; its samples stay
    // for when it is shown again.
    StopPolling();
    // Tested first so that closing without a log does not put a message about a stopped one in the
    // status bar.
    if (log_)
        StopCsv("CSV记录已停止");
    event->accept();
}
