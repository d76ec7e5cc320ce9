// The commissioning window's record panel: what was done to the module last
// read, and writing each record as it is made.
#include <QGroupBox>
#include <QJsonArray>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/commission/commissiondialog.h"
#include "app/commission/commissiontexts.h"
#include "app/parts/settingnames.h"
#include "base/linefile.h"
#include "commission/record.h"

using namespace commissionwindow;

namespace {

QString Field(const QJsonObject& o, const char* key) { return o.value(key).toVariant().toString(); }

// A setting the record names by its profile key, as the table calls it;
// the key itself for one this program does not know.
QString SettingName(const QString& key) {
    const int index = commission::IndexOfKey(key.toStdString());
    return index < 0 ? key : parts::SettingName(commission::Settings()[static_cast<size_t>(index)]);
}

// "偏移值 CH1=0.5, 背光=开启": the settings written, named and shown as the
// table shows them. Records kept before a refused write was left out of
// what was written list it both ways: it shows only as not taken.
QString Pairs(const QJsonObject& values, const QJsonArray& notTaken) {
    QStringList all;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (notTaken.contains(it.key()))
            continue;
        const int index = commission::IndexOfKey(it.key().toStdString());
        const auto value =
            index < 0 ? std::nullopt
                      : model::FromJson(commission::Settings()[static_cast<size_t>(index)], it.value(), -1).raw;
        const QString shown = value ? ValueText(commission::Settings()[static_cast<size_t>(index)], *value, -1)
                                    : it.value().toVariant().toString();
        all << Tr::tr("%1=%2").arg(SettingName(it.key()), shown);
    }
    return all.join(", ");
}

QString ResultText(const QString& result) {
    if (result == "ok")
        return Tr::tr("成功");
    if (result == "interrupted")
        return Tr::tr("中断");
    return Tr::tr("失败");
}

// A record as the window lists it: when, what, which module where, by whom,
// how it ended; then what was written, or each channel calibrated.
QString RecordText(const QJsonObject& record) {
    const bool apply = record.value("action") == "apply";
    QString text = Tr::tr("%1  %2  硬件ID %3  %4 站 %5  %6  %7")
                       .arg(Field(record, "time"), apply ? Tr::tr("应用配置") : Tr::tr("校准"),
                            Field(record, "hardware_id"), Field(record, "port"), Field(record, "station"),
                            Field(record, "operator"), ResultText(Field(record, "result")));
    if (apply) {
        const QString written = Pairs(record.value("written").toObject(), record.value("not_taken").toArray());
        text += "\n    " +
                Tr::tr("配置 %1; 写入: %2").arg(Field(record, "profile"), written.isEmpty() ? Tr::tr("无") : written);
        if (record.contains("not_taken")) {
            QStringList keys;
            for (const auto& k : record.value("not_taken").toArray())
                keys << SettingName(k.toString());
            text += Tr::tr("; 未采用: %1").arg(keys.join(", "));
        }
        return text;
    }
    for (const auto& v : record.value("channels").toArray()) {
        const QJsonObject ch = v.toObject();
        text += "\n    ";
        if (ch.contains("refused"))
            text += Tr::tr("CH%1 参考 %2: 未校准").arg(Field(ch, "channel"), Field(ch, "reference"));
        else if (ch.contains("offset_written"))
            text += (ch.value("verified").toBool() ? Tr::tr("CH%1 参考 %2: 偏移 %3 -> %4, 已校验")
                                                   : Tr::tr("CH%1 参考 %2: 偏移 %3 -> %4, 未通过校验"))
                        .arg(Field(ch, "channel"), Field(ch, "reference"), Field(ch, "offset_before"),
                             Field(ch, "offset_written"));
        else
            text += Tr::tr("CH%1 参考 %2").arg(Field(ch, "channel"), Field(ch, "reference"));
    }
    return text;
}

}  // namespace

QWidget* CommissionDialog::BuildHistory() {
    auto* box = new QGroupBox(Tr::tr("记录"), this);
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
        box->setTitle(Tr::tr("记录 (硬件ID %1)").arg(module_->state.hardwareId));
    int skipped = 0;
    std::string why;
    const auto records = commission::ReadRecords(commission::RecordPath(), module_->state.hardwareId, skipped, why);
    // The newest on top.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        history_->addItem(RecordText(*it));
    if (!why.empty())
        history_->addItem(Tr::tr("无法读取记录文件 %1").arg(Q(commission::RecordPath())));
    if (skipped > 0)
        history_->addItem(Tr::tr("%1 行不是完整的记录(写入时中断), 已略过").arg(skipped));
}

// Asked before a job rather than after it, when the module would have been
// changed and its record lost; the other program's file is left as it is.
bool CommissionDialog::RecordTakes() {
    std::string why;
    if (commission::UsersRecordTakes(why))
        return true;
    Tell(Tr::tr("记录文件 %1 不是本软件的记录, 未更改模块: 请将该文件移到别处").arg(Q(commission::RecordPath())));
    return false;
}

// A record that cannot be written is told, never dropped in silence.
// The module has been changed by now: a record that cannot be kept is said
// at once, never lost in silence.
void CommissionDialog::Append(const QJsonObject& record) {
    std::string why, removed;
    switch (commission::AppendToUsersRecord(record, why, &removed)) {
    case commission::RecordFailure::None:
        if (!removed.empty())
            Tell(Tr::tr("记录文件 %1 末尾有一行不完整 (写入时中断), 已删除: %2")
                     .arg(Q(commission::RecordPath()), Q(LineFile::Shown(removed))));
        return;
    case commission::RecordFailure::NoPlace:
        Tell(Tr::tr("模块已更改, 但无法保存记录: 没有可用的用户数据文件夹 (HOME 或 XDG_DATA_HOME)"));
        return;
    case commission::RecordFailure::NotWritten:
        Tell(Tr::tr("模块已更改, 但无法写入记录 %1").arg(Q(commission::RecordPath())));
        return;
    }
}
