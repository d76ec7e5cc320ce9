// The commissioning window's table: a row per setting with the module's
// value, the profile's and what writing it came to.
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "app/commission/commissiondialog.h"
#include "app/commission/commissiontexts.h"
#include "app/parts/failuretext.h"
#include "app/parts/listrows.h"
#include "app/parts/settingnames.h"
#include "module/catalogue.h"
#include "module/lists.h"
#include "module/numbers.h"

using namespace commissionwindow;
using commission::Kind;
using commission::Settings;

namespace {

// The tone of a result cell, as an int.
constexpr int kToneRole = Qt::UserRole + 1;

}  // namespace

namespace commissionwindow {

// A value as the main window's lists show it: their rows for the listed
// settings, the sensor type's name under the model, degrees for an offset.
QString ValueText(const commission::Setting& s, uint16_t raw, int modelRow) {
    // The raw register is turned into its meaning first; every case below, and the list lookup at
    // the end, works on that and not on raw.
    const uint16_t value = model::Meaning(s, raw);
    const lists::Rows* rows = nullptr;
    switch (s.kind) {
    case Kind::Offset:
        // The cast brings back the sign: a value of 0xFFFB is -5 tenths, half a degree below zero,
        // where the unsigned number would be 65531.
        return Q(numbers::TenthsText(static_cast<int16_t>(value)));
    case Kind::Station:
        return QString::number(value);
    case Kind::SensorType: {
        // Only the low byte is looked up, while the texts show the whole value: 258 is looked up
        // as code 2 but printed as 258. When no type is found, the code stands in for the name.
        const catalogue::SensorType* type = catalogue::TypeOfCode(modelRow, static_cast<uint8_t>(value & 0xFF));
        return type ? Tr::tr("%1 (%2)").arg(listrows::Shown(type->name)).arg(value) : Tr::tr("代码 %1").arg(value);
    }
    case Kind::Enable:
        rows = &lists::kChannelEnable;
        break;
    case Kind::Backlight:
        rows = &lists::kBacklight;
        break;
    case Kind::Parity:
        rows = &lists::kDeviceParity;
        break;
    case Kind::StopBits:
        rows = &lists::kDeviceStopBits;
        break;
    case Kind::BaudRate:
        rows = &lists::kBaudRates;
        break;
    default:
        return QString::number(value);
    }
    // For the listed settings the value is a row number in the list. One beyond its end is shown
    // as a number, so an odd value from a module stays visible and does not index past the list.
    return rows && value < rows->size() ? listrows::Shown((*rows)[value]) : Tr::tr("第 %1 行").arg(value);
}

// Why a write was not taken, or may not have been: the request that failed
// as the windows name failures, or the value the module kept instead.
QString RowProblem(const commission::Row& r, int modelRow) {
    const QString failure = r.failed ? failuretext::Of(*r.failed) : QString();
    if (r.outcome == commission::Outcome::Unknown) {
        if (r.answered)
            return r.failed ? Tr::tr("已写入, 但读回失败: %1").arg(failure) : Tr::tr("已写入, 但读回失败");
        return r.failed ? Tr::tr("没有应答, 不知是否已写入: %1").arg(failure) : Tr::tr("没有应答, 不知是否已写入");
    }
    // The module's own refusal already says so; other exceptions say why.
    if (r.failed && r.failed->failure == engine::Failure::Exception && r.failed->exceptionCode == 0x04)
        return failure;
    if (r.failed)
        return Tr::tr("模块拒绝写入: %1").arg(failure);
    if (r.readBack)
        return Tr::tr("模块保留了另一个值: 读回 %1")
            .arg(ValueText(Settings()[static_cast<size_t>(r.change.index)], *r.readBack, modelRow));
    return Tr::tr("模块拒绝写入");
}

}  // namespace commissionwindow

QWidget* CommissionDialog::BuildTable() {
    table_ = new QTableWidget(commission::kSettingCount, kColumnCount, this);
    table_->setObjectName("settings");
    table_->setHorizontalHeaderLabels({Tr::tr("设置"), Tr::tr("模块"), Tr::tr("配置"), Tr::tr("结果"), Tr::tr("原因")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(22);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(kResultColumn, QHeaderView::ResizeToContents);
    for (int row = 0; row < commission::kSettingCount; ++row) {
        const commission::Setting& s = Settings()[static_cast<size_t>(row)];
        for (int column = 0; column < kColumnCount; ++column) {
            auto* item = new QTableWidgetItem();
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table_->setItem(row, column, item);
        }
        table_->item(row, kSettingColumn)->setText(parts::SettingName(s));
        table_->item(row, kSettingColumn)->setToolTip(s.line ? Tr::tr("%1  (模块重启后生效)").arg(Q(s.key)) : Q(s.key));
        table_->item(row, kResultColumn)->setTextAlignment(Qt::AlignCenter);
    }
    return table_;
}

// Sensor types are named under the main window's model, or else the
// profile's.
int CommissionDialog::TextModelRow() const {
    // A negative row means no model. If there is no profile to fall back on either, the negative
    // row is returned and sensor types are shown by code.
    const int row = line_.modelRow ? line_.modelRow() : -1;
    return row >= 0 || !profile_ ? row : commission::ModelRow(*profile_);
}

void CommissionDialog::ShowModule() {
    moduleLabel_->setText(module_ ? Tr::tr("模块: 硬件ID %1, %2 %3")
                                        .arg(module_->state.hardwareId)
                                        .arg(Q(module_->port), LineText(module_->line))
                                  : NoModuleText());
    for (int row = 0; row < commission::kSettingCount; ++row)
        ShowModuleRow(row);
}

void CommissionDialog::ShowModuleRow(int row) {
    // The conditional makes a temporary optional, which the const reference keeps alive to the end
    // of the method. It is empty, and the cell blank, when no module has been read or the reading
    // has no value for this setting.
    const auto& value = module_ ? module_->state.values[static_cast<size_t>(row)] : std::nullopt;
    const commission::Setting& s = Settings()[static_cast<size_t>(row)];
    table_->item(row, kModuleColumn)->setText(value ? ValueText(s, *value, TextModelRow()) : QString());
}

void CommissionDialog::ShowProfile() {
    for (int row = 0; row < commission::kSettingCount; ++row) {
        // A setting the profile leaves out gives a blank cell, which also shows that applying will
        // not touch it.
        const auto& value = profile_ ? profile_->values[static_cast<size_t>(row)] : std::nullopt;
        const commission::Setting& s = Settings()[static_cast<size_t>(row)];
        table_->item(row, kProfileColumn)->setText(value ? ValueText(s, *value, TextModelRow()) : QString());
    }
}

// A new module reading or profile starts the results afresh: "≠" where the
// profile would change the module.
void CommissionDialog::MarkDifferences() {
    for (int row = 0; row < commission::kSettingCount; ++row) {
        PaintRow(row);
        const bool differs = Differs(row);
        SetResult(row, differs ? "≠" : "", Tone::Failed,
                  differs ? Tr::tr("模块的值与配置不同, 应用时写入") : QString());
    }
    ShowDifferenceCount();
}

// The tip names them, with the module's value and the profile's.
void CommissionDialog::ShowDifferenceCount() {
    if (!module_ || !profile_) {
        differences_->clear();
        differences_->setToolTip(QString());
        return;
    }
    QStringList named;
    for (int row = 0; row < commission::kSettingCount; ++row) {
        if (!Differs(row))
            continue;
        const size_t i = static_cast<size_t>(row);
        const commission::Setting& s = Settings()[i];
        const QString now = module_->state.values[i] ? ValueText(s, *module_->state.values[i], TextModelRow()) : "";
        named << Tr::tr("%1: %2 → %3")
                     .arg(parts::SettingName(s), now, ValueText(s, *profile_->values[i], TextModelRow()));
    }
    differences_->setText(named.isEmpty() ? Tr::tr("与配置相同") : Tr::tr("%1 项不同").arg(named.size()));
    differences_->setToolTip(named.join("\n"));
}

bool CommissionDialog::Differs(int row) const {
    const size_t i = static_cast<size_t>(row);
    // A setting missing from the profile never differs. One the profile has but the module's
    // reading lacks does, since an empty optional is unequal to any value.
    return module_ && profile_ && profile_->values[i] && module_->state.values[i] != profile_->values[i];
}

// A row that differs is tinted; its text keeps the palette's colour, and
// a result on it is made to read on the tint.
void CommissionDialog::PaintRow(int row) {
    const bool differs = Differs(row);
    for (int column = 0; column < kColumnCount; ++column) {
        QTableWidgetItem* item = table_->item(row, column);
        // An empty brush takes away the tint of a row that differed before and now agrees.
        item->setBackground(differs ? QBrush(colours::DifferBack(palette())) : QBrush());
        // These two cells have a text colour of their own that depends on the tint, so it is
        // worked out again whenever the tint may have changed.
        if (column == kResultColumn || column == kReasonColumn)
            ColourResult(*item);
    }
}

void CommissionDialog::ColourResult(QTableWidgetItem& item) {
    const QVariant tone = item.data(kToneRole);
    // A cell without a tone has had no result yet and keeps the palette's colour.
    if (!tone.isValid())
        return;
    const QBrush back = item.background();
    // An untinted cell has no brush to ask for a colour, so the palette's base colour stands for
    // what the text is drawn on.
    item.setForeground(ToneColour(static_cast<Tone>(tone.toInt()), palette(),
                                  back.style() == Qt::NoBrush ? palette().color(QPalette::Base) : back.color()));
}

void CommissionDialog::SetResult(int row, const QString& text, Tone tone, const QString& tip) {
    QTableWidgetItem* item = table_->item(row, kResultColumn);
    item->setText(text);
    // The tone is kept in the item, so PaintRow can colour the text again later without knowing
    // what the result was.
    item->setData(kToneRole, static_cast<int>(tone));
    ColourResult(*item);
    item->setToolTip(tip);
    QTableWidgetItem* reason = table_->item(row, kReasonColumn);
    // The reason of an earlier failure is cleared with every new result, or it would stand beside
    // a tick.
    reason->setText(QString());
    reason->setToolTip(QString());
}

void CommissionDialog::SetFailed(int row, const QString& mark, const QString& why) {
    // SetResult has to come first, since it empties the reason cell that is filled below.
    SetResult(row, mark, Tone::Failed, why);
    QTableWidgetItem* reason = table_->item(row, kReasonColumn);
    reason->setText(why);
    reason->setData(kToneRole, static_cast<int>(Tone::Failed));
    ColourResult(*reason);
    reason->setToolTip(why);
}
