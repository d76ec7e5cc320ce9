/*
 * Drives the window that reads a module, compares its settings with a profile, writes the
 * differences and calibrates offsets over the main window's serial line. One job runs at a time:
 * job_ says which, Begin and End open and close it, and RefreshLine sets the buttons to match.
 * Applying and calibrating both start with ReadModule, whose ModuleRead fills module_ and hands
 * over to the next step. The jobs work by callbacks, so each step ends by starting a job and its
 * listener carries on. Values read back flow into module_ and the table, and what was done is
 * appended to the record file and listed again.
 */
#include "app/commissiondialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/toolwindow.h"
#include "base/appconfig.h"
#include "commission/record.h"
#include "module/catalogue.h"
#include "module/numbers.h"

namespace {

using commission::Kind;
using commission::Settings;

constexpr char kProfileFilter[] = "配置文件 (*.json);;所有文件 (*)";
constexpr int kMostSamples = 50;

const QColor kDifferBack(255, 224, 178);
const QColor kTakenColour(30, 120, 50);
const QColor kFailedColour(190, 30, 30);

QString Q(const std::string& text) { return QString::fromStdString(text); }

// What the window calls a setting; the profile's key goes in the tip.
QString Caption(const commission::Setting& s) {
    const QString ch = " CH" + QString::number(s.channel);
    switch (s.kind) {
    case Kind::SensorType:
        return "传感器类型";
    case Kind::Enable:
        return "通道使能" + ch;
    case Kind::Offset:
        return "偏移值" + ch;
    case Kind::Backlight:
        return "背光";
    case Kind::Parity:
        return "校验";
    case Kind::StopBits:
        return "停止位";
    case Kind::BaudRate:
        return "波特率";
    case Kind::Station:
        return "站地址";
    default:
        return Q(s.name);
    }
}

// Tenths of a degree, with two decimals for a mean: "." in every locale.
QString Mean(double tenths) { return QString::number(tenths / 10.0, 'f', 2); }

QLabel* Cell(QWidget* parent, const QString& name) {
    // The dash means no value yet. Calibrate puts it back in all three cells of a channel before a
    // new calibration.
    auto* label = new QLabel("—", parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(64);
    return label;
}

}  // namespace

// ---- production parts ----

CommissionPlatform QtCommissionParts::Platform(QWidget* dialogParent) {
    // The parent pointer is captured, so the returned platform must not be used to choose a file
    // after that widget is gone. A cancelled file dialog gives an empty path, which SaveProfile
    // and LoadProfile take as no choice.
    auto choose = [dialogParent](const std::string& title, const std::string& filter, bool save) {
        const QString caption = Q(title), filters = Q(filter);
        return (save ? QFileDialog::getSaveFileName(dialogParent, caption, QString(), filters)
                     : QFileDialog::getOpenFileName(dialogParent, caption, QString(), filters))
            .toStdString();
    };
    return CommissionPlatform{calibration_, follow_, choose};
}

// ---- the window ----

CommissionDialog::CommissionDialog(CommissionLine line, CommissionPlatform platform, QWidget* parent)
    : QWidget(parent, Qt::Window), line_(std::move(line)), platform_(std::move(platform)) {
    DressToolWindow(*this, "frmCommission", "批量配置");

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 0);
    top->addWidget(BuildToolbar());
    top->addWidget(BuildTable(), 1);
    auto* lower = new QHBoxLayout();
    lower->addWidget(BuildCalibration(), 0);
    lower->addWidget(BuildHistory(), 1);
    top->addLayout(lower);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("status");
    lineState_ = new QLabel(statusBar_);
    lineState_->setObjectName("lblLine");
    statusBar_->addPermanentWidget(lineState_);
    top->addWidget(statusBar_);

    // From here on the widgets are used through the pointers the Build methods set, so this has to
    // come after all of them and after the status bar with its line label.
    Wire();
    // The callback holds this window's address. The id is kept so that the destructor can take the
    // listener off again.
    lineChangedId_ = line_.lineChanged.Listen([this] { RefreshLine(); });
    // Nothing has been read or opened yet, so these calls put up the blank state: no module, empty
    // value columns and no marks.
    ShowModule();
    ShowProfile();
    MarkDifferences();
    RefreshLine();
    resize(1000, 820);
}

CommissionDialog::~CommissionDialog() {
    // The listener goes first, so a change of the line can no longer call RefreshLine on a window
    // being torn down.
    line_.lineChanged.Unlisten(lineChangedId_);
    // Gone mid-way (the main window closed): the record still says what was
    // written, and the answers still on their way reach no job.
    if (job_ == JobKind::Applying || job_ == JobKind::Following) {
        // The record names the port and station from before_, where the module was when the
        // writing began; module_ may have changed since. apply_ is set in both of these jobs,
        // because StartApply makes it before it sets job_.
        const commission::RecordHead head{before_.port, before_.station, before_.state.hardwareId};
        Append(commission::ApplyRecord(head, profilePath_, before_.state, *apply_, std::string(), "interrupted"));
    } else if (job_ == JobKind::Calibrating && CalibrationWrote()) {
        // A calibration starts only after a successful reading, so module_ is set here. One that
        // has not yet tried a write leaves no record.
        const commission::RecordHead head{module_->port, module_->station, module_->state.hardwareId};
        Append(commission::CalibrationRecord(head, *calibration_));
    }
    // The jobs hold callbacks into this window. They are let go here, after the records have used
    // them and while the members those callbacks reach are still whole.
    readout_.reset();
    apply_.reset();
    follow_.reset();
    calibration_.reset();
}

QWidget* CommissionDialog::BuildToolbar() {
    auto* bar = new QWidget(this);
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    read_ = new QPushButton("从模块读取", bar);
    read_->setObjectName("cmdRead");
    read_->setToolTip("读取主窗口地址框所指站的全部设置和硬件ID");
    load_ = new QPushButton("打开配置…", bar);
    load_->setObjectName("cmdLoadProfile");
    save_ = new QPushButton("保存配置…", bar);
    save_->setObjectName("cmdSaveProfile");
    save_->setToolTip("把读到的设置保存为配置文件");
    applyButton_ = new QPushButton("应用", bar);
    applyButton_->setObjectName("cmdApply");
    applyButton_->setToolTip("重新读取模块, 写入与配置不同的设置, 每项写后读回校验");
    followLine_ = new QCheckBox("重启并跟随新参数", bar);
    followLine_->setObjectName("chkFollow");
    followLine_->setChecked(true);
    followLine_->setToolTip("写入了波特率、校验、停止位或站地址时, 重启模块并按新参数重新打开串口");
    progress_ = new QProgressBar(bar);
    progress_->setObjectName("progress");
    // A range of 0 to 1 at 0 draws an empty bar; 0 to 0 would draw the moving busy one.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    // The C locale keeps the numbers in the bar plain, without the digits or separators of the
    // user's locale.
    progress_->setLocale(QLocale::c());
    progress_->setFormat("");  // no count until an apply has rows
    // The type is spelled out because the pointers are of different classes, from which no common
    // element type can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{read_, load_, save_, applyButton_, followLine_})
        row->addWidget(w);
    row->addWidget(progress_, 1);
    rows->addLayout(row);

    auto* info = new QHBoxLayout();
    moduleLabel_ = new QLabel("模块: 未读取", bar);
    moduleLabel_->setObjectName("lblModule");
    profileLabel_ = new QLabel("配置: 未打开", bar);
    profileLabel_->setObjectName("lblProfile");
    // The label holds the profile's whole path, which can be selected here and copied.
    profileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->addWidget(moduleLabel_);
    info->addSpacing(24);
    info->addWidget(profileLabel_, 1);
    rows->addLayout(info);
    return bar;
}

QWidget* CommissionDialog::BuildTable() {
    table_ = new QTableWidget(commission::kSettingCount, 4, this);
    table_->setObjectName("settings");
    table_->setHorizontalHeaderLabels({"设置", "模块", "配置", "结果"});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(22);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The mode of a single column has to be set after the mode of all columns, which would
    // overwrite it.
    table_->horizontalHeader()->setSectionResizeMode(kResultColumn, QHeaderView::ResizeToContents);
    for (int row = 0; row < commission::kSettingCount; ++row) {
        // Row and setting share one number, and ShowModuleRow, PaintRow and SetResult rely on it.
        // A different row order here would need a mapping in each of them.
        const commission::Setting& s = Settings()[static_cast<size_t>(row)];
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem();
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // setItem hands the item to the table. Filling every cell now is what allows the
            // unchecked table_->item(row, column)-> calls later.
            table_->setItem(row, column, item);
        }
        table_->item(row, kSettingColumn)->setText(Caption(s));
        table_->item(row, kSettingColumn)->setToolTip(Q(s.key) + (s.line ? "  (模块重启后生效)" : ""));
        table_->item(row, kResultColumn)->setTextAlignment(Qt::AlignCenter);
    }
    return table_;
}

QWidget* CommissionDialog::BuildCalibration() {
    auto* box = new QGroupBox("校准(℃)", this);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(2);
    const char* headers[] = {"通道", "参考温度", "校准前平均", "新偏移", "校准后平均", "结果"};
    // The headings take grid row 0, so the row of a channel in the grid is its channel number.
    for (int c = 0; c < 6; ++c)
        grid->addWidget(new QLabel(headers[c], box), 0, c, Qt::AlignCenter);
    for (int ch = 1; ch <= static_cast<int>(channels_.size()); ++ch) {
        // Channels count from 1 and channels_ from 0: CH1 is channels_[0] and stands in grid row
        // 1.
        ChannelRow& r = channels_[static_cast<size_t>(ch - 1)];
        const QString n = QString::number(ch);
        grid->addWidget(new QLabel("CH" + n, box), ch, 0);
        r.reference = new QLineEdit(box);
        r.reference->setObjectName("txtRef" + n);
        r.reference->setFixedWidth(72);
        r.reference->setAlignment(Qt::AlignRight);
        r.reference->setToolTip("参考温度(℃), 例如 23.5; 空为不校准");
        r.reference->setAccessibleName("校准 CH" + n + " 参考温度");
        grid->addWidget(r.reference, ch, 1);
        r.before = Cell(box, "lblBefore" + n);
        r.offset = Cell(box, "lblOffset" + n);
        r.after = Cell(box, "lblAfter" + n);
        grid->addWidget(r.before, ch, 2);
        grid->addWidget(r.offset, ch, 3);
        grid->addWidget(r.after, ch, 4);
        r.result = new QLabel(box);
        r.result->setObjectName("lblResult" + n);
        // A refusal or a write's problem is shown here as a whole sentence, so the text may wrap.
        r.result->setWordWrap(true);
        r.result->setMinimumWidth(160);
        grid->addWidget(r.result, ch, 5);
    }
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel("每次读数次数", box));
    samples_ = new QSpinBox(box);
    samples_->setObjectName("samples");
    samples_->setLocale(QLocale::c());
    samples_->setRange(1, kMostSamples);
    // The range is set first, since a spin box forces its value into the range it has at that
    // moment.
    samples_->setValue(commission::Calibration::kDefaultSamples);
    samples_->setToolTip("校准前后各读温度这么多次, 取平均; 两次之间约0.5秒");
    row->addWidget(samples_);
    calibrate_ = new QPushButton("校准", box);
    calibrate_->setObjectName("cmdCalibrate");
    calibrate_->setToolTip("偏移值 = 原偏移 + (参考温度 - 平均读数), 写入后再读数校验");
    row->addWidget(calibrate_);
    row->addStretch(1);
    // The controls go below the last channel, across all six columns: with four channels that
    // would be grid row 5.
    grid->addLayout(row, static_cast<int>(channels_.size()) + 1, 0, 1, 6);
    return box;
}

QWidget* CommissionDialog::BuildHistory() {
    auto* box = new QGroupBox("记录", this);
    box->setObjectName("historyBox");
    auto* layout = new QVBoxLayout(box);
    // ShowHistory finds the group box as this list's parent to put the hardware ID in its title,
    // so the list has to stay a direct child of the box.
    history_ = new QListWidget(box);
    history_->setObjectName("history");
    history_->setWordWrap(true);
    layout->addWidget(history_);
    return box;
}

void CommissionDialog::Wire() {
    // The window is given as the context object, so Qt drops these connections when it is
    // destroyed.
    connect(read_, &QPushButton::clicked, this, [this] { ReadModule(Then::Show); });
    connect(load_, &QPushButton::clicked, this, [this] { LoadProfile(); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveProfile(); });
    // Applying goes through a reading, so the differences written are those of the module as it is
    // now and not of an older reading on show.
    connect(applyButton_, &QPushButton::clicked, this, [this] { ReadModule(Then::Apply); });
    connect(calibrate_, &QPushButton::clicked, this, [this] { Calibrate(); });
}

void CommissionDialog::showEvent(QShowEvent* event) {
    // The state of the line is asked for again, as it may have changed while the window was
    // hidden.
    RefreshLine();
    QWidget::showEvent(event);
}

// Closing while a job runs: an apply stops after the write on its way, and
// what it did is recorded; a restart being followed and a calibration
// finish, so that the port is left at the module's line and every offset
// written is verified and recorded.
void CommissionDialog::closeEvent(QCloseEvent* event) {
    if (Busy()) {
        // closed_ is what ModuleRead looks at when a reading ends: nothing is then written or
        // calibrated. It is set only during a job, and End clears it.
        closed_ = true;
        if (job_ == JobKind::Applying)
            apply_->Cancel();
    }
    event->accept();
}

// ---- the line ----

void CommissionDialog::RefreshLine() {
    // The main window's functions may be unset. A missing one counts as not lent, or as not open,
    // which leaves the buttons that need the line off.
    const bool lent = line_.lent && line_.lent();
    const bool open = line_.portOpen && line_.portOpen();
    const bool lineFree = open && !lent;
    const bool idle = !Busy();
    read_->setEnabled(lineFree && idle);
    // Reading, applying and calibrating need the line. Opening and saving a profile do not, so
    // those go by the running job and, for saving, by whether a module has been read.
    applyButton_->setEnabled(lineFree && idle && profile_.has_value());
    calibrate_->setEnabled(lineFree && idle);
    load_->setEnabled(idle);
    save_->setEnabled(idle && module_.has_value());
    followLine_->setEnabled(idle);
    samples_->setEnabled(idle);
    // The reference fields turn read-only and are not disabled, so the temperatures in use stay
    // easy to read while a calibration runs.
    for (auto& r : channels_)
        r.reference->setReadOnly(!idle);
    // A lent port is named first, because it may be open at the same time and its name would not
    // explain why the buttons are off.
    lineState_->setText(lent   ? "自动查找占用串口"
                        : open ? Q(line_.portName ? line_.portName() : std::string()) + " 已打开"
                               : "串口未打开");
}

// Requests take their turn in the main window's queue and show in its
// monitor; while a scan has the port they fail at once.
void CommissionDialog::Submit(const engine::Request& request, engine::RequestEngine::Done done) {
    if (line_.lent && line_.lent()) {
        engine::Reply reply;
        reply.failure = engine::Failure::Cancelled;
        // done is called directly, within Submit, so the caller sees the failure before this
        // method returns. It has to be ready for that.
        done(reply);
        return;
    }
    line_.pipeline.Submit(request, std::move(done), true);
}

std::optional<uint8_t> CommissionDialog::Station() {
    const std::string text = line_.stationText ? line_.stationText() : std::string();
    const auto token = numbers::StationToken(text);
    if (!token) {
        // The text is quoted as typed in the main window. No job has begun yet, so there is
        // nothing to End.
        SetStatus(QString("主窗口地址框的站地址\"%1\"不是有效的数").arg(Q(text)));
        return std::nullopt;
    }
    // The digits are hexadecimal: a token "0A" means station 10. The result is cut to eight bits,
    // so the token must not go beyond FF.
    return static_cast<uint8_t>(std::stoul(*token, nullptr, 16));
}

void CommissionDialog::Begin(JobKind kind, const QString& status) {
    // RefreshLine comes last in Begin and in End because it goes by the job just set. StartApply,
    // StartFollow and StartCalibration change job_ directly, since the window is busy by then and
    // its buttons are already off.
    job_ = kind;
    closed_ = false;
    SetStatus(status);
    RefreshLine();
}

void CommissionDialog::End(const QString& status) {
    // This is where job_ goes back to None, so each job's last step has to arrive here, whether it
    // failed or not.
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
    // StartApply dereferences profile_ without asking again, so the question is settled here,
    // before anything is sent.
    if (then == Then::Apply && !profile_)
        return;
    // The port's name belongs to the reading and is fixed at its start. Asked for at the end, it
    // could name a port the module was never read on.
    const std::string port = line_.portName ? line_.portName() : std::string();
    Begin(JobKind::Reading, QString("正在读取站 %1 的设置…").arg(*station));
    readout_ = std::make_unique<commission::Readout>(
        [this](const engine::Request& r, engine::RequestEngine::Done d) { Submit(r, std::move(d)); }, *station);
    // The listener has to be on before Start, because a lent port makes the first request fail at
    // once.
    readout_->Finished.Listen([this, then, station = *station, port] { ModuleRead(then, station, port); });
    readout_->Start();
}

void CommissionDialog::ModuleRead(Then then, uint8_t station, const std::string& port) {
    // On a failure the earlier module_ and its table stay on show. The added words tell a user who
    // asked for more than a reading that nothing was written.
    if (!readout_->Ok()) {
        End("读取失败: " + Q(engine::Describe(readout_->Failure())) + (then == Then::Show ? "" : ", 未写入任何设置"));
        return;
    }
    // The new reading has to be in module_ before the table is drawn, the differences marked and
    // the records of this hardware ID listed.
    module_ = Module{readout_->State(), station, port};
    ShowModule();
    MarkDifferences();
    ShowHistory();
    // This has to be asked before End clears closed_. A plain reading is allowed to finish, as it
    // leaves the module unchanged.
    if (closed_ && then != Then::Show) {
        End("窗口已关闭, 未写入任何设置");
        return;
    }
    // Show is the one case that ends the job here. The other two pass it on, and it stays open
    // until their own last step.
    switch (then) {
    case Then::Show:
        End(QString("已读取站 %1 的设置").arg(station));
        break;
    case Then::Apply:
        StartApply();
        break;
    case Then::Calibrate:
        StartCalibration();
        break;
    }
}

// ---- profiles ----

void CommissionDialog::SaveProfile() {
    if (!module_)
        return;
    const std::string path = platform_.chooseFile ? platform_.chooseFile("保存配置", kProfileFilter, true) : "";
    if (path.empty())
        return;
    commission::Profile profile;
    // The model is named in the profile only when the main window has one chosen; otherwise the
    // name stays empty. LoadProfile shows it, and TextModelRow falls back on it for sensor types.
    if (const catalogue::Model* model = catalogue::ModelAt(line_.modelRow ? line_.modelRow() : -1))
        profile.model = model->name;
    // These are the values last read, with what later writes read back, not the profile on show.
    profile.values = module_->state.values;
    std::string why;
    if (!commission::SaveProfile(path, profile, why)) {
        line_.boxes.Show("无法保存配置 " + path + ":\n" + why, appconfig::kAppTitle, BoxIcon::Information);
        return;
    }
    SetStatus("配置已保存到 " + Q(path));
}

void CommissionDialog::LoadProfile() {
    const std::string path = platform_.chooseFile ? platform_.chooseFile("打开配置", kProfileFilter, false) : "";
    if (path.empty())
        return;
    std::string why;
    // The file is loaded into a local first, so a bad one cannot disturb the profile in use.
    auto profile = commission::LoadProfile(path, why);
    if (!profile) {
        // The profile shown before stays.
        line_.boxes.Show("无法打开配置 " + path + ":\n" + why, appconfig::kAppTitle, BoxIcon::Information);
        return;
    }
    profile_ = std::move(profile);
    // The path is kept beside the profile, because the record of an apply names the file the
    // values came from.
    profilePath_ = path;
    profileLabel_->setText("配置: " + Q(path) + (profile_->model.empty() ? "" : "  (" + Q(profile_->model) + ")"));
    // A profile's model names the sensor types when the main window has none chosen.
    ShowModule();
    // Both value columns are written again before the marks, which also wipes the ticks and
    // crosses of an earlier apply.
    ShowProfile();
    MarkDifferences();
    SetStatus("已打开配置 " + Q(path));
    // Needed here because the apply button depends on profile_, which may have been empty until
    // now.
    RefreshLine();
}

// ---- applying ----

void CommissionDialog::StartApply() {
    // A copy from before the first write. ApplyRowDone changes module_ as values are read back,
    // while the record and the restart need the old state, station and hardware ID.
    before_ = *module_;
    follow_.reset();  // a follow from an earlier apply is not this one's
    const auto changes = commission::Diff(module_->state.values, profile_->values);
    // Neither this window nor the main one could reach the module again.
    const std::string unreachable = commission::UnreachableLine(module_->state.values, changes);
    // Asked before apply_ is made, so nothing has been written and no record is due. The reason
    // goes into the box and the status line alike.
    if (!unreachable.empty()) {
        const QString text = "未写入任何设置: 模块重启后只能在本软件无法打开的线路上应答 (" + Q(unreachable) + ")";
        line_.boxes.Show(text.toStdString(), appconfig::kAppTitle, BoxIcon::Information);
        End(text);
        return;
    }
    apply_ = std::make_unique<commission::Apply>(
        [this](const engine::Request& r, engine::RequestEngine::Done d) { Submit(r, std::move(d)); }, module_->station,
        changes);
    // At least 1, since no changes would give the range 0 to 0 and a bar that seems busy for ever.
    progress_->setRange(0, std::max<int>(1, static_cast<int>(changes.size())));
    progress_->setValue(0);
    // arg fills in %1 and leaves %v to the bar: with 8 changes the format is "%v/8", which reads
    // "3/8" after the third row.
    progress_->setFormat(QString("%v/%1").arg(changes.size()));
    for (const auto& c : changes)
        SetResult(c.index, "…", palette().color(QPalette::Text), "等待写入");
    apply_->RowDone.Listen([this](int row) { ApplyRowDone(row); });
    apply_->Finished.Listen([this] { ApplyFinished(); });
    // job_ and the status are set before Start. Should the job end within Start, as it may with
    // nothing to write, End must have the last word, or the window would stay busy.
    job_ = JobKind::Applying;
    SetStatus(changes.empty() ? QString("模块与配置一致") : QString("正在写入 %1 项设置…").arg(changes.size()));
    apply_->Start();
}

void CommissionDialog::ApplyRowDone(int row) {
    // row is a place in the list of changes, index a row of the table. With a single change at
    // setting 7, row is 0 and index 7.
    const commission::Row& r = apply_->Rows()[static_cast<size_t>(row)];
    const int index = r.change.index;
    // The value read back replaces the old one even if it is not the one asked for. It has to be
    // stored before the cell is written and the tint decided, as both come from module_.
    if (r.readBack)
        module_->state.values[static_cast<size_t>(index)] = *r.readBack;
    ShowModuleRow(index);
    PaintRow(index);
    if (r.outcome == commission::Outcome::Taken)
        SetResult(index, "✓", kTakenColour, "已写入并读回");
    else
        SetResult(index, "✗", kFailedColour, Q(r.problem));
    // Rows count from 0, so the first one finished sets the bar to 1. Failed rows count as done
    // here too.
    progress_->setValue(row + 1);
}

void CommissionDialog::ApplyFinished() {
    int taken = 0;
    for (const auto& r : apply_->Rows()) {
        taken += r.outcome == commission::Outcome::Taken ? 1 : 0;
        // A row still waiting was never sent. It gets its own text, so it is not taken for a write
        // the module refused.
        if (r.outcome == commission::Outcome::Waiting)
            SetResult(r.change.index, "—", kFailedColour, "未写入: 之前的写入没有应答或已中止");
    }
    const int total = static_cast<int>(apply_->Rows().size());
    QString summary = QString("已写入 %1/%2 项").arg(taken).arg(total);
    if (apply_->StoppedBy() != engine::Failure::None)
        summary += ", 其余未写入: 上一项没有应答或串口已断开";
    // Cancelling is looked at before the line: a run cut short by closing the window restarts
    // nothing, even if it had already written a line setting.
    if (apply_->Cancelled()) {
        RecordApply("interrupted");
        End(summary + ", 窗口关闭时中止");
        return;
    }
    const std::string result = apply_->AllTaken() ? "ok" : "failed";
    // Without a change to the line the module goes on answering where it is, so the job is over.
    if (!apply_->LineChanged()) {
        RecordApply(result);
        End(total == 0 ? QString("模块与配置一致, 无需写入") : summary);
        return;
    }
    if (!followLine_->isChecked()) {
        RecordApply(result);
        End(summary + "; 新的线路设置(波特率、校验、停止位、站地址)在模块重启后才生效");
        return;
    }
    std::string why;
    // The target comes from the values read back, not from the profile. If the module kept its old
    // baud rate, it is looked for at that rate.
    const auto target = commission::LineOf(module_->state.values, why);
    if (!target) {
        // The result is "failed" even if every write was taken, because the module was to be
        // followed and could not be.
        RecordApply("failed");
        End(summary + "; 无法跟随新的线路设置: " + Q(why));
        return;
    }
    // No record yet: FollowFinished writes it, so that a single record holds both the writes and
    // how the restart ended.
    StartFollow(*target);
}

void CommissionDialog::StartFollow(const commission::LineSettings& target) {
    job_ = JobKind::Following;
    SetStatus("正在重启模块并按 " + Q(commission::Describe(target)) + " 重新连接…");
    // Empty means the port was reopened. Only then does the main window's station change, so that
    // after a failure it still shows the old address.
    auto reopen = [this](const commission::LineSettings& line) {
        const std::string why = line_.reopen ? line_.reopen(line) : std::string("主窗口无法重新打开串口");
        if (why.empty() && line_.setStation)
            line_.setStation(line.station);
        return why;
    };
    follow_ = std::make_unique<commission::Follow>(
        [this](const engine::Request& r, engine::RequestEngine::Done d) { Submit(r, std::move(d)); }, platform_.follow,
        reopen);
    follow_->Finished.Listen([this] { FollowFinished(); });
    // The restart is asked of the old station, since the new line settings take effect only after
    // it. The hardware ID goes along so that the module that answers can be told from another one.
    follow_->Start(before_.station, line_.restartCode ? line_.restartCode() : 0, target, before_.state.hardwareId);
}

void CommissionDialog::FollowFinished() {
    const bool answering = follow_->Outcome() == commission::Follow::Result::Answering;
    if (answering) {
        std::string why;
        // The station comes from the values now held by the module. If the module was not found,
        // station and port keep naming the place where it was read.
        if (const auto line = commission::LineOf(module_->state.values, why))
            module_->station = static_cast<uint8_t>(line->station);
        module_->port = line_.portName ? line_.portName() : module_->port;
    }
    // Both halves count: a module that answers after a write was refused is still recorded as
    // failed, and so is one that took everything but did not come back.
    RecordApply(apply_->AllTaken() && answering ? "ok" : "failed");
    End(QString(answering ? "重启并跟随: " : "重启并跟随失败: ") + Q(follow_->Text()));
}

void CommissionDialog::RecordApply(const std::string& result) {
    const commission::RecordHead head{before_.port, before_.station, before_.state.hardwareId};
    // follow_ is null when nothing was followed, and the text is then empty. StartApply clears it
    // for this reason, or the outcome of an earlier restart would get into this record.
    Append(commission::ApplyRecord(head, profilePath_, before_.state, *apply_,
                                   follow_ ? follow_->Text() : std::string(), result));
    ShowHistory();
}

// ---- calibration ----

std::optional<std::vector<commission::Reference>> CommissionDialog::References() {
    // The two empty answers differ: no value at all means a bad entry that has already been told,
    // an empty list means no field was filled in.
    std::vector<commission::Reference> references;
    for (int ch = 1; ch <= static_cast<int>(channels_.size()); ++ch) {
        const QString text = channels_[static_cast<size_t>(ch - 1)].reference->text().trimmed();
        if (text.isEmpty())
            continue;
        const auto degrees = numbers::ParseNumber(text.toStdString());
        // The text becomes degrees and then whole tenths: "23.5" gives 23.5 and then 235. Either
        // step may refuse, and both refusals end in the same message.
        const auto tenths = degrees ? numbers::DegreesToTenths(*degrees) : std::nullopt;
        if (!tenths) {
            line_.boxes.Show(
                QString("CH%1 的参考温度\"%2\"不是有效的数(例如 23.5), 未开始校准").arg(ch).arg(text).toStdString(),
                appconfig::kAppTitle, BoxIcon::Information);
            // One bad entry stops everything, so the channels before it are not calibrated without
            // the rest.
            return std::nullopt;
        }
        // The channel is stored as its number from 1, so code that goes back to channels_
        // subtracts 1.
        references.push_back({ch, *tenths});
    }
    return references;
}

// The module is read afresh first: the record names the module that was
// calibrated, and the offsets it held show beside the new ones.
void CommissionDialog::Calibrate() {
    auto references = References();
    if (!references)
        return;
    if (references->empty()) {
        line_.boxes.Show("请先填写要校准的通道的参考温度", appconfig::kAppTitle, BoxIcon::Information);
        return;
    }
    // Kept in a member because the reading in between takes time; StartCalibration picks the
    // references up when it is done. What is typed later does not count.
    references_ = std::move(*references);
    // Earlier results are cleared now, so none can be taken for this calibration's, even if the
    // reading fails.
    for (auto& r : channels_) {
        for (QLabel* label : {r.before, r.offset, r.after})
            label->setText("—");
        r.result->clear();
        r.result->setToolTip({});
    }
    ReadModule(Then::Calibrate);
}

void CommissionDialog::StartCalibration() {
    // Without this line the new object would be built while the old one still exists, as the
    // assignment frees the old one last.
    calibration_.reset();  // lets go of the timer before the next one takes it
    calibration_ = std::make_unique<commission::Calibration>(
        [this](const engine::Request& r, engine::RequestEngine::Done d) { Submit(r, std::move(d)); },
        platform_.calibration, module_->station);
    calibration_->Finished.Listen([this] { CalibrationFinished(); });
    // Only the channels being calibrated get the mark; the others keep the dashes and the empty
    // result from Calibrate.
    for (const auto& ref : references_)
        channels_[static_cast<size_t>(ref.channel - 1)].result->setText("…");
    job_ = JobKind::Calibrating;
    SetStatus(QString("正在校准 %1 个通道…").arg(references_.size()));
    // The number of samples is read from the box at this moment; the box is off while a job runs.
    calibration_->Start(references_, samples_->value(), kReadingGapMs);
}

void CommissionDialog::CalibrationFinished() {
    for (const auto& r : calibration_->Results()) {
        ChannelRow& row = channels_[static_cast<size_t>(r.plan.channel - 1)];
        // No new offset means the calibration did not get as far as a plan for this channel, so
        // the mean and the offset beside it have nothing to show.
        const bool planned = r.plan.newOffset.has_value();
        // Means are in tenths and may have a fraction: 234.5 is shown as "23.45".
        row.before->setText(planned ? Mean(r.plan.mean) : "—");
        row.offset->setText(planned ? Q(numbers::TenthsText(*r.plan.newOffset)) : "—");
        row.offset->setToolTip(planned ? "原偏移 " + Q(numbers::TenthsText(r.plan.currentOffset)) : QString());
        row.after->setText(r.meanAfter ? Mean(*r.meanAfter) : "—");
        QString text, tip;
        QColor colour = kFailedColour;
        // A refusal is asked about first, as a refused channel is not verified either and would
        // get the wrong text in the last branch.
        if (!r.plan.refusal.empty()) {
            text = tip = Q(r.plan.refusal);
        } else if (r.verified) {
            text = "✓";
            tip = "校准后读数与参考温度相符";
            colour = kTakenColour;
        } else {
            // The write's own problem is the closer reason. If it has none, the trouble that
            // stopped the whole calibration is shown.
            tip = Q(r.write.problem.empty() ? calibration_->Problem() : r.write.problem);
            text = "✗ " + tip;
        }
        row.result->setText(text);
        row.result->setToolTip(tip);
        // A copy of the label's palette is changed and put back, so only the text colour differs
        // and the rest still follows the window.
        QPalette palette = row.result->palette();
        palette.setColor(QPalette::WindowText, colour);
        row.result->setPalette(palette);
        // A new offset is also a setting in the table, so the value read back goes into module_
        // and its row is drawn again. The tint may change, as the offset may now differ from the
        // profile's or agree with it.
        if (r.write.readBack) {
            module_->state.values[static_cast<size_t>(r.write.change.index)] = *r.write.readBack;
            ShowModuleRow(r.write.change.index);
            PaintRow(r.write.change.index);
        }
    }
    const commission::RecordHead head{module_->port, module_->station, module_->state.hardwareId};
    // The record is written however the calibration ended, and before ShowHistory, which reads it
    // back from the file.
    Append(commission::CalibrationRecord(head, *calibration_));
    ShowHistory();
    // A problem with the calibration as a whole is told before the question whether every channel
    // was verified.
    if (!calibration_->Problem().empty())
        End("校准中止: " + Q(calibration_->Problem()));
    else
        End(calibration_->AllVerified() ? QString("校准完成, 每个通道都已校验") : QString("校准完成, 有通道未通过"));
}

bool CommissionDialog::CalibrationWrote() const {
    if (!calibration_)
        return false;
    for (const auto& r : calibration_->Results()) {
        // Anything other than Waiting counts, including a write whose outcome is not known: the
        // module may have changed, so it belongs in the record.
        if (r.write.outcome != commission::Outcome::Waiting)
            return true;
    }
    return false;
}

// ---- showing ----

// Sensor types are named under the main window's model, or else the
// profile's.
int CommissionDialog::TextModelRow() const {
    const int row = line_.modelRow ? line_.modelRow() : -1;
    // The main window's model wins. The profile's is used only when no row is chosen there, and
    // with neither the negative row is passed on.
    return row >= 0 || !profile_ ? row : commission::ModelRow(*profile_);
}

void CommissionDialog::ShowModule() {
    moduleLabel_->setText(module_ ? QString("模块: 硬件ID %1, %2 站 %3")
                                        .arg(module_->state.hardwareId)
                                        .arg(Q(module_->port))
                                        .arg(module_->station)
                                  : QString("模块: 未读取"));
    for (int row = 0; row < commission::kSettingCount; ++row)
        ShowModuleRow(row);
}

void CommissionDialog::ShowModuleRow(int row) {
    // The conditional yields a temporary, and binding it to a const reference keeps it alive as
    // long as it is used here.
    const auto& value = module_ ? module_->state.values[static_cast<size_t>(row)] : std::nullopt;
    const commission::Setting& s = Settings()[static_cast<size_t>(row)];
    table_->item(row, kModuleColumn)->setText(value ? Q(model::Text(s, *value, TextModelRow())) : QString());
}

void CommissionDialog::ShowProfile() {
    for (int row = 0; row < commission::kSettingCount; ++row) {
        const auto& value = profile_ ? profile_->values[static_cast<size_t>(row)] : std::nullopt;
        const commission::Setting& s = Settings()[static_cast<size_t>(row)];
        table_->item(row, kProfileColumn)->setText(value ? Q(model::Text(s, *value, TextModelRow())) : QString());
    }
}

// A new module reading or profile starts the results afresh: "≠" where the
// profile would change the module.
void CommissionDialog::MarkDifferences() {
    for (int row = 0; row < commission::kSettingCount; ++row) {
        PaintRow(row);
        const bool differs = Differs(row);
        // A row without a difference gets an empty text and tip, which removes what an earlier
        // apply or reading left there.
        SetResult(row, differs ? "≠" : "", kFailedColour, differs ? "模块的值与配置不同, 应用时写入" : "");
    }
}

bool CommissionDialog::Differs(int row) const {
    const size_t i = static_cast<size_t>(row);
    // A setting the profile does not mention is never a difference. If the profile has a value and
    // the module's is missing, the comparison is true and the row is marked.
    return module_ && profile_ && profile_->values[i] && module_->state.values[i] != profile_->values[i];
}

void CommissionDialog::PaintRow(int row) {
    const bool differs = Differs(row);
    for (int column = 0; column < 4; ++column)
        table_->item(row, column)->setBackground(differs ? QBrush(kDifferBack) : QBrush());
}

void CommissionDialog::SetResult(int row, const QString& text, const QColor& colour, const QString& tip) {
    QTableWidgetItem* item = table_->item(row, kResultColumn);
    item->setText(text);
    item->setForeground(colour);
    item->setToolTip(tip);
}

void CommissionDialog::ShowHistory() {
    // Cleared before the question about the module, so the list is empty and not out of date when
    // there is none.
    history_->clear();
    if (!module_)
        return;
    // The cast gives null if the list is ever put under another kind of widget; the title is then
    // left alone and the records still appear.
    if (auto* box = qobject_cast<QGroupBox*>(history_->parentWidget()))
        box->setTitle(QString("记录 (硬件ID %1)").arg(module_->state.hardwareId));
    int skipped = 0;
    std::string why;
    const auto records = commission::ReadRecords(commission::RecordPath(), module_->state.hardwareId, skipped, why);
    // The newest on top.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        history_->addItem(Q(commission::RecordText(*it)));
    // Trouble with the file is listed below whatever records could be read, so a partly readable
    // file still shows its good lines.
    if (!why.empty())
        history_->addItem("无法读取记录: " + Q(why));
    // Lines that were not whole records are counted, so the user can see that the list may lack
    // some.
    if (skipped > 0)
        history_->addItem(QString("%1 行不是完整的记录(写入时中断), 已略过").arg(skipped));
}

// A record that cannot be written is told, never dropped in silence.
void CommissionDialog::Append(const QJsonObject& record) {
    std::string why;
    const std::string path = commission::RecordPath();
    if (!commission::AppendRecord(path, record, why))
        line_.boxes.Show("无法写入记录 " + path + ":\n" + why, appconfig::kAppTitle, BoxIcon::Information);
}

// A message is shown without a time limit, so it stays until the next one. The line's state sits
// in a permanent widget and is not covered by it.
void CommissionDialog::SetStatus(const QString& text) {
    if (text.isEmpty())
        statusBar_->clearMessage();
    else
        statusBar_->showMessage(text);
}

// The text is taken from the status bar itself, so there is no second copy to keep in step; it is
// empty after a clear.
QString CommissionDialog::Status() const { return statusBar_->currentMessage(); }
