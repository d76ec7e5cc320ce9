// The trend window's panels: the tool bar, the channels with their figures
// and limits, the line's figures and the events.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/trend/trendchart.h"
#include "app/trend/trendtexts.h"
#include "app/trend/trendwindow.h"

using trend::TrendChart;
using namespace trend;

namespace {

// A label that keeps a column's width while its text is short and grows with
// a longer one: a minimum width set on the label itself would stand in for
// its text's, and a state or a reading longer than that ("Ошибка датчика")
// would be cut at both ends.
class ColumnLabel : public QLabel {
public:
    ColumnLabel(const QString& text, int leastWidth, QWidget* parent) : QLabel(text, parent), least_(leastWidth) {}
    // expandedTo takes the larger of each dimension: with a least width of 56, a text needing 30
    // gets 56 and one needing 80 keeps 80. The 0 leaves the height to QLabel.
    QSize minimumSizeHint() const override { return QLabel::minimumSizeHint().expandedTo(QSize(least_, 0)); }
    QSize sizeHint() const override { return QLabel::sizeHint().expandedTo(QSize(least_, 0)); }

private:
    int least_;
};

QLabel* Figure(QWidget* parent, const char* name) {
    auto* label = new ColumnLabel("0", 64, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QFrame* Separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// Leaves the controls in the window's members and connects none of their signals, so the starting
// values set here reach no handler. Each control is a child of the bar, which deletes it.
QWidget* TrendWindow::BuildToolbar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);

    row->addWidget(new QLabel(Tr::tr("间隔(秒)"), bar));
    interval_ = new QDoubleSpinBox(bar);
    interval_->setObjectName("interval");
    interval_->setLocale(QLocale::c());  // "0.5" whatever the user's locale
    interval_->setDecimals(1);
    interval_->setRange(0.1, 3600.0);
    // The step is one power of ten below the value, so the arrows cover the whole range quickly: 1
    // at 25.0, 10 at 300.0, and no finer than the one decimal shown.
    interval_->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
    interval_->setValue(1.0);
    // Typing reports a value only on Enter or when the focus leaves; otherwise typing 30 would
    // first report an interval of 3.
    interval_->setKeyboardTracking(false);
    interval_->setToolTip(Tr::tr("轮询间隔, 0.1秒至3600秒; 每个样本的两次应答各需约0.5秒"));
    row->addWidget(interval_);
    start_ = new QPushButton(Tr::tr("开始"), bar);
    start_->setObjectName("cmdStart");
    stop_ = new QPushButton(Tr::tr("停止"), bar);
    stop_->setObjectName("cmdStop");
    row->addWidget(start_);
    row->addWidget(stop_);
    logPolls_ = new QCheckBox(Tr::tr("监视器显示轮询"), bar);
    logPolls_->setObjectName("chkLogPolls");
    logPolls_->setToolTip(Tr::tr("轮询的发送和接收也写入主窗口的监视器"));
    row->addWidget(logPolls_);
    row->addWidget(Separator(bar));

    row->addWidget(new QLabel(Tr::tr("跨度"), bar));
    span_ = new QComboBox(bar);
    span_->setObjectName("span");
    // Items go in by table order, so a combo index is also an index into kSpans, as kDefaultSpan
    // below relies on.
    for (const auto& s : kSpans)
        span_->addItem(Tr::tr(s.caption));
    span_->setCurrentIndex(kDefaultSpan);
    row->addWidget(span_);
    follow_ = new QPushButton(Tr::tr("跟随"), bar);
    follow_->setObjectName("cmdFollow");
    follow_->setToolTip(Tr::tr("最新的样本在右边"));
    pause_ = new QPushButton(Tr::tr("暂停"), bar);
    pause_->setObjectName("cmdPause");
    pause_->setToolTip(Tr::tr("滚轮缩放, 拖动平移"));
    row->addWidget(follow_);
    row->addWidget(pause_);
    row->addWidget(Separator(bar));

    csv_ = new QPushButton(RecordCsvText(), bar);
    csv_->setObjectName("cmdCsv");
    png_ = new QPushButton(ExportPngText(), bar);
    png_->setObjectName("cmdPng");
    clear_ = new QPushButton(Tr::tr("清除"), bar);
    clear_->setObjectName("cmdClear");
    clear_->setToolTip(Tr::tr("清除图表、统计和事件"));
    row->addWidget(csv_);
    row->addWidget(png_);
    row->addWidget(clear_);
    // The stretch takes the spare width, which keeps the controls together at the left.
    row->addStretch(1);
    return bar;
}

// Row 0 of the grid holds the headers, the next watch::kValues rows one channel each, then comes
// the dead band and last an empty row that stretches. The column numbers used below must match the
// order of the headers.
QWidget* TrendWindow::BuildChannels() {
    auto* box = new QGroupBox(Tr::tr("通道(℃)"), this);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    const QString headers[] = {Tr::tr("显示"), Tr::tr("当前"), Tr::tr("最小"), Tr::tr("最大"),
                               Tr::tr("平均"), LowText(),      HighText(),     Tr::tr("状态")};
    for (int c = 0; c < 8; ++c) {
        auto* header = new QLabel(headers[c], box);
        header->setAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        grid->addWidget(header, 0, c);
    }
    for (int ch = 0; ch < watch::kValues; ++ch) {
        ChannelRow& r = rows_[static_cast<size_t>(ch)];
        const int row = ch + 1;
        // Object names count from 0 while grid rows count from 1: the first channel is chkShow0,
        // in row 1. Code that finds a widget by name needs the channel index, not the row.
        const QString n = QString::number(ch);
        r.show = new QCheckBox(TrendChart::ChannelName(ch), box);
        r.show->setObjectName("chkShow" + n);
        r.show->setChecked(true);
        grid->addWidget(r.show, row, 0);
        // The addresses of the row's pointers let one loop create the labels and store them.
        // Values, names and columns go by the same index: v = 2 fills r.max, names it lblMax and
        // puts it in column 3.
        QLabel** values[] = {&r.last, &r.min, &r.max, &r.mean};
        const char* names[] = {"lblLast", "lblMin", "lblMax", "lblMean"};
        for (int v = 0; v < 4; ++v) {
            auto* label = new ColumnLabel(NoValue(), 56, box);
            label->setObjectName(names[v] + n);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            *values[v] = label;
            grid->addWidget(label, row, 1 + v);
        }
        QLineEdit** limits[] = {&r.low, &r.high};
        const char* limitNames[] = {"txtLow", "txtHigh"};
        const QString limitTips[] = {Tr::tr("下限(℃), 空为不设"), Tr::tr("上限(℃), 空为不设")};
        for (int v = 0; v < 2; ++v) {
            auto* edit = new QLineEdit(box);
            edit->setObjectName(limitNames[v] + n);
            edit->setAlignment(Qt::AlignRight);
            edit->setFixedWidth(64);
            edit->setToolTip(limitTips[v]);
            // The column header is a separate label not tied to the edit, so a screen reader gets
            // the channel and the limit from this name.
            edit->setAccessibleName(Tr::tr("%1 %2").arg(TrendChart::ChannelName(ch), v == 0 ? LowText() : HighText()));
            *limits[v] = edit;
            // The low limit lands in column 5 and the high one in column 6, under their headers.
            grid->addWidget(edit, row, 5 + v);
        }
        r.status = new ColumnLabel(NoValue(), 60, box);
        r.status->setObjectName("lblStatus" + n);
        r.status->setAlignment(Qt::AlignCenter);
        // Without this a label leaves its background unpainted, and a background colour set in its
        // palette would not show.
        r.status->setAutoFillBackground(true);
        grid->addWidget(r.status, row, 7);
    }
    // One band for every channel: a reading that hovers at a limit would
    // otherwise raise and end its alarm several times a minute.
    auto* bandLabel = new QLabel(Tr::tr("限值回差(℃)"), box);
    bandLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The caption spans columns 1 to 4 and the box below columns 5 and 6, so the band stands under
    // the limits it applies to.
    grid->addWidget(bandLabel, watch::kValues + 1, 1, 1, 4);
    deadBand_ = new QDoubleSpinBox(box);
    deadBand_->setObjectName("deadBand");
    deadBand_->setLocale(QLocale::c());
    deadBand_->setDecimals(1);
    deadBand_->setRange(0.0, 100.0);
    deadBand_->setSingleStep(0.1);
    // The default is in tenths of a degree and the box in degrees, so 5 would show as 0.5.
    // Dividing by 10.0 keeps the fraction.
    deadBand_->setValue(watch::Alarms::kDefaultDeadBand / 10.0);
    deadBand_->setKeyboardTracking(false);
    deadBand_->setToolTip(Tr::tr("超上限后, 读数降到上限减回差才恢复; 超下限后, 升到下限加回差才恢复"));
    deadBand_->setAccessibleName(Tr::tr("限值回差"));
    grid->addWidget(deadBand_, watch::kValues + 1, 5, 1, 2);
    // The empty row below the band takes the spare height, so the channel rows stay close together
    // in a tall window.
    grid->setRowStretch(watch::kValues + 2, 1);
    return box;
}

QWidget* TrendWindow::BuildLineFigures() {
    auto* box = new QGroupBox(Tr::tr("线路"), this);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(2);
    // Each entry ties a caption to the member that receives its label. QT_TRANSLATE_NOOP only
    // marks the text for the translation tools; the lookup happens in the loop, through Tr::tr.
    const struct {
        const char* caption;
        QLabel** label;
        const char* name;
    } cells[] = {
        {QT_TRANSLATE_NOOP("Trend", "请求"), &figures_.requests, "lblRequests"},
        {QT_TRANSLATE_NOOP("Trend", "应答"), &figures_.answers, "lblAnswers"},
        {QT_TRANSLATE_NOOP("Trend", "超时"), &figures_.timeouts, "lblTimeouts"},
        {QT_TRANSLATE_NOOP("Trend", "CRC错误"), &figures_.crcErrors, "lblCrcErrors"},
        {QT_TRANSLATE_NOOP("Trend", "异常"), &figures_.exceptions, "lblExceptions"},
        {QT_TRANSLATE_NOOP("Trend", "其他错误"), &figures_.others, "lblOthers"},
        {QT_TRANSLATE_NOOP("Trend", "应答时间中位数"), &figures_.median, "lblMedian"},
        {QT_TRANSLATE_NOOP("Trend", "95%应答时间"), &figures_.p95, "lblP95"},
    };
    int i = 0;
    for (const auto& c : cells) {
        *c.label = Figure(box, c.name);
        // Two figures share a row, each with its caption to the left: i = 5 goes to row 2, with
        // the caption in column 2 and the figure in column 3.
        grid->addWidget(new QLabel(Tr::tr(c.caption), box), i / 2, (i % 2) * 2);
        grid->addWidget(*c.label, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    for (QLabel* label : {figures_.median, figures_.p95})
        label->setToolTip(AnswerTimeTip(0));
    // Columns 1 and 3 hold the figures and share the spare width equally; the captions keep their
    // own width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return box;
}

QWidget* TrendWindow::BuildEvents() {
    auto* box = new QGroupBox(Tr::tr("事件"), this);
    auto* layout = new QVBoxLayout(box);
    events_ = new QListWidget(box);
    events_->setObjectName("events");
    // Qt may then measure one item and use its size for the rest, which keeps a long list quick.
    // It holds only while the items are equally tall, so an entry of two lines would break it.
    events_->setUniformItemSizes(true);
    layout->addWidget(events_);
    return box;
}
