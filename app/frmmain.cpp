/*
 * Builds the main window of a serial-port tool for a temperature module, turning clicks into
 * requests and answers into control contents. The constructor creates, fills and wires the
 * controls from tables; Load must follow before any click, because it creates the port object and
 * the request pipeline that the handlers use. Reads and writes become request text that goes
 * through SendCommand to the pipeline, whose decode callback brings the answer frame to
 * ApplyDecoded. A scan borrows the same port object and timer, so the other controls that use the
 * port are locked until it ends. Unload takes everything down once, on close or destruction.
 */
#include "app/frmmain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "base/appconfig.h"
#include "app/mainlayout.h"
#include "detect/cautocomm.h"
#include "app/buttons.h"
#include "app/decode.h"
#include "module/catalogue.h"
#include "module/lists.h"
#include "module/numbers.h"
#include "module/registers.h"
#include "module/requests.h"

namespace {

using mainlayout::Kind;

constexpr char kInitialMonitorText[] =
    "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n8种热电偶类型可选择，\r\n正负温测量，温度精确到一位小数点\r\n";
constexpr char kSongFamily[] = "宋体";
constexpr char kNumberPrompt[] = "请先输入正确的数据值\r\n";
constexpr char kSelectPrompt[] = "请先选择\r\n";
constexpr char kChannelPrompt[] = "请先选择通道";
constexpr char kTypePrompt[] = "请先选择类型\r\n";

// Texts in the program end lines with CR LF while the Qt text widgets use a bare LF, so "a\r\nb"
// is shown as "a\nb". MonitorText makes the reverse change when the log is read back.
QString ForDisplay(const std::string& text) { return QString::fromStdString(text).replace("\r\n", "\n"); }

// Integer division drops any fraction of a pixel, so positions and sizes that must line up should
// be whole multiples of kTwipsPerPixel.
int Px(int twips) { return twips / mainlayout::kTwipsPerPixel; }

QFont SongFont(double pt) {
    QFont font(kSongFamily);
    font.setPointSizeF(pt);
    return font;
}

// A whole number stored as decimal text; nothing for anything else.
std::optional<int> StoredIndex(const std::string& text) {
    // The whole trimmed text must be a number that fits an int: " 3 " gives 3, while "", "abc" and
    // "1.5" give nothing. A negative such as "-1" does get through, so callers check the range
    // themselves.
    bool ok = false;
    const int n = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

}  // namespace

frmMain::frmMain(MainPlatform platform, QWidget* parent) : QWidget(parent), platform_(platform) {
    setObjectName("frmMain");
    // CustomizeWindowHint switches off the default title bar hints, so only the title and the
    // close button asked for here are requested; there is no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString("TRM4820R/P/K 热电阻型 调试软件 ") + QString(appconfig::kMakerWebAddress).toUpper());
    setFont(SongFont(mainlayout::kWindowFontPt));
    // The controls' places reach 707 px down; the client area holds them all.
    setFixedSize(Px(mainlayout::kWindowWidthTwips), Px(mainlayout::kWindowHeightTwips));

    // The timer stays off here because the pipeline that works with it does not exist until Load.
    platform_.timer1.SetEnabled(false);
    platform_.timer1.SetInterval(RequestPipeline::kResponseWaitMs);

    // The order matters. The other two steps look controls up by name, so the controls must exist
    // first, and filling the lists before wiring keeps their index changes from reaching
    // GuardBaudList.
    BuildControls();
    FillLists();
    WireButtons();
}

// Covers a window destroyed without a close event. After a normal close the unloaded_ flag turns
// this second call into a no-op.
frmMain::~frmMain() { Unload(); }

void frmMain::BuildControls() {
    for (const auto& c : mainlayout::Controls()) {
        // A parent must stand earlier in the table than its children, since at() throws for a name
        // not yet stored. A child's position is relative to that parent.
        QWidget* parentWidget = c.parent ? controls_.at(c.parent) : this;
        QWidget* w = nullptr;
        const QString caption = QString::fromUtf8(c.caption ? c.caption : "");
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
                // Pressing Enter on typed text must not add a row, because row numbers are used as
                // indexes into the catalogue.
                list->setInsertPolicy(QComboBox::NoInsert);
            }
            w = list;
            break;
        }
        case Kind::Monitor: {
            auto* monitor = new QPlainTextEdit(parentWidget);
            monitor->setReadOnly(true);
            monitor->setUndoRedoEnabled(false);  // the log grows; no undo history beside it
            monitor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            monitor->setPlainText(ForDisplay(kInitialMonitorText));
            txtMonitor = monitor;
            w = monitor;
            break;
        }
        }
        // A new Kind needs its own case above, or w is still null here.
        w->setObjectName(c.name);
        w->setGeometry(Px(c.left), Px(c.top), Px(c.width), Px(c.height));
        w->setFont(SongFont(c.fontPt));
        if (c.toolTip)
            w->setToolTip(QString::fromUtf8(c.toolTip));
        // The Qt parent owns the widget; this map only finds it by name. Names must be unique, as
        // a repeated one would replace the earlier entry.
        controls_[c.name] = w;
    }

    auto* title = static_cast<QLabel*>(controls_.at("Label5"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    // WindowText colours both the label's text and the group box titles, so one palette serves the
    // title and the two frames.
    QPalette blue = title->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    title->setPalette(blue);
    for (const char* frame : {"Frame9", "Frame10"})
        controls_.at(frame)->setPalette(blue);
    // Buttons on a frame's top edge and the relocated auto-detect button sit
    // over other controls' areas and must stay clickable.
    for (const char* name : {"Command1", "Command24", "Command56", "Command42", "Command23"})
        controls_.at(name)->raise();
}

void frmMain::FillLists() {
    // Each name here must have an entry in RowsOf, whose result is dereferenced unchecked. Adding
    // the first item to an empty combo box selects it, so the choice is cleared after the loop;
    // otherwise row 0 would look like a deliberate choice and could be written to the module.
    for (const char* name : {"Combt", "StopBit", "Parity", "bt", "usart_PS", "usart_stop", "CHx", "CH_EN", "LED_ON"}) {
        QComboBox* list = List(name);
        for (const auto& row : *buttons::RowsOf(name))
            list->addItem(QString::fromStdString(row));
        list->setCurrentIndex(-1);
    }
    for (const auto& model : catalogue::Models())
        List("Model")->addItem(QString::fromStdString(model.name));
    for (const char* name : {"Model", "Array_type_CH1"}) {
        // Clearing the index also clears the edit text, so the prompt has to be set afterwards.
        // With the index at -1 the prompt never counts as a chosen row.
        List(name)->setCurrentIndex(-1);
        List(name)->setEditText("请选择");
    }
}

void frmMain::WireButtons() {
    // Passing this as the context object ends the connection when the window is destroyed.
    auto onClick = [this](const std::string& name, auto handler) {
        connect(Button(name), &QPushButton::clicked, this, handler);
    };
    onClick("cmdOpenPort", [this] { cmdOpenPort_Click(); });
    onClick("cmdClosePort", [this] { cmdClosePort_Click(); });
    onClick("Command23", [this] { txtMonitor->setPlainText(" "); });
    onClick("Command1", [this] { Command1_Click(); });

    // The lambda keeps the button's name rather than a reference to the loop variable, and Read
    // finds the table row again at click time.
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
    // Only picks the first sensor type on screen; nothing is sent until the type's own write
    // button is clicked.
    onClick("Command56", [this] {
        if (List("Array_type_CH1")->count() > 0)
            List("Array_type_CH1")->setCurrentIndex(0);
    });
    onClick("Command24", [this] {
        for (const auto& row : buttons::OffsetRows())
            Box(row.box)->setText("0");
    });

    // The activated signal comes only from the user's own choice, so changing the model row from
    // code does not rebuild the sensor type list.
    connect(List("Model"), QOverload<int>::of(&QComboBox::activated), this, [this](int row) { Model_Click(row); });
    // The module's rate list never stays on 43000, whoever selects it.
    connect(List("bt"), QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { GuardBaudList(); });
}

// The port object comes first because the pipeline is built on a reference to it. The shell's
// callbacks are the pipeline's way back to the window: log lines, the message about a closed port,
// and decoded answers.
void frmMain::Load() {
    oComm = std::make_unique<cComm>(platform_.library, platform_.clock);
    RequestPipeline::Shell shell;
    shell.appendMonitor = [this](const std::string& text) { AppendMonitor(text); };
    shell.portClosedMessage = [this](const std::string& text) { MsgBox(text, BoxIcon::Information); };
    shell.decode = [this](const ByteArray& frame, int32_t code) { ApplyDecoded(frame, code); };
    pipeline_ = std::make_unique<RequestPipeline>(*oComm, platform_.timer1, platform_.giveUp, shell);
    pipeline_->AllowMonitor = true;

    List("StopBit")->setCurrentIndex(0);
    List("Parity")->setCurrentIndex(0);
    oComm->InitObject(platform_.timerPCComm);
    SetButtonState();

    std::vector<int32_t> ports;
    const int32_t count = oComm->GetComPortList(ports);
    QComboBox* portList = List("ComboPort");
    if (count == 0) {
        platform_.boxes.Show("未发现串口!", "警告", BoxIcon::Information);
    } else {
        portList->clear();
        for (int32_t i = 0; i < count; ++i) {
            // This "COM" plus number form is relied on elsewhere: opening the port cuts off the
            // first three characters, and the scan searches the list for the same text. Change all
            // three together.
            portList->addItem("COM" + QString::number(ports[static_cast<size_t>(i)]));
            if (platform_.deviceOf)
                portList->setItemData(i, QString::fromStdString(platform_.deviceOf(ports[static_cast<size_t>(i)])),
                                      Qt::ToolTipRole);
        }
        RestorePortChoice();
    }
    RestoreRateChoice();
}

void frmMain::closeEvent(QCloseEvent* event) {
    Unload();
    event->accept();
}

void frmMain::Unload() {
    // The test of oComm covers a window destroyed before Load ever ran, when there is nothing to
    // take down.
    if (unloaded_ || !oComm)
        return;
    unloaded_ = true;
    oComm->CloseComm();
    if (oAC)
        oAC.release()->Abandon();  // may be inside one of its own ticks
    // The pipeline holds a reference to the port object, so it has to go first.
    pipeline_.reset();
    oComm.reset();
}

// ---- monitor and messages ----

void frmMain::AppendMonitor(const std::string& text) {
    // Appending at the end keeps the cost independent of the pane's length.
    QTextCursor cursor(txtMonitor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ForDisplay(text + "\r\n"));
    // Moving the visible cursor to the end lets the next call scroll the newest line into view. It
    // also drops any selection made in the pane.
    txtMonitor->setTextCursor(cursor);
    txtMonitor->ensureCursorVisible();
}

std::string frmMain::MonitorText() const {
    return txtMonitor->toPlainText().replace("\n", "\r\n").toStdString();
}

void frmMain::MsgBox(const std::string& text, BoxIcon icon) { platform_.boxes.Show(text, appconfig::kAppTitle, icon); }

void frmMain::NumberPrompt() { MsgBox(kNumberPrompt); }

// Gives the station part of a request from the address box, or nothing after telling the user.
// Callers therefore just return on an empty result and must not show a second message.
std::optional<std::string> frmMain::Token() {
    const auto token = numbers::StationToken(Box("Slaveaddr")->text().toStdString());
    if (!token)
        NumberPrompt();
    return token;
}

// ---- controls ----

QWidget* frmMain::Control(const std::string& name) const {
    const auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

// An unknown name and a control of another type both give null. Read and ApplyDecoded use this to
// find out whether a target is a text box or a list.
QPushButton* frmMain::Button(const std::string& name) const { return qobject_cast<QPushButton*>(Control(name)); }
QLineEdit* frmMain::Box(const std::string& name) const { return qobject_cast<QLineEdit*>(Control(name)); }
QComboBox* frmMain::List(const std::string& name) const { return qobject_cast<QComboBox*>(Control(name)); }

void frmMain::SetButtonState() {
    // The state comes from the port object itself, not from the last click, so a refused open
    // leaves the open button enabled.
    const bool open = oComm && oComm->PortOpen();
    List("ComboPort")->setEnabled(!open);
    Button("cmdOpenPort")->setEnabled(!open);
    Button("cmdClosePort")->setEnabled(open);
}

void frmMain::SendCommand(const std::string& text, int32_t code) { pipeline_->SendCommand(text, code); }

// ---- connection panel ----

void frmMain::cmdOpenPort_Click() {
    QComboBox* portList = List("ComboPort");
    if (portList->currentText().isEmpty())
        return;
    // Skips the "COM" prefix, so "COM12" gives 12.
    const int port = portList->currentText().mid(3).toInt();
    const int rate = List("Combt")->currentText().toInt();
    oComm->OpenComm(port, rate, List("StopBit")->currentIndex(), List("Parity")->currentIndex());
    SetButtonState();
    // The row is stored, not the port's name: with "COM7" in row 2 the setting is "2". It is saved
    // whether or not the port opened.
    platform_.settings.SaveSetting("Config", "ComPort", std::to_string(portList->currentIndex()));
    platform_.settings.SaveSetting("Config", "Baudrate", std::to_string(List("Combt")->currentIndex()));
    // Line choices are locked only while a port is really open, so a refused
    // rate can be changed without restarting the program.
    EnableLineChoices(!oComm->PortOpen());
}

void frmMain::cmdClosePort_Click() {
    // Requests are dropped before the port closes, so none is left to run against a closed port.
    pipeline_->DropRequests();
    oComm->CloseComm();
    SetButtonState();
    EnableLineChoices(true);
}

void frmMain::EnableLineChoices(bool on) {
    // Command1 starts the scan, so it is locked along with the line settings while a port is open.
    for (const char* name : {"Command1", "Combt", "StopBit", "Parity"})
        Control(name)->setEnabled(on);
}

void frmMain::RestorePortChoice() {
    QComboBox* portList = List("ComboPort");
    const auto n = StoredIndex(platform_.settings.GetSetting("Config", "ComPort", "0"));
    // With three ports listed, a stored "2" picks the last one, while "3", "-1" or unreadable text
    // leaves no port chosen.
    portList->setCurrentIndex(n && *n >= 0 && *n < portList->count() ? *n : -1);
}

void frmMain::RestoreRateChoice() {
    QComboBox* rates = List("Combt");
    const auto n = StoredIndex(platform_.settings.GetSetting("Config", "Baudrate", "0"));
    // Unlike the port, a bad stored value falls back to row 0, so a rate is always chosen.
    rates->setCurrentIndex(n && *n >= 0 && *n < rates->count() ? *n : 0);
}

// ---- reads ----

void frmMain::Read(const std::string& button) {
    const buttons::Read* read = buttons::ReadByButton(button);
    const auto token = Token();
    if (!read || !token)
        return;
    // The targets are emptied before the request goes out, so that an old value is not taken for
    // the new answer if none arrives.
    if (read->blanks) {
        for (const auto& target : read->targets) {
            if (QLineEdit* box = Box(target))
                box->setText(" ");
            else if (QComboBox* list = List(target))
                list->setCurrentIndex(-1);
        }
    }
    SendCommand(requests::ReadText(*token, read->address, read->count), read->code);
}

void frmMain::ReadChannelEnable() {
    // The channel is tested before the station address, so a click shows at most one of these two
    // messages.
    const int channel = List("CHx")->currentIndex();
    if (channel < 0) {
        MsgBox(kChannelPrompt);
        return;
    }
    const auto token = Token();
    if (!token)
        return;
    // The channels' registers follow one another, so row 2 of the channel list reads the address
    // two above the table's.
    const buttons::Read& read = buttons::ChannelEnableRead();
    List("CH_EN")->setCurrentIndex(-1);
    SendCommand(requests::ReadText(*token, static_cast<uint16_t>(read.address + channel), read.count), read.code);
}

// ---- writes ----

void frmMain::Write(uint16_t address, const std::vector<std::string>& values, int32_t code) {
    // Common path of all writes. Each value is the text of one register's content; a single value
    // uses the single-register request, and several go as one block to consecutive registers
    // starting at address.
    const auto token = Token();
    if (!token)
        return;
    SendCommand(values.size() == 1 ? requests::WriteSingleText(*token, address, values[0])
                                   : requests::WriteBlockText(*token, address, values),
                code);
}

void frmMain::WriteList(const std::string& button) {
    for (const auto& w : buttons::ListWrites()) {
        if (w.button != button)
            continue;
        // The list row itself is the value written: row 3 gives a zero high byte and 3 in the low
        // byte. Reordering the rows of such a list would change what is sent.
        const int row = List(w.list)->currentIndex();
        if (row < 0)
            MsgBox(kSelectPrompt);
        else
            Write(w.address, {"00 " + rtu::HexByte(row)});
    }
}

void frmMain::WriteSensorType() {
    const int row = List("Array_type_CH1")->currentIndex();
    if (row < 0) {
        MsgBox(kSelectPrompt);
        return;
    }
    // The row in the type list is not the code the module expects. It depends on the model, so the
    // catalogue translates the pair of model row and type row.
    uint8_t code = 0;
    catalogue::ListIndex_to_type(ModelRow(), static_cast<uint8_t>(row), code);
    Write(reg::kSensorType, {"00 " + rtu::HexByte(code)});
}

void frmMain::WriteStationAddress() {
    const auto bytes = numbers::StationAddressBytes(Box("fhGPRSaddr")->text().toStdString());
    if (!bytes)
        NumberPrompt();
    else
        Write(reg::kStationAddress, {*bytes});
}

void frmMain::WriteOffset(int channel) {
    // The channel counts from 0 and is both the table row and the register distance: channel 2
    // writes to kOffset1 + 2.
    const auto& row = buttons::OffsetRows()[static_cast<size_t>(channel)];
    const auto tenths = numbers::OffsetTenths(Box(row.box)->text().toStdString());
    if (!tenths)
        NumberPrompt();
    else
        Write(static_cast<uint16_t>(reg::kOffset1 + channel), {numbers::OffsetBytes(*tenths)});
}

void frmMain::WriteAllOffsets() {
    // All boxes are converted before anything is sent, so one bad entry stops the whole write and
    // no channel is changed. The table order must match the register order, as the block starts at
    // kOffset1.
    std::vector<std::string> values;
    for (const auto& row : buttons::OffsetRows()) {
        const auto tenths = numbers::OffsetTenths(Box(row.box)->text().toStdString());
        if (!tenths) {
            NumberPrompt();
            return;
        }
        values.push_back(numbers::OffsetBytes(*tenths));
    }
    Write(reg::kOffset1, values);
}

void frmMain::WriteChannelEnable() {
    ClearCodeWhenIdle();  // even when a test below fails
    const int channel = List("CHx")->currentIndex();
    const int row = List("CH_EN")->currentIndex();
    // With neither list chosen only the channel message appears.
    if (channel < 0)
        MsgBox(kChannelPrompt);
    else if (row < 0)
        MsgBox(kTypePrompt);
    else
        Write(static_cast<uint16_t>(reg::kChannelEnable1 + channel), {"00 " + rtu::HexByte(row)});
}

void frmMain::WriteAllChannelEnables() {
    ClearCodeWhenIdle();  // even when the test below fails
    const int row = List("CH_EN")->currentIndex();
    // Repeats the same value kChannels times, so one request sets every channel and the channel
    // list is not consulted.
    if (row < 0)
        MsgBox(kTypePrompt);
    else
        Write(reg::kChannelEnable1, std::vector<std::string>(reg::kChannels, "00 " + rtu::HexByte(row)));
}

// A request on its way keeps its code: its answer must not be read as a write's.
void frmMain::ClearCodeWhenIdle() {
    if (!pipeline_->Engine().Busy())
        pipeline_->PendingCmd = 0;
}

void frmMain::Restart() { Write(reg::kRestart, {rtu::Hex16(reg::kRestartCode)}); }

// Passes its own code, unlike the other writes, so that its answer can be told apart from theirs.
void frmMain::ResetCommParameters() {
    Write(reg::kCommReset, {rtu::Hex16(reg::kResetCode)}, buttons::kCommResetCode);
}

// ---- sensor catalogue and decoding ----

int frmMain::ModelRow() const {
    // A model counts as chosen only while its text still stands in the box.
    const QComboBox* model = List("Model");
    // Typing over a chosen entry can leave the index where it was. If row 2 is chosen and its text
    // then edited, the index may still be 2, but the texts differ and the result is -1.
    const int row = model->currentIndex();
    return row >= 0 && model->currentText() == model->itemText(row) ? row : -1;
}

void frmMain::Model_Click(int row) {
    const catalogue::Model* model = catalogue::ModelAt(row);
    if (!model)
        return;
    QComboBox* types = List("Array_type_CH1");
    // Type rows belong to one model, so the old ones go before the new ones are added. The first
    // added item selects itself, hence the reset to -1 afterwards.
    types->clear();
    for (const auto& type : model->types)
        types->addItem(QString::fromStdString(type.name));
    types->setCurrentIndex(-1);
}

void frmMain::ApplyDecoded(const ByteArray& frame, int32_t code) {
    decode::Context context;
    // Decoding depends on what the window shows when the answer arrives, not when the request was
    // sent, so a model changed in between affects the result.
    context.modelRow = ModelRow();
    context.sensorRows = List("Array_type_CH1")->count();
    for (const auto& u : decode::DecodeAnswer(frame, code, context)) {
        switch (u.kind) {
        case decode::Update::Kind::SetText:
            // For a list the text goes into its edit field without selecting a row.
            if (QLineEdit* box = Box(u.control))
                box->setText(QString::fromStdString(u.text));
            else if (QComboBox* list = List(u.control))
                list->setEditText(QString::fromStdString(u.text));
            break;
        case decode::Update::Kind::SelectRow:
            // A row past the end of the list is ignored, which matters for the sensor types, whose
            // number changes with the model. A row of -1 clears the choice.
            if (QComboBox* list = List(u.control); list && u.row < list->count())
                list->setCurrentIndex(u.row);
            break;
        case decode::Update::Kind::Message:
            MsgBox(u.text);
            break;
        }
    }
}

void frmMain::GuardBaudList() {
    // Setting the row raises the same signal and enters this method again. That second call finds
    // the 9600 row and stops, so the two constants must differ.
    if (List("bt")->currentIndex() == lists::kBaudRow43000)
        List("bt")->setCurrentIndex(lists::kBaudRow9600);
}

// ---- detection ----

void frmMain::Command1_Click() {
    Box("CH1")->setText(" ");
    List("bt")->setCurrentIndex(0);
    Box("just1")->setText(" ");
    Box("fhGPRSaddr")->setText(" ");
    // The probe uses station "00" rather than the address box, so a scan works without a valid
    // address typed in.
    const auto probe = rtu::FrameRequest(requests::ReadText("00", reg::kProbeBlock, reg::kProbeCount));
    Button("Command1")->setEnabled(false);
    SetScanLock(true);
    pipeline_->DropRequests();  // the scan takes the port
    pipeline_->PendingCmd = RequestPipeline::kDetecting;
    if (oAC)
        oAC.release()->Abandon();
    oAC = std::make_unique<cAutoComm>(platform_.pump);

    // The callbacks are set before the scan starts, so none of its reports is missed.
    oAC->StartDetect = [this](int32_t port, int32_t rate) {
        AppendMonitor("开始检测: COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate));
    };
    oAC->RecvData = [this](ByteArray& data, bool& isContinue) {
        AppendMonitor("收到: \r\n    " + oAC->GetHEXString(data));
        // The first answer is enough: the scan is told not to go on, and the lists are set to the
        // port and rate that answered, ready for opening.
        isContinue = false;
        QComboBox* ports = List("ComboPort");
        // The whole text must match, or "COM1" could pick "COM10". A port not in the list leaves
        // the choice alone.
        const int portRow = ports->findText("COM" + QString::number(oAC->ComPort()), Qt::MatchExactly);
        if (portRow >= 0)
            ports->setCurrentIndex(portRow);
        QComboBox* rates = List("Combt");
        for (int row = 0; row < rates->count(); ++row) {
            // Rates are compared as numbers, and one that is not in the list leaves the current
            // choice unchanged.
            if (rates->itemText(row).toInt() == oAC->Baudrate()) {
                rates->setCurrentIndex(row);
                break;
            }
        }
    };
    oAC->EndDetect = [this](int32_t port, int32_t rate, bool isOK) {
        AppendMonitor("完成检测: COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate) + ", " +
                      (isOK ? "通讯正常" : "通讯超时"));
    };
    oAC->AllOK = [this] {
        AppendMonitor("检测完成!");
        oAC.reset();
        SetScanLock(false);
    };
    // The scan is handed the very port object and timer that the pipeline uses, which is why
    // requests were dropped and the buttons locked beforehand.
    oAC->InitComm(*oComm, platform_.timer1, *probe);
    oAC->StartAutoDetect();
}

// While a scan has the port object, nothing else may use it: every button
// but "CLR" and the port choices wait until the scan is over.
void frmMain::SetScanLock(bool locked) {
    for (const auto& c : mainlayout::Controls()) {
        if (c.kind == Kind::Button && std::string(c.name) != "Command23")
            controls_.at(c.name)->setEnabled(!locked);
    }
    for (const char* name : {"ComboPort", "Combt", "StopBit", "Parity"})
        Control(name)->setEnabled(!locked);
    // The loop has just enabled both the open and the close button, so the states that depend on
    // the port have to be worked out again, and only after it.
    if (!locked) {
        SetButtonState();
        EnableLineChoices(!oComm->PortOpen());
    }
}
