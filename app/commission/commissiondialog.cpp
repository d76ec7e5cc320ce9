/*
 * Builds the commissioning window, connects its buttons to the jobs and keeps its controls in step
 * with the port and the running job. The constructor creates the widgets first, then wires them
 * and fills in the initial state. job_ says what is running, and RefreshLine derives from it, the
 * port, module_ and profile_ what the user may do. Closing the window lets a job wind down,
 * whereas destroying it drops the job and records what was already written.
 */
#include "app/commission/commissiondialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/commission/commissiontexts.h"
#include "app/parts/failuretext.h"
#include "app/parts/toolwindow.h"
#include "commission/record.h"

using namespace commissionwindow;

// ---- production parts ----

CommissionPlatform QtCommissionParts::Platform(QWidget* dialogParent) {
    // A cancelled dialog gives a null QString, which turns into the empty string that ChooseFile
    // takes as no choice. The parent is captured as a plain pointer and must still exist when a
    // file is asked for.
    auto choose = [dialogParent](const std::string& title, const std::string& filter, const std::string& folder,
                                 bool save) {
        const QString caption = Q(title), filters = Q(filter), dir = Q(folder);
        return (save ? QFileDialog::getSaveFileName(dialogParent, caption, dir, filters)
                     : QFileDialog::getOpenFileName(dialogParent, caption, dir, filters))
            .toStdString();
    };
    // The timers go in by reference and the settings by address, so this object and its settings
    // store must outlive the dialog that uses them.
    return CommissionPlatform{calibration_, follow_, choose, &settings_};
}

// ---- the window ----

CommissionDialog::CommissionDialog(CommissionLine line, CommissionPlatform platform, QWidget* parent)
    : QWidget(parent, Qt::Window), line_(std::move(line)), platform_(std::move(platform)) {
    DressToolWindow(*this, "frmCommission", Tr::tr("批量配置"));

    // Scrolls rather than overflows a small screen.
    const ToolWindowLayout layout = LayOutScrolling(*this);
    QVBoxLayout* top = layout.body;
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
    // A permanent widget is not covered by status messages, so the state of the line stays visible
    // beside them.
    statusBar_->addPermanentWidget(lineState_);
    layout.foot->addWidget(statusBar_);

    // From here on the widgets are dereferenced without a check, so all the Build calls and the
    // status bar must come first.
    Wire();
    // The id is kept for the destructor: the place outlives this window, and a listener left
    // behind would call into a destroyed object.
    lineChangedId_ = line_.place.Changed.Listen([this] { RefreshLine(); });
    ShowModule();
    ShowProfile();
    MarkDifferences();
    RefreshLine();
    ResizeWithinScreen(*this, QSize(1000, 820));
}

CommissionDialog::~CommissionDialog() {
    line_.place.Changed.Unlisten(lineChangedId_);
    // Gone mid-way (the main window closed): the record still says what was
    // written. The jobs go first, so that nothing more is written while the
    // record is kept (or a box says it could not be), and the answers still
    // on their way reach no job.
    QJsonObject record;
    // The record is taken from the job while the job still exists. It stays empty when the window
    // is idle, is only reading, or is calibrating with no write settled yet, and then nothing is
    // appended.
    if (job_ == JobKind::Applying || job_ == JobKind::Following) {
        record = run_->Record("interrupted");
    } else if (job_ == JobKind::Calibrating && CalibrationWrote()) {
        const commission::RecordHead head{module_->port, module_->station, module_->state.hardwareId};
        record = commission::CalibrationRecord(head, *calibration_);
    }
    readout_.reset();
    run_.reset();
    calibration_.reset();
    if (!record.isEmpty())
        Append(record);
}

QWidget* CommissionDialog::BuildToolbar() {
    auto* bar = new QWidget(this);
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    read_ = new QPushButton(Tr::tr("从模块读取"), bar);
    read_->setObjectName("cmdRead");
    read_->setToolTip(Tr::tr("读取主窗口地址框所指站的全部设置和硬件ID"));
    load_ = new QPushButton(Tr::tr("打开配置…"), bar);
    load_->setObjectName("cmdLoadProfile");
    save_ = new QPushButton(Tr::tr("保存配置…"), bar);
    save_->setObjectName("cmdSaveProfile");
    save_->setToolTip(Tr::tr("把读到的设置保存为配置文件"));
    applyButton_ = new QPushButton(Tr::tr("应用"), bar);
    applyButton_->setObjectName("cmdApply");
    applyButton_->setToolTip(Tr::tr("重新读取模块, 写入与配置不同的设置, 每项写后读回校验"));
    followLine_ = new QCheckBox(Tr::tr("重启并跟随新参数"), bar);
    followLine_->setObjectName("chkFollow");
    followLine_->setChecked(true);
    followLine_->setToolTip(Tr::tr("写入了波特率、校验、停止位或站地址时, 重启模块并按新参数重新打开串口"));
    progress_ = new QProgressBar(bar);
    progress_->setObjectName("progress");
    // A range of 0 to 0 would turn the bar into a moving busy indicator; 0 to 1 at value 0 shows
    // it empty.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setLocale(QLocale::c());
    progress_->setFormat("");  // no count until an apply has rows
    // The element type is spelled out because the list mixes buttons and a check box, from which
    // no common type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{read_, load_, save_, applyButton_, followLine_})
        row->addWidget(w);
    row->addWidget(progress_, 1);
    rows->addLayout(row);

    auto* info = new QHBoxLayout();
    moduleLabel_ = new QLabel(NoModuleText(), bar);
    moduleLabel_->setObjectName("lblModule");
    // At the top, so that what an apply would change is counted before the
    // table is scrolled to.
    differences_ = new QLabel(bar);
    differences_->setObjectName("lblDifferences");
    QFont bold = differences_->font();
    bold.setBold(true);
    differences_->setFont(bold);
    profileLabel_ = new QLabel(NoProfileText(), bar);
    profileLabel_->setObjectName("lblProfile");
    profileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->addWidget(moduleLabel_);
    info->addSpacing(12);
    info->addWidget(differences_);
    info->addSpacing(24);
    info->addWidget(profileLabel_, 1);
    rows->addLayout(info);
    return bar;
}

// RefreshLine disables all five buttons while a job runs, and a disabled button emits no click;
// Calibrate relies on this and does not check for a running job itself.
void CommissionDialog::Wire() {
    connect(read_, &QPushButton::clicked, this, [this] { ReadModule(Then::Show); });
    connect(load_, &QPushButton::clicked, this, [this] { LoadProfile(); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveProfile(); });
    connect(applyButton_, &QPushButton::clicked, this, [this] { StartApply(); });
    connect(calibrate_, &QPushButton::clicked, this, [this] { Calibrate(); });
}

void CommissionDialog::showEvent(QShowEvent* event) {
    RefreshLine();
    QWidget::showEvent(event);
}

void CommissionDialog::Tell(const QString& text) {
    line_.boxes.Show(text.toStdString(), AppTitle().toStdString(), BoxIcon::Information);
}

void CommissionDialog::changeEvent(QEvent* event) {
    // A palette change can arrive while the constructor is still at work, before there is a table
    // to paint.
    if (event->type() == QEvent::PaletteChange && table_)
        ApplyColours();
    QWidget::changeEvent(event);
}

void CommissionDialog::ApplyColours() {
    for (int row = 0; row < commission::kSettingCount; ++row)
        PaintRow(row);
    for (const ChannelRow& r : channels_) {
        // Labels may not exist yet, and a channel that has never shown a result has no tone; both
        // give an invalid value and are passed over.
        const QVariant tone = r.result ? r.result->property("tone") : QVariant();
        if (tone.isValid())
            ShowCalibrationTone(*r.result, static_cast<Tone>(tone.toInt()));
    }
    if (run_)
        ShowProgress();
}

// Closing while a job runs: an apply stops after the write on its way, and
// what it did is recorded; a restart being followed and a calibration
// finish, so that the port is left at the module's line and every offset
// written is verified and recorded.
void CommissionDialog::closeEvent(QCloseEvent* event) {
    // The close is accepted in every case. Only an apply is cancelled; any other job, a plain read
    // included, is left to finish, with closed_ noting that the window was closed meanwhile.
    if (Busy()) {
        closed_ = true;
        if (job_ == JobKind::Applying)
            run_->Cancel();
    }
    event->accept();
}

void CommissionDialog::RefreshLine() {
    const bool lent = line_.place.Lent();
    const bool open = line_.place.Open();
    // A port lent to a scan may be open and still not be free. Reading, applying and calibrating
    // are then disabled, while opening and saving a profile need no line and depend only on the
    // job and, for saving, on a module having been read.
    const bool lineFree = open && !lent;
    const bool idle = !Busy();
    read_->setEnabled(lineFree && idle);
    applyButton_->setEnabled(lineFree && idle && profile_.has_value());
    calibrate_->setEnabled(lineFree && idle);
    load_->setEnabled(idle);
    save_->setEnabled(idle && module_.has_value());
    followLine_->setEnabled(idle);
    samples_->setEnabled(idle);
    for (auto& r : channels_)
        r.reference->setReadOnly(!idle);
    // The scan is tested first, since during one the port may also count as open.
    lineState_->setText(lent   ? failuretext::ScanHasPort()
                        : open ? Tr::tr("%1 已打开").arg(Q(line_.place.PortName()))
                               : failuretext::Of(engine::Failure::PortClosed));
}

// Shown without a timeout, so the text stays until it is replaced or cleared, and Status can read
// it back from the bar.
void CommissionDialog::SetStatus(const QString& text) {
    if (text.isEmpty())
        statusBar_->clearMessage();
    else
        statusBar_->showMessage(text);
}

QString CommissionDialog::Status() const { return statusBar_->currentMessage(); }
