/*
 * Assembles the trend window, ties its controls to their handlers, and takes it apart again. The
 * constructor makes the widgets, wires them, fills in the first texts and only then listens to the
 * display timer and the module's place. Samples arrive through the poller and go to Feed at once,
 * while the display tick shows what has gathered, so drawing keeps its own pace whatever the poll
 * interval. The status bar is shared: a timed notice covers the lasting state text. Closing ends
 * the polls and the log but leaves the object and its samples alive.
 */
#include "app/trend/trendwindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/parts/toolwindow.h"
#include "app/trend/trendchart.h"
#include "app/trend/trendtexts.h"

using trend::TrendChart;
using namespace trend;

// ---- production parts ----

TrendPlatform QtTrendParts::Platform(QWidget* dialogParent) {
    // Captures the parent pointer by value, since the function outlives this call; the parent must
    // still exist whenever a file is asked for.
    auto choose = [dialogParent](const std::string& title, const std::string& suggested, const std::string& filter) {
        // The log appends to a file that exists: choosing one overwrites nothing.
        const auto options =
            filter.find("*.csv") != std::string::npos ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options();
        // A cancelled dialog gives a null QString, which becomes the empty text that TrendPlatform
        // promises its callers.
        return QFileDialog::getSaveFileName(dialogParent, QString::fromStdString(title),
                                            QString::fromStdString(suggested), QString::fromStdString(filter), nullptr,
                                            options)
            .toStdString();
    };
    // The two timers and the clock go in as references, so this object, which owns the timers,
    // must outlive the window that gets them.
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
    DressToolWindow(*this, "frmTrend", Tr::tr("温度趋势"));

    // Scrolls rather than overflows a small screen.
    const ToolWindowLayout layout = LayOutScrolling(*this);
    QVBoxLayout* top = layout.body;
    top->setContentsMargins(6, 6, 6, 0);
    top->addWidget(BuildToolbar());

    auto* chartPane = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartPane);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    // The chart reads the window's own ring rather than being handed samples, which is why the
    // destructor deletes the widgets before the members go.
    chart_ = new TrendChart(ring_, platform_.now, chartPane);
    chart_->setObjectName("chart");
    chart_->SetSpanMs(kSpans[kDefaultSpan].ms);
    cursor_ = new QLabel(CursorHintText(), chartPane);
    cursor_->setObjectName("cursor");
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
    // Extra height is shared 3 to 2 between chart and tables: of 100 added pixels the chart gets
    // about 60.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    top->addWidget(split, 1);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("status");
    state_ = new QLabel(statusBar_);
    state_->setObjectName("lblState");
    // One text at a time: a notice hides the state while it lasts.
    statusBar_->addWidget(state_, 1);
    layout.foot->addWidget(statusBar_);

    // Needs the toolbar, the channel rows and the chart to exist already, as it connects to their
    // pointers and reads the chart's following state.
    Wire();
    ApplyColours();
    ShowLineFigures();
    ShowState();
    ResizeWithinScreen(*this, QSize(1180, 820));

    platform_.display.SetInterval(kDisplayMs);
    // An expired notice goes first, so the tick that ends it also refreshes the figures.
    displayId_ = platform_.display.Tick.Listen([this] {
        EndOldNotice();
        Refresh();
    });
    placeId_ = line_.place.Changed.Listen([this] { PlaceChanged(); });
}

TrendWindow::~TrendWindow() {
    *alive_ = false;
    // The place outlives the window, so a listener left behind would call into a destroyed object.
    line_.place.Changed.Unlisten(placeId_);
    platform_.display.SetEnabled(false);
    platform_.display.Tick.Unlisten(displayId_);
    // The widgets go before the members they show and are wired to: the
    // chart reads the ring, and a field losing its focus applies its limit.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

// What nobody sees needs no refreshing; polls and the log go on regardless.
void TrendWindow::showEvent(QShowEvent* event) {
    // Refreshes at once instead of leaving old figures up until the first tick; a notice that ran
    // out while the ticks were off is cleared here too.
    platform_.display.SetEnabled(true);
    EndOldNotice();
    Refresh();
    QWidget::showEvent(event);
}

void TrendWindow::hideEvent(QHideEvent* event) {
    platform_.display.SetEnabled(false);
    QWidget::hideEvent(event);
}

void TrendWindow::changeEvent(QEvent* event) {
    // The chart pointer is null until the constructor has made the chart, and a palette change can
    // arrive before that; the constructor applies the colours itself later.
    if (event->type() == QEvent::PaletteChange && chart_)
        ApplyColours();
    QWidget::changeEvent(event);
}

void TrendWindow::Wire() {
    connect(start_, &QPushButton::clicked, this, [this] { StartPolling(); });
    connect(stop_, &QPushButton::clicked, this, [this] { StopPolling(); });
    connect(interval_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] { ShowInterval(); });
    connect(deadBand_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] { ApplyDeadBand(); });
    // QComboBox emits activated only for a choice by the user, so setting the row from code does
    // not change the chart's span.
    connect(span_, QOverload<int>::of(&QComboBox::activated), this, [this](int row) {
        if (row >= 0 && row < static_cast<int>(std::size(kSpans)))
            chart_->SetSpanMs(kSpans[row].ms);
    });
    connect(follow_, &QPushButton::clicked, this, [this] { chart_->SetFollowing(true); });
    connect(pause_, &QPushButton::clicked, this, [this] { chart_->SetFollowing(false); });
    // The buttons follow the chart's signal rather than their own clicks, so they stay right when
    // the chart changes its following state by itself.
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
        // The channel number is captured by value because the loop variable is gone by the time
        // the box is toggled.
        connect(r.show, &QCheckBox::toggled, this, [this, ch](bool on) { chart_->SetChannelVisible(ch, on); });
        connect(r.low, &QLineEdit::editingFinished, this, [this, ch] { ApplyLimit(ch); });
        connect(r.high, &QLineEdit::editingFinished, this, [this, ch] { ApplyLimit(ch); });
    }
    // The listener's id is not kept: the poller is a member and goes with the window.
    poller_.Taken.Listen([this](const watch::Sample& sample) { Feed(sample); });
    // The signal reports changes only, so the buttons' first state is read from the chart here.
    follow_->setEnabled(!chart_->Following());
    pause_->setEnabled(chart_->Following());
    stop_->setEnabled(false);
}

// A notice takes the state's place for kNoticeMs, counted on the display's
// ticks; a newer one takes the place of the one still shown.
void TrendWindow::SetNotice(const QString& text) {
    if (text.isEmpty()) {
        statusBar_->clearMessage();
        return;
    }
    statusBar_->showMessage(text);
    noticeShownAtMs_ = platform_.clock.GetTickCount();
}

void TrendWindow::EndOldNotice() {
    // Works on elapsed time: a notice shown at tick 10000 stays at 14999 and goes at the first
    // check from 15000 on. With checks every 200 ms it can last slightly longer than kNoticeMs.
    if (!statusBar_->currentMessage().isEmpty() && platform_.clock.GetTickCount() - noticeShownAtMs_ >= kNoticeMs)
        statusBar_->clearMessage();
}

QString TrendWindow::Notice() const { return statusBar_->currentMessage(); }

void TrendWindow::closeEvent(QCloseEvent* event) {
    // A closed window neither polls nor holds its log open; its samples stay
    // for when it is shown again.
    StopPolling();
    // The log exists only while recording, so a close without one gives no notice of a stopped
    // log.
    if (log_)
        StopCsv(CsvStoppedText());
    event->accept();
}
