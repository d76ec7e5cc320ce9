// The main window's read and write buttons, and the decoding of answers into
// its controls.
#include <QComboBox>
#include <QLineEdit>

#include "app/main/buttons.h"
#include "app/main/decode.h"
#include "app/main/frmmain.h"
#include "app/main/maintexts.h"
#include "app/parts/failuretext.h"
#include "app/parts/listrows.h"
#include "detect/devicecodes.h"
#include "module/catalogue.h"
#include "module/lists.h"
#include "module/numbers.h"
#include "module/registers.h"
#include "module/requests.h"

namespace {

using mainwindow::Tr;

// The prompts are functions rather than constants, so each is translated when it is shown and
// follows a change of the window's language.
std::string SelectPrompt() { return Tr::tr("请先选择\r\n").toStdString(); }
std::string ChannelPrompt() { return Tr::tr("请先选择通道").toStdString(); }
std::string TypePrompt() { return Tr::tr("请先选择类型\r\n").toStdString(); }

}  // namespace

// Gives the register value for a restart or a reset. A text from the settings file that could not
// be used is reported in the monitor together with the fallback, and the command still goes out,
// so the warning comes back on every press while the bad entry stands.
uint16_t frmMain::CodeToSend(const devicecodes::Code& code) {
    if (!code.rejected.empty())
        AppendMonitor(Tr::tr("设置文件 [%1] %2=%3 不是16位数, 使用默认值 %4")
                          .arg(QString::fromStdString(devicecodes::kSection), QString::fromStdString(code.key),
                               QString::fromStdString(code.rejected),
                               QString::fromStdString(devicecodes::HexText(code.fallback)))
                          .toStdString());
    return code.value;
}

// ---- how a request ended ----

void frmMain::SendCommand(const std::string& text, int32_t code, std::vector<std::string> waiting) {
    // The callback keeps control names, not widgets, and looks them up when the request ends. It
    // also captures this window, which must still exist at that moment.
    pipeline_->SendCommand(
        text, code, [this, waiting = std::move(waiting)](const engine::Request& request, const engine::Reply& reply) {
            RequestEnded(waiting, request, reply);
        });
}

void frmMain::RequestEnded(const std::vector<std::string>& waiting, const engine::Request& request,
                           const engine::Reply& reply) {
    if (reply.Ok()) {
        for (const auto& name : waiting)
            marks_.Clear(Control(name));
        // Only requests other than a holding-register read get a line on success; what a read
        // brought shows in the controls, through ApplyDecoded.
        if (request.function != engine::kReadHolding)
            AppendMonitor(failuretext::Written().toStdString());
        return;
    }
    const QString why = failuretext::Of(reply);
    // A lost port is told once, by the port's own line, however many
    // requests it ends.
    if (reply.failure != engine::Failure::PortLost)
        AppendMonitor(why.toStdString());
    // Marking stands outside the port check, so a lost port still marks every waiting control
    // although no line is added here.
    for (const auto& name : waiting)
        marks_.Mark(Control(name), why);
}

QString frmMain::FailureOf(const std::string& control) const { return marks_.Reason(Control(control)); }

// ---- reads ----

void frmMain::Read(const std::string& button) {
    // Both the button's entry and the token are settled before anything is blanked, so a read that
    // cannot be sent leaves the old values on show.
    const buttons::Read* read = buttons::ReadByButton(button);
    const auto token = Token();
    if (!read || !token)
        return;
    if (read->blanks) {
        for (const auto& target : read->targets) {
            if (QLineEdit* box = Box(target))
                box->setText(" ");
            else if (QComboBox* list = List(target))
                list->setCurrentIndex(-1);
        }
    }
    std::vector<std::string> waiting(read->targets.begin(), read->targets.end());
    // A read without target controls puts its failure mark on the button itself.
    if (waiting.empty())
        waiting.push_back(button);
    SendCommand(requests::ReadText(*token, read->address, read->count), read->code, std::move(waiting));
}

void frmMain::ReadChannelEnable() {
    const int channel = List("CHx")->currentIndex();
    if (channel < 0) {
        MsgBox(ChannelPrompt());
        return;
    }
    const auto token = Token();
    if (!token)
        return;
    const buttons::Read& read = buttons::ChannelEnableRead();
    // Cleared before sending, so the state of another channel is not taken for this one's. Until
    // an answer selects a row, WriteChannelEnable refuses with the type prompt.
    List("CH_EN")->setCurrentIndex(-1);
    // The list row is the offset from the first channel's register: row 2 reads the table's
    // address plus 2.
    SendCommand(requests::ReadText(*token, static_cast<uint16_t>(read.address + channel), read.count), read.code,
                {"CH_EN"});
}

// ---- writes ----

void frmMain::Write(uint16_t address, const std::vector<std::string>& values, std::vector<std::string> waiting,
                    int32_t code) {
    const auto token = Token();
    if (!token)
        return;
    // Exactly one value takes the single-register form; any other number takes the block form,
    // which fills consecutive registers from the address on. Each value is the text of two bytes,
    // high byte first.
    SendCommand(values.size() == 1 ? requests::WriteSingleText(*token, address, values[0])
                                   : requests::WriteBlockText(*token, address, values),
                code, std::move(waiting));
}

// The row number itself is the value written: row 3 is sent as "00 03", so the order of a list's
// entries must match the device's codes. The loop does not stop at the first match, so a button
// with several entries would handle each of them.
void frmMain::WriteList(const std::string& button) {
    for (const auto& w : buttons::ListWrites()) {
        if (w.button != button)
            continue;
        const int row = List(w.list)->currentIndex();
        if (row < 0)
            MsgBox(SelectPrompt());
        else
            Write(w.address, {"00 " + rtu::HexByte(row)}, {w.list});
    }
}

// The code is that of the sensor the list shows, under the model chosen now:
// a text typed over the list, or left from another model, names none and
// nothing is sent.
void frmMain::WriteSensorType() {
    const QComboBox* types = List("Array_type_CH1");
    // A text typed while no row was ever picked is refused here, before it is compared with any
    // name.
    if (types->currentIndex() < 0) {
        MsgBox(SelectPrompt());
        return;
    }
    // The list shows the names in the window's language; a name typed in
    // the catalogue's own words is taken too.
    const QString shown = types->currentText().trimmed();
    const catalogue::SensorType* type = nullptr;
    if (const catalogue::Model* model = catalogue::ModelAt(ModelRow())) {
        // The loop runs to the end, so if two types showed the same name the later one would win.
        for (const auto& t : model->types) {
            if (listrows::Shown(t.name) == shown || QString::fromStdString(t.name) == shown)
                type = &t;
        }
    }
    if (!type) {
        NumberPrompt();
        return;
    }
    // Unlike WriteList, this sends the catalogue's code for the type, not its row.
    Write(reg::kSensorType, {"00 " + rtu::HexByte(type->code)}, {"Array_type_CH1"});
}

void frmMain::WriteStationAddress() {
    const auto bytes = numbers::StationAddressBytes(Box("fhGPRSaddr")->text().toStdString());
    if (!bytes)
        NumberPrompt();
    else
        Write(reg::kStationAddress, {*bytes}, {"fhGPRSaddr"});
}

// The channel counts from 0 and indexes the rows unchecked, so the caller must keep it below their
// number. The same number is added to the first offset register, which ties the order of the rows
// to the order of the registers.
void frmMain::WriteOffset(int channel) {
    const auto& row = buttons::OffsetRows()[static_cast<size_t>(channel)];
    const auto tenths = numbers::OffsetTenths(Box(row.box)->text().toStdString());
    if (!tenths)
        NumberPrompt();
    else
        Write(static_cast<uint16_t>(reg::kOffset1 + channel), {numbers::OffsetBytes(*tenths)}, {row.box});
}

// All boxes are converted before anything is sent, so one bad entry stops the whole write and no
// channel changes. The values go out as one block, and a failure therefore marks every box.
void frmMain::WriteAllOffsets() {
    std::vector<std::string> values;
    std::vector<std::string> boxes;
    for (const auto& row : buttons::OffsetRows()) {
        const auto tenths = numbers::OffsetTenths(Box(row.box)->text().toStdString());
        if (!tenths) {
            NumberPrompt();
            return;
        }
        values.push_back(numbers::OffsetBytes(*tenths));
        boxes.push_back(row.box);
    }
    Write(reg::kOffset1, values, boxes);
}

void frmMain::WriteChannelEnable() {
    ClearCodeWhenIdle();
    const int channel = List("CHx")->currentIndex();
    const int row = List("CH_EN")->currentIndex();
    if (channel < 0)
        MsgBox(ChannelPrompt());
    else if (row < 0)
        MsgBox(TypePrompt());
    else
        Write(static_cast<uint16_t>(reg::kChannelEnable1 + channel), {"00 " + rtu::HexByte(row)}, {"CH_EN"});
}

// Needs no chosen channel: the row's value is repeated once per channel, so row 1 writes "00 01"
// to every enable register in one block.
void frmMain::WriteAllChannelEnables() {
    ClearCodeWhenIdle();
    const int row = List("CH_EN")->currentIndex();
    if (row < 0)
        MsgBox(TypePrompt());
    else
        Write(reg::kChannelEnable1, std::vector<std::string>(reg::kChannels, "00 " + rtu::HexByte(row)), {"CH_EN"});
}

// The channel-enable writes take a write's code even when their input is
// refused; a request still on its way keeps its own code.
void frmMain::ClearCodeWhenIdle() {
    if (!pipeline_->Engine().Busy())
        pipeline_->PendingCmd = 0;
}

void frmMain::Restart() {
    Write(reg::kRestart, {rtu::Hex16(CodeToSend(devicecodes::Restart(platform_.settings)))}, {"Command59"});
}

void frmMain::ResetCommParameters() {
    // The special code lets ApplyDecoded recognise this answer and hand the decoder the reset
    // value to compare with.
    Write(reg::kCommReset, {rtu::Hex16(CodeToSend(devicecodes::Reset(platform_.settings)))}, {"Command61"},
          buttons::kCommResetCode);
}

// ---- sensor catalogue and decoding ----

int frmMain::ModelRow() const {
    // A model counts as chosen only while its text still stands in the box.
    const QComboBox* model = List("Model");
    const int row = model->currentIndex();
    return row >= 0 && model->currentText() == model->itemText(row) ? row : -1;
}

// A row outside the catalogue changes nothing. Otherwise the row number, not the model's name, is
// saved, so reordering the catalogue would change what a saved setting means.
void frmMain::Model_Click(int row) {
    const catalogue::Model* model = catalogue::ModelAt(row);
    if (!model)
        return;
    platform_.settings.SaveSetting("Config", "Model", std::to_string(row));
    QComboBox* types = List("Array_type_CH1");
    types->clear();
    for (const auto& type : model->types)
        types->addItem(listrows::Shown(type.name));
    // Filling an empty list makes Qt select its first entry; undoing that forces a deliberate
    // choice before WriteSensorType sends anything.
    types->setCurrentIndex(-1);
}

void frmMain::ApplyDecoded(const ByteArray& frame, int32_t code) {
    decode::Context context;
    context.modelRow = ModelRow();
    context.sensorRows = List("Array_type_CH1")->count();
    // Takes the value directly instead of through CodeToSend, so a rejected setting is not
    // reported a second time when the answer arrives.
    if (code == buttons::kCommResetCode)
        context.resetCode = devicecodes::Reset(platform_.settings).value;
    for (const auto& u : decode::DecodeAnswer(frame, code, context)) {
        switch (u.kind) {
        case decode::Update::Kind::SetText:
            if (QLineEdit* box = Box(u.control))
                box->setText(QString::fromStdString(u.text));
            else if (QComboBox* list = List(u.control))
                list->setEditText(QString::fromStdString(u.text));
            break;
        case decode::Update::Kind::SelectRow:
            // A row past the end of the list is ignored, leaving the selection as it was.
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
    // Moves the choice of 43000 to 9600 at once; other rows are left alone.
    if (List("bt")->currentIndex() == lists::kBaudRow43000)
        List("bt")->setCurrentIndex(lists::kBaudRow9600);
}
