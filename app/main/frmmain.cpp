#include "app/main/frmmain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "app/commission/commissiondialog.h"
#include "app/main/accessibility.h"
#include "app/main/buttons.h"
#include "app/main/mainfit.h"
#include "app/main/mainlayout.h"
#include "app/main/maintexts.h"
#include "app/parts/colours.h"
#include "app/parts/listrows.h"
#include "app/parts/monitorview.h"
#include "app/parts/toolwindow.h"
#include "app/trend/trendwindow.h"
#include "base/appconfig.h"
#include "detect/cautocomm.h"
#include "detect/devicecodes.h"
#include "module/catalogue.h"
#include "module/numbers.h"
#include "module/registers.h"

namespace {

using mainlayout::Kind;
using namespace mainwindow;

QString InitialMonitorText() {
    return Tr::tr(
        "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n8种热电偶类型可选择，\r\n正负温测量，温度精确到一位"
        "小数点\r\n");
}
QString NumberPromptText() { return Tr::tr("请先输入正确的数据值\r\n"); }

// A caption or tip of the layout table; the table marks them for translation.
QString LayoutText(const char* text) { return text ? Tr::tr(text) : QString(); }

// The monitor is fed plain "\n" line ends, while the program's texts use "\r\n"; MonitorText asks
// for "\r\n" again on the way out.
QString ForDisplay(const std::string& text) { return QString::fromStdString(text).replace("\r\n", "\n"); }

// Integer division drops any fraction of a pixel.
int Px(int twips) { return twips / mainlayout::kTwipsPerPixel; }

}  // namespace

frmMain::frmMain(MainPlatform platform, QWidget* parent) : QWidget(parent), platform_(platform) {
    setObjectName("frmMain");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(WindowTitle(WebAddress(platform_.settings)));
    setFont(SongFont(mainlayout::kWindowFontPt));
    // The controls' places reach 707 px down; the client area holds them all.
    setFixedSize(Px(mainlayout::kWindowWidthTwips), Px(mainlayout::kWindowHeightTwips));

    platform_.timer1.SetEnabled(false);
    platform_.timer1.SetInterval(RequestPipeline::kResponseWaitMs);

    BuildControls();
    FillLists();
    // Longer captions or a larger font stretch the table until every text fits.
    auto fit = [this] { mainfit::FitToText(*this, [this](const char* name) { return Control(name); }); };
    fit();
    mainfit::RefitOnChange(*this, fit);
    WireButtons();
    accessibility::ExposeMainWindow(*this);
}

frmMain::~frmMain() { Unload(); }

void frmMain::BuildControls() {
    for (const auto& c : mainlayout::Controls()) {
        QWidget* parentWidget = c.parent ? controls_.at(c.parent) : this;
        QWidget* w = nullptr;
        const QString caption = LayoutText(c.caption);
        switch (c.kind) {
        case Kind::Label: {
            auto* label = new QLabel(caption, parentWidget);
            label->setAlignment(Qt::AlignCenter);
            w = label;
            break;
        }
        case Kind::Frame:
            w = new QGroupBox(caption, parentWidget);
            break;
        case Kind::Button:
            w = new QPushButton(caption, parentWidget);
            break;
        case Kind::ValueBox: {
            auto* box = new QLineEdit(caption, parentWidget);
            box->setAlignment(Qt::AlignCenter);
            w = box;
            break;
        }
        case Kind::List:
        case Kind::EditableList: {
            auto* list = new QComboBox(parentWidget);
            if (c.kind == Kind::EditableList) {
                list->setEditable(true);
                list->setInsertPolicy(QComboBox::NoInsert);
            }
            w = list;
            break;
        }
        case Kind::Monitor: {
            auto* monitor = new MonitorView(parentWidget);
            monitor->SetText(ForDisplay(InitialMonitorText().toStdString()));
            monitor->OfferTimes(platform_.clock, platform_.settings);
            txtMonitor = monitor;
            w = monitor;
            break;
        }
        }
        w->setObjectName(c.name);
        w->setGeometry(Px(c.left), Px(c.top), Px(c.width), Px(c.height));
        w->setFont(SongFont(c.fontPt));
        if (c.toolTip)
            w->setToolTip(LayoutText(c.toolTip));
        controls_[c.name] = w;
    }

    auto* title = static_cast<QLabel*>(controls_.at("Label5"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    ApplyColours();
    // Buttons on a frame's top edge and the relocated auto-detect button sit
    // over other controls' areas and must stay clickable.
    for (const char* name : {"Command1", "Command24", "Command56", "Command42", "Command23"})
        controls_.at(name)->raise();
}

// The title and the two captions stand out in the accent colour of the
// window's palette; they are set again when the palette changes.
void frmMain::ApplyColours() {
    QPalette accent;
    // Only the WindowText role is set; the other roles are still inherited.
    accent.setColor(QPalette::WindowText, colours::Accent(palette()));
    for (const char* name : {"Label5", "Frame9", "Frame10"})
        controls_.at(name)->setPalette(accent);
    // The frames of marked controls take their colour from the palette too, so they are redrawn
    // with the new one.
    marks_.Recolour(palette());
}

void frmMain::changeEvent(QEvent* event) {
    // Before BuildControls has filled the map, the at() lookups in ApplyColours would throw.
    if (event->type() == QEvent::PaletteChange && !controls_.empty())
        ApplyColours();
    QWidget::changeEvent(event);
}

void frmMain::FillLists() {
    for (const char* name : {"Combt", "StopBit", "Parity", "bt", "usart_PS", "usart_stop", "CHx", "CH_EN", "LED_ON"}) {
        QComboBox* list = List(name);
        for (const auto& row : *buttons::RowsOf(name))
            list->addItem(listrows::Shown(row));
        // A combo box selects its first item by itself when it is filled from empty; this returns
        // it to no selection.
        list->setCurrentIndex(-1);
    }
    for (const auto& model : catalogue::Models())
        List("Model")->addItem(QString::fromStdString(model.name));
    for (const char* name : {"Model", "Array_type_CH1"}) {
        // The selection is cleared before the text is set, because clearing it also empties the
        // edit text of an editable list. Array_type_CH1 gets no rows here, only its caption as
        // text.
        List(name)->setCurrentIndex(-1);
        List(name)->setEditText(LayoutText(mainlayout::Find(name)->caption));
    }
}

void frmMain::WireButtons() {
    auto onClick = [this](const std::string& name, auto handler) {
        connect(Button(name), &QPushButton::clicked, this, handler);
    };
    onClick("cmdOpenPort", [this] { cmdOpenPort_Click(); });
    onClick("cmdClosePort", [this] { cmdClosePort_Click(); });
    onClick("Command23", [this] { txtMonitor->SetText(" "); });
    onClick("Command1", [this] { Command1_Click(); });
    onClick("cmdTrend", [this] { ShowTrendWindow(); });
    onClick("cmdCommission", [this] { ShowCommissionDialog(); });

    for (const auto& r : buttons::Reads())
        onClick(r.button, [this, button = r.button] { Read(button); });
    onClick(buttons::ChannelEnableRead().button, [this] { ReadChannelEnable(); });

    for (const auto& w : buttons::ListWrites())
        onClick(w.button, [this, button = w.button] { WriteList(button); });
    const auto& offsets = buttons::OffsetRows();
    for (size_t n = 0; n < offsets.size(); ++n)
        onClick(offsets[n].setButton, [this, n] { WriteOffset(static_cast<int>(n)); });
    onClick("Command19", [this] { WriteAllOffsets(); });
    onClick("Command26", [this] { WriteSensorType(); });
    onClick("Command21", [this] { WriteStationAddress(); });
    onClick("Command43", [this] { WriteChannelEnable(); });
    onClick("Command42", [this] { WriteAllChannelEnables(); });
    onClick("Command59", [this] { Restart(); });
    onClick("Command61", [this] { ResetCommParameters(); });
    onClick("Command56", [this] {
        if (List("Array_type_CH1")->count() > 0)
            List("Array_type_CH1")->setCurrentIndex(0);
    });
    onClick("Command24", [this] {
        for (const auto& row : buttons::OffsetRows())
            Box(row.box)->setText("0");
    });

    connect(List("Model"), QOverload<int>::of(&QComboBox::activated), this, [this](int row) { Model_Click(row); });
    // Whoever changes the address box, a typing user, a follow or this
    // window's own code, moves every window's requests with it.
    place_.SetStationText(Box("Slaveaddr")->text().toStdString());
    connect(Box("Slaveaddr"), &QLineEdit::textChanged, this,
            [this](const QString& text) { place_.SetStationText(text.toStdString()); });
    // The module's rate list never stays on 43000, whoever selects it.
    connect(List("bt"), QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { GuardBaudList(); });
}

// Needs the controls from the constructor. The port object comes first because the pipeline is
// built on a reference to it, and the pipeline exists before the port's loss is listened for.
void frmMain::Load() {
    oComm = std::make_unique<cComm>(platform_.library, platform_.clock);
    RequestPipeline::Shell shell;
    shell.appendMonitor = [this](const std::string& text) { AppendMonitor(text); };
    // The pipeline calls this only for a closed port; the text is the window's own.
    shell.portClosedMessage = [this](const std::string&) { MsgBox(PortNotOpen().toStdString(), BoxIcon::Information); };
    shell.decode = [this](const ByteArray& frame, int32_t code) { ApplyDecoded(frame, code); };
    shell.sentPrefix = QCoreApplication::translate("Monitor", RequestPipeline::kSentPrefix).toStdString();
    shell.receivedPrefix = QCoreApplication::translate("Monitor", RequestPipeline::kReceivedPrefix).toStdString();
    pipeline_ = std::make_unique<RequestPipeline>(*oComm, platform_.timer1, platform_.giveUp, shell);
    pipeline_->AllowMonitor = true;

    // FillLists left these lists without a selection; the first row of each is now the starting
    // choice.
    List("StopBit")->setCurrentIndex(0);
    List("Parity")->setCurrentIndex(0);
    oComm->InitObject(platform_.timerPCComm);
    oComm->OnLost.Listen([this] { PortLost(); });
    SetButtonState();

    FillPortList();
    RestoreRateChoice();
    RestoreModelChoice();
}

void frmMain::closeEvent(QCloseEvent* event) {
    Unload();
    event->accept();
}

// Reached from closeEvent and again from the destructor. The flag makes the second call return at
// once, and it is set before the teardown so that a nested call does nothing either. A window that
// was never loaded has no oComm and nothing to take down.
void frmMain::Unload() {
    if (unloaded_ || !oComm)
        return;
    unloaded_ = true;
    // The trend and commissioning windows send through the pipeline; the
    // trend window counts its traffic.
    commission_.reset();
    trend_.reset();
    if (platform_.portWatch) {
        // The watch is stopped and this window's handler removed, so that no later tick calls into
        // a window already taken down.
        platform_.portWatch->SetEnabled(false);
        platform_.portWatch->Tick.Unlisten(watchId_);
    }
    oComm->CloseComm();
    oAC.reset();  // may be inside one of its own ticks, which then leaves it alone
    // The pipeline holds on to the port object, so it goes before oComm. Its null pointer also
    // keeps both tool windows from being opened after this.
    pipeline_.reset();
    oComm.reset();
}

// ---- trend window ----

void frmMain::ShowTrendWindow() {
    if (!pipeline_)
        return;
    if (!trend_) {
        trendParts_ = std::make_unique<QtTrendParts>(platform_.clock);
        TrendWindow::Line line{*pipeline_, place_};
        trend_ = std::make_unique<TrendWindow>(line, trendParts_->Platform(this), this);
    }
    trend_->show();
    trend_->raise();
    trend_->activateWindow();
}

// ---- commissioning window ----

CommissionLine frmMain::LineForCommission() {
    return CommissionLine{
        *pipeline_,
        platform_.boxes,
        place_,
        [this] { return ModelRow(); },
        [this] { return CodeToSend(devicecodes::Restart(platform_.settings)); },
        [this](const commission::LineSettings& line) {
            return ReopenPort(static_cast<int>(line.baud), line.stopIndex, line.parityIndex);
        },
        [this](int station) { Box("Slaveaddr")->setText(QString::number(station)); },
        [this](const std::vector<uint16_t>& registers) { ModuleWritten(registers); },
    };
}

// What this window shows of the module was read before another window
// wrote to it: every value is blanked, as a read blanks it before asking,
// so that nothing old passes for the module's own; the commissioning table
// shows what was read back. A failure mark on a control whose setting was
// written tells of a request the write has overtaken, and goes; the other
// marks still say how their controls' last requests ended.
void frmMain::ModuleWritten(const std::vector<uint16_t>& registers) {
    const auto written = [&registers](uint16_t from, uint16_t count) {
        return std::any_of(registers.begin(), registers.end(),
                           [&](uint16_t r) { return r >= from && r < from + count; });
    };
    const auto forget = [this](const std::string& name) {
        if (QLineEdit* box = Box(name))
            box->setText(" ");
        else if (QComboBox* list = List(name))
            list->setCurrentIndex(-1);
    };
    for (const auto& read : buttons::Reads()) {
        for (size_t i = 0; i < read.targets.size(); ++i) {
            forget(read.targets[i]);
            const uint16_t count = read.targets.size() == 1 ? read.count : 1;
            if (written(static_cast<uint16_t>(read.address + (read.targets.size() == 1 ? 0 : i)), count))
                marks_.Clear(Control(read.targets[i]));
        }
    }
    // The enable list shows the chosen channel's, whichever that is.
    const buttons::Read& enable = buttons::ChannelEnableRead();
    forget(enable.targets[0]);
    if (written(enable.address, reg::kChannels))
        marks_.Clear(Control(enable.targets[0]));
}

void frmMain::ShowCommissionDialog() {
    if (!pipeline_)
        return;
    // Kept after the first use like the trend window, so showing it again brings back the same
    // dialog.
    if (!commission_) {
        commissionParts_ = std::make_unique<QtCommissionParts>(platform_.settings);
        commission_ = std::make_unique<CommissionDialog>(LineForCommission(), commissionParts_->Platform(this), this);
    }
    commission_->show();
    commission_->raise();
    commission_->activateWindow();
}

// ---- monitor and messages ----

void frmMain::AppendMonitor(const std::string& text) { txtMonitor->AppendText(ForDisplay(text + "\r\n")); }

std::string frmMain::MonitorText() const { return txtMonitor->Text("\r\n"); }

void frmMain::MsgBox(const std::string& text, BoxIcon icon) {
    platform_.boxes.Show(text, AppTitle().toStdString(), icon);
}

void frmMain::NumberPrompt() { MsgBox(NumberPromptText().toStdString()); }

// An empty result means that the user has already been prompted, so a caller only has to stop and
// should not show a second message.
std::optional<std::string> frmMain::Token() {
    const auto token = numbers::StationToken(Box("Slaveaddr")->text().toStdString());
    if (!token)
        NumberPrompt();
    return token;
}

// ---- controls ----

QWidget* frmMain::Control(const std::string& name) const {
    // Uses find, not operator[], so an unknown name gives null and adds no empty entry to the map.
    const auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

// These three give null both for an unknown name and for a control of another type: Box("Combt")
// is null because that control is a list. The code here uses the results without a test, so a name
// must match its kind in the layout table.
QPushButton* frmMain::Button(const std::string& name) const { return qobject_cast<QPushButton*>(Control(name)); }
QLineEdit* frmMain::Box(const std::string& name) const { return qobject_cast<QLineEdit*>(Control(name)); }
QComboBox* frmMain::List(const std::string& name) const { return qobject_cast<QComboBox*>(Control(name)); }

void frmMain::SetButtonState() {
    const bool open = oComm && oComm->PortOpen();
    List("ComboPort")->setEnabled(!open);
    Button("cmdOpenPort")->setEnabled(!open);
    Button("cmdClosePort")->setEnabled(open);
    // Every way the port opens, closes, moves or goes passes here; a scan
    // lending it out is told by the scan lock.
    place_.SetLine(open ? ModulePlace::Line{oComm->PortNo(), openLine_.rate, openLine_.stopIndex, openLine_.parityIndex}
                        : ModulePlace::Line{});
}
