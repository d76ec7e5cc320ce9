// The commissioning window's record panel: what was done to the module last
// read, and writing each record as it is made.
#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/commission/commissiondialog.h"
#include "app/commission/commissiontexts.h"
#include "base/appconfig.h"
#include "commission/record.h"

using namespace commissionwindow;

QWidget* CommissionDialog::BuildHistory() {
    auto* box = new QGroupBox("记录", this);
    box->setObjectName("historyBox");
    auto* layout = new QVBoxLayout(box);
    history_ = new QListWidget(box);
    history_->setObjectName("history");
    history_->setWordWrap(true);
    layout->addWidget(history_);
    return box;
}

void CommissionDialog::ShowHistory() {
    history_->clear();
    if (!module_)
        return;
    if (auto* box = qobject_cast<QGroupBox*>(history_->parentWidget()))
        box->setTitle(QString("记录 (硬件ID %1)").arg(module_->state.hardwareId));
    int skipped = 0;
    std::string why;
    const auto records = commission::ReadRecords(commission::RecordPath(), module_->state.hardwareId, skipped, why);
    // The newest on top.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        history_->addItem(Q(commission::RecordText(*it)));
    if (!why.empty())
        history_->addItem("无法读取记录: " + Q(why));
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
