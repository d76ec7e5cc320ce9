// The commissioning window's table: a row per setting with the module's
// value, the profile's and what writing it came to.
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "app/commission/commissiondialog.h"
#include "app/commission/commissiontexts.h"
#include "module/catalogue.h"

using namespace commissionwindow;
using commission::Kind;
using commission::Settings;

namespace commissionwindow {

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
    }
    return Q(s.name);
}

}  // namespace commissionwindow

QWidget* CommissionDialog::BuildTable() {
    table_ = new QTableWidget(commission::kSettingCount, 4, this);
    table_->setObjectName("settings");
    table_->setHorizontalHeaderLabels({"设置", "模块", "配置", "结果"});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(22);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(kResultColumn, QHeaderView::ResizeToContents);
    for (int row = 0; row < commission::kSettingCount; ++row) {
        const commission::Setting& s = Settings()[static_cast<size_t>(row)];
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem();
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table_->setItem(row, column, item);
        }
        table_->item(row, kSettingColumn)->setText(Caption(s));
        table_->item(row, kSettingColumn)->setToolTip(Q(s.key) + (s.line ? "  (模块重启后生效)" : ""));
        table_->item(row, kResultColumn)->setTextAlignment(Qt::AlignCenter);
    }
    return table_;
}

// Sensor types are named under the main window's model, or else the
// profile's.
int CommissionDialog::TextModelRow() const {
    const int row = line_.modelRow ? line_.modelRow() : -1;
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
    const auto& value = module_ ? module_->state.values[static_cast<size_t>(row)] : std::nullopt;
    const commission::Setting& s = Settings()[static_cast<size_t>(row)];
    table_->item(row, kModuleColumn)->setText(value ? Q(commission::Text(s, *value, TextModelRow())) : QString());
}

void CommissionDialog::ShowProfile() {
    for (int row = 0; row < commission::kSettingCount; ++row) {
        const auto& value = profile_ ? profile_->values[static_cast<size_t>(row)] : std::nullopt;
        const commission::Setting& s = Settings()[static_cast<size_t>(row)];
        table_->item(row, kProfileColumn)->setText(value ? Q(commission::Text(s, *value, TextModelRow())) : QString());
    }
}

// A new module reading or profile starts the results afresh: "≠" where the
// profile would change the module.
void CommissionDialog::MarkDifferences() {
    for (int row = 0; row < commission::kSettingCount; ++row) {
        PaintRow(row);
        const bool differs = Differs(row);
        SetResult(row, differs ? "≠" : "", kFailedColour, differs ? "模块的值与配置不同, 应用时写入" : "");
    }
}

bool CommissionDialog::Differs(int row) const {
    const size_t i = static_cast<size_t>(row);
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
