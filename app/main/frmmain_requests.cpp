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
#include "app/parts/toolwindow.h"
#include "commission/apply.h"
#include "commission/settings.h"
#include "detect/devicecodes.h"
#include "module/catalogue.h"
#include "module/lists.h"
#include "module/model.h"
#include "module/numbers.h"
#include "module/registers.h"
#include "module/requests.h"

namespace {

using mainwindow::Tr;

std::string SelectPrompt() { return Tr::tr("请先选择\r\n").toStdString(); }
std::string ChannelPrompt() { return Tr::tr("请先选择通道").toStdString(); }
std::string TypePrompt() { return Tr::tr("请先选择类型\r\n").toStdString(); }

// A setting as this window's frames call it.
QString SettingName(const model::Setting& s) {
    switch (s.kind) {
    case model::Kind::SensorType:
        return Tr::tr("传感器类型");
    case model::Kind::Enable:
        return Tr::tr("通道使能 CH%1").arg(s.channel);
    case model::Kind::Offset:
        return Tr::tr("偏移值 CH%1").arg(s.channel);
    case model::Kind::Backlight:
        return Tr::tr("背光");
    case model::Kind::Parity:
        return Tr::tr("校验");
    case model::Kind::StopBits:
        return Tr::tr("停止位");
    case model::Kind::BaudRate:
        return Tr::tr("波特率");
    case model::Kind::Station:
        return Tr::tr("站地址");
    default:
        return QString::fromStdString(s.name);
    }
}

// Why the module model writes a value only when the user insists, in the
// window's words; the ranges are the model's own.
QString ForcedText(const model::Setting& s, const commission::Forced& forced) {
    if (forced.why == commission::Forced::Why::Unreachable)
        return Tr::tr("模块重启后将使用本软件无法打开的线路, 无法再与之通信");
    if (forced.refusal == model::Refusal::OutsideRange && s.kind == model::Kind::Offset)
        return Tr::tr("本软件写入的偏移值为 %1 到 %2")
            .arg(QString::fromStdString(numbers::TenthsText(model::kLowestOffsetTenths)),
                 QString::fromStdString(numbers::TenthsText(model::kHighestOffsetTenths)));
    if (forced.refusal == model::Refusal::OutsideRange && s.kind == model::Kind::Station)
        return Tr::tr("本软件写入的站地址为 %1 到 %2").arg(model::kFirstStation).arg(model::kLastStation);
    if (forced.refusal == model::Refusal::NotOfModel)
        return Tr::tr("不是所选型号的传感器类型");
    return Tr::tr("不是本软件写入的值");
}

// The register value of "HH LL", high byte first.
uint16_t RegisterOf(const std::string& bytes) {
    const auto b = rtu::GetByteArrForHexString(bytes);
    return b && b->size() == 2 ? rtu::Word(b->data()) : 0;
}

bool StationGiven(const frmMain& w) {
    return numbers::StationToken(w.Box("Slaveaddr")->text().toStdString()).has_value();
}

// A list's value as the user chose it: the row's own text, whatever was
// typed over an editable one.
QString ChosenRow(const QComboBox* list) { return list->itemText(list->currentIndex()); }

// A box's value as the user typed it.
QString Typed(const QLineEdit* box) { return box->text().trimmed(); }

}  // namespace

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
        if (request.function != engine::kReadHolding) {
            AppendMonitor(failuretext::Written().toStdString());
            WriteTaken(request);
        }
        return;
    }
    const QString why = failuretext::Of(reply);
    // A lost port is told once, by the port's own line, however many
    // requests it ends.
    if (reply.failure != engine::Failure::PortLost)
        AppendMonitor(why.toStdString());
    for (const auto& name : waiting)
        marks_.Mark(Control(name), why);
}

QString frmMain::FailureOf(const std::string& control) const { return marks_.Reason(Control(control)); }

// ---- reads ----

void frmMain::Read(const std::string& button) {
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
    List("CH_EN")->setCurrentIndex(-1);
    SendCommand(requests::ReadText(*token, static_cast<uint16_t>(read.address + channel), read.count), read.code,
                {"CH_EN"});
}

// ---- writes ----

void frmMain::Write(uint16_t address, const std::vector<std::string>& values, std::vector<std::string> waiting,
                    int32_t code) {
    const auto token = Token();
    if (!token)
        return;
    SendCommand(values.size() == 1 ? requests::WriteSingleText(*token, address, values[0])
                                   : requests::WriteBlockText(*token, address, values),
                code, std::move(waiting));
}

// The module model's rule, the command line's: a value it writes only when
// forced goes out from here only when the user says so.
bool frmMain::Confirmed(uint16_t address, const std::vector<Given>& given) {
    std::vector<commission::Change> changes;
    std::vector<QString> shown;
    for (size_t i = 0; i < given.size(); ++i) {
        const model::Setting* s = model::AtAddress(static_cast<uint16_t>(address + i));
        if (!s || !s->writable)
            continue;
        changes.push_back({model::IndexOfKey(s->key), 0, RegisterOf(given[i].bytes)});
        shown.push_back(given[i].shown);
    }
    // Nothing is known of the module's other line settings here, as on the
    // command line: the line a single line setting plans is judged alone.
    const auto forced = commission::ForcedChanges(commission::Values{}, changes, ModelRow());
    if (forced.empty())
        return true;
    QStringList lines;
    for (const auto& f : forced) {
        const model::Setting& s = model::Settings()[static_cast<size_t>(changes[f.change].index)];
        lines << Tr::tr("%1 设为 %2: %3").arg(SettingName(s), shown[f.change], ForcedText(s, f));
    }
    lines << Tr::tr("仍要写入?");
    return platform_.boxes.Ask(lines.join("\n").toStdString(), AppTitle().toStdString());
}

void frmMain::WriteGiven(uint16_t address, const std::vector<Given>& given, std::vector<std::string> waiting) {
    if (StationGiven(*this) && !Confirmed(address, given))
        return;
    std::vector<std::string> values;
    for (const auto& g : given)
        values.push_back(g.bytes);
    Write(address, values, std::move(waiting));
}

void frmMain::WriteList(const std::string& button) {
    for (const auto& w : buttons::ListWrites()) {
        if (w.button != button)
            continue;
        const QComboBox* list = List(w.list);
        const int row = list->currentIndex();
        if (row < 0)
            MsgBox(SelectPrompt());
        else
            WriteGiven(w.address, {{"00 " + rtu::HexByte(row), ChosenRow(list)}}, {w.list});
    }
}

// The code is that of the sensor the list shows, under the model chosen now:
// a text typed over the list, or left from another model, names none and
// nothing is sent.
void frmMain::WriteSensorType() {
    const QComboBox* types = List("Array_type_CH1");
    if (types->currentIndex() < 0) {
        MsgBox(SelectPrompt());
        return;
    }
    // The list shows the names in the window's language; a name typed in
    // the catalogue's own words is taken too.
    const QString shown = types->currentText().trimmed();
    const catalogue::SensorType* type = nullptr;
    if (const catalogue::Model* model = catalogue::ModelAt(ModelRow())) {
        for (const auto& t : model->types) {
            if (listrows::Shown(t.name) == shown || QString::fromStdString(t.name) == shown)
                type = &t;
        }
    }
    if (!type) {
        NumberPrompt();
        return;
    }
    WriteGiven(reg::kSensorType, {{"00 " + rtu::HexByte(type->code), shown}}, {"Array_type_CH1"});
}

void frmMain::WriteStationAddress() {
    const QLineEdit* box = Box("fhGPRSaddr");
    const auto bytes = numbers::StationAddressBytes(box->text().toStdString());
    if (!bytes)
        NumberPrompt();
    else
        WriteGiven(reg::kStationAddress, {{*bytes, Typed(box)}}, {"fhGPRSaddr"});
}

void frmMain::WriteOffset(int channel) {
    const auto& row = buttons::OffsetRows()[static_cast<size_t>(channel)];
    const QLineEdit* box = Box(row.box);
    const auto tenths = numbers::OffsetTenths(box->text().toStdString());
    if (!tenths)
        NumberPrompt();
    else
        WriteGiven(static_cast<uint16_t>(reg::kOffset1 + channel), {{numbers::OffsetBytes(*tenths), Typed(box)}},
                   {row.box});
}

void frmMain::WriteAllOffsets() {
    std::vector<Given> given;
    std::vector<std::string> boxes;
    for (const auto& row : buttons::OffsetRows()) {
        const QLineEdit* box = Box(row.box);
        const auto tenths = numbers::OffsetTenths(box->text().toStdString());
        if (!tenths) {
            NumberPrompt();
            return;
        }
        given.push_back({numbers::OffsetBytes(*tenths), Typed(box)});
        boxes.push_back(row.box);
    }
    WriteGiven(reg::kOffset1, given, boxes);
}

// The channel-enable writes take a write's code even when their input is
// refused; a question answered No leaves it as it was, like everything else.
void frmMain::WriteChannelEnable() {
    const int channel = List("CHx")->currentIndex();
    const int row = List("CH_EN")->currentIndex();
    const auto address = static_cast<uint16_t>(reg::kChannelEnable1 + channel);
    const std::string bytes = "00 " + rtu::HexByte(row);
    if (channel >= 0 && row >= 0 && StationGiven(*this) && !Confirmed(address, {{bytes, ChosenRow(List("CH_EN"))}}))
        return;
    ClearCodeWhenIdle();
    if (channel < 0)
        MsgBox(ChannelPrompt());
    else if (row < 0)
        MsgBox(TypePrompt());
    else
        Write(address, {bytes}, {"CH_EN"});
}

void frmMain::WriteAllChannelEnables() {
    const int row = List("CH_EN")->currentIndex();
    const std::vector<Given> given(reg::kChannels, Given{"00 " + rtu::HexByte(row), ChosenRow(List("CH_EN"))});
    if (row >= 0 && StationGiven(*this) && !Confirmed(reg::kChannelEnable1, given))
        return;
    ClearCodeWhenIdle();
    if (row < 0)
        MsgBox(TypePrompt());
    else
        Write(reg::kChannelEnable1, std::vector<std::string>(reg::kChannels, given.front().bytes), {"CH_EN"});
}

// A request still on its way keeps its own code.
void frmMain::ClearCodeWhenIdle() {
    if (!pipeline_->Engine().Busy())
        pipeline_->PendingCmd = 0;
}

void frmMain::Restart() {
    Write(reg::kRestart, {rtu::Hex16(CodeToSend(devicecodes::Restart(platform_.settings)))}, {"Command59"});
}

void frmMain::ResetCommParameters() {
    Write(reg::kCommReset, {rtu::Hex16(CodeToSend(devicecodes::Reset(platform_.settings)))}, {"Command61"},
          buttons::kCommResetCode);
}

// ---- following the module to its new line ----

void frmMain::WriteTaken(const engine::Request& request) {
    if (request.address == reg::kRestart) {
        OfferToFollow(request);
        return;
    }
    // A reset puts the line back at once: what was written before is gone.
    if (request.address == reg::kCommReset) {
        lineWrites_ = {};
        return;
    }
    const int port = oComm->PortNo();
    LineWrites& w = lineWrites_;
    for (size_t i = 0; i < request.values.size(); ++i) {
        const auto address = static_cast<uint16_t>(request.address + i);
        const model::Setting* s = model::AtAddress(address);
        if (!s || !s->writable || !s->line)
            continue;
        // Written to another module, or over another line: what that one
        // will do at its restart is no guide to this one.
        if (w.port != port || w.rate != openLine_.rate || w.stopIndex != openLine_.stopIndex ||
            w.parityIndex != openLine_.parityIndex || w.station != request.station)
            w = {{}, port, openLine_.rate, openLine_.stopIndex, openLine_.parityIndex, request.station};
        w.values[address] = request.values[i];
    }
}

// The module takes the line settings written at its restart; the window
// follows only when the user says so, and only a module it knows of: the
// one restarted where those writes went.
void frmMain::OfferToFollow(const engine::Request& restart) {
    const LineWrites writes = std::move(lineWrites_);
    lineWrites_ = {};
    if (writes.values.empty() || writes.port != oComm->PortNo() || writes.rate != openLine_.rate ||
        writes.stopIndex != openLine_.stopIndex || writes.parityIndex != openLine_.parityIndex ||
        writes.station != restart.station)
        return;
    commission::Values planned;
    for (const auto& [address, value] : writes.values)
        planned[static_cast<size_t>(model::IndexOfKey(model::AtAddress(address)->key))] = value;
    std::string why;
    std::optional<commission::LineSettings> line = commission::LineOf(planned, why);
    // A line the user insisted on although this tool cannot open it.
    if (!line)
        return;
    const auto written = [&planned](model::Kind kind) {
        return planned[static_cast<size_t>(model::IndexOfKey(model::SettingOf(kind).key))].has_value();
    };
    if (!written(model::Kind::BaudRate))
        line->baud = openLine_.rate;
    if (!written(model::Kind::StopBits))
        line->stopIndex = openLine_.stopIndex;
    if (!written(model::Kind::Parity))
        line->parityIndex = openLine_.parityIndex;
    if (!written(model::Kind::Station))
        line->station = restart.station;
    const bool lineMoves = line->baud != openLine_.rate || line->stopIndex != openLine_.stopIndex ||
                           line->parityIndex != openLine_.parityIndex;
    if (!lineMoves && line->station == restart.station)
        return;
    const QString question =
        lineMoves
            ? Tr::tr("模块将在重启后使用 %1, 站 %2 — 跟随?")
                  .arg(QString::fromStdString(commission::LineText(line->baud, line->parityIndex, line->stopIndex)))
                  .arg(line->station)
            : Tr::tr("模块将在重启后使用站 %1 — 跟随?").arg(line->station);
    if (!platform_.boxes.Ask(question.toStdString(), AppTitle().toStdString()))
        return;
    Box("Slaveaddr")->setText(QString::number(line->station));
    if (lineMoves) {
        const std::string failed = ReopenPort(static_cast<int>(line->baud), line->stopIndex, line->parityIndex);
        if (!failed.empty())
            MsgBox(failed);
    }
}

// ---- sensor catalogue and decoding ----

int frmMain::ModelRow() const {
    // A model counts as chosen only while its text still stands in the box.
    const QComboBox* model = List("Model");
    const int row = model->currentIndex();
    return row >= 0 && model->currentText() == model->itemText(row) ? row : -1;
}

void frmMain::Model_Click(int row) {
    const catalogue::Model* model = catalogue::ModelAt(row);
    if (!model)
        return;
    platform_.settings.SaveSetting("Config", "Model", std::to_string(row));
    QComboBox* types = List("Array_type_CH1");
    types->clear();
    for (const auto& type : model->types)
        types->addItem(listrows::Shown(type.name));
    types->setCurrentIndex(-1);
}

void frmMain::ApplyDecoded(const ByteArray& frame, int32_t code) {
    decode::Context context;
    context.modelRow = ModelRow();
    context.sensorRows = List("Array_type_CH1")->count();
    if (code == buttons::kCommResetCode)
        context.resetCode = devicecodes::Reset(platform_.settings).value;
    for (const auto& u : decode::DecodeAnswer(frame, code, context)) {
        switch (u.kind) {
        case decode::Update::Kind::SetText:
            if (QLineEdit* box = Box(u.control)) {
                box->setText(QString::fromStdString(u.text));
                if (!u.fault.empty())
                    marks_.MarkValue(box, QString::fromStdString(u.fault));
            } else if (QComboBox* list = List(u.control))
                list->setEditText(QString::fromStdString(u.text));
            break;
        case decode::Update::Kind::SelectRow:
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
    if (List("bt")->currentIndex() == lists::kBaudRow43000)
        List("bt")->setCurrentIndex(lists::kBaudRow9600);
}
