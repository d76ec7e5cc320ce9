// The main window's write buttons: what each sends, and the question asked
// first when a value is one this tool writes only when the user insists.
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>

#include "app/main/buttons.h"
#include "app/main/frmmain.h"
#include "app/main/maintexts.h"
#include "app/parts/listrows.h"
#include "app/parts/settingnames.h"
#include "app/parts/toolwindow.h"
#include "commission/apply.h"
#include "detect/devicecodes.h"
#include "module/catalogue.h"
#include "module/model.h"
#include "module/numbers.h"
#include "module/registers.h"
#include "module/requests.h"

namespace {

using mainwindow::Tr;

std::string SelectPrompt() { return Tr::tr("请先选择\r\n").toStdString(); }
std::string TypePrompt() { return Tr::tr("请先选择类型\r\n").toStdString(); }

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
        lines << Tr::tr("%1 设为 %2: %3").arg(parts::SettingName(s), shown[f.change], ForcedText(s, f));
    }
    lines << Tr::tr("仍要写入?");
    return platform_.boxes.Ask(lines.join("\n").toStdString(), AppTitle().toStdString());
}

void frmMain::WriteGiven(uint16_t address, const std::vector<Given>& given, std::vector<std::string> waiting) {
    if (place_.Station() && !Confirmed(address, given))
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
    if (channel >= 0 && row >= 0 && place_.Station() && !Confirmed(address, {{bytes, ChosenRow(List("CH_EN"))}}))
        return;
    ClearCodeWhenIdle();
    if (channel < 0)
        MsgBox(mainwindow::ChannelPrompt().toStdString());
    else if (row < 0)
        MsgBox(TypePrompt());
    else
        Write(address, {bytes}, {"CH_EN"});
}

void frmMain::WriteAllChannelEnables() {
    const int row = List("CH_EN")->currentIndex();
    const std::vector<Given> given(reg::kChannels, Given{"00 " + rtu::HexByte(row), ChosenRow(List("CH_EN"))});
    if (row >= 0 && place_.Station() && !Confirmed(reg::kChannelEnable1, given))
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
