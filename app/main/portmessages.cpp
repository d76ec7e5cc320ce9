/*
 * Turns the result of opening, losing or reopening a port into a translated monitor line or tool
 * tip. Why chooses the reason from the serial library's result code, and passes two of the codes
 * on to PermissionHelp and HeldBy, which word the details already held in the Port. Refused sets
 * the port's name before that reason, while Reason returns it bare. Nothing is remembered between
 * calls: text is put together as QString and leaves as a UTF-8 std::string.
 */
#include "app/main/portmessages.h"

#include <sys/stat.h>

#include "app/main/maintexts.h"
#include "serial/pcomm.h"

namespace portmessages {

namespace {

using mainwindow::Tr;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Number 3 on /dev/ttyUSB0 gives "COM3 (/dev/ttyUSB0)". The device is put in last, so a percent
// sign in it cannot be taken for a marker.
QString Name(const portinfo::Port& p) { return Tr::tr("COM%1 (%2)").arg(p.number).arg(Q(p.device)); }

QString HeldBy(const portinfo::Port& p) {
    // The holders may be unknown although the port is busy; the line then ends without a colon or
    // a list.
    if (p.holders.empty())
        return Tr::tr("已被其他程序独占");
    // Each piece brings its own leading blank, so the pattern needs none after its colon, and two
    // holders read " PID 812 minicom PID 900 screen".
    QString holders;
    for (const auto& h : p.holders)
        holders += Tr::tr(" PID %1 %2").arg(h.pid).arg(Q(h.name));
    return Tr::tr("已被其他程序独占:%1").arg(holders);
}

// A group is named only when it may use the device: joining root's group
// would be no remedy but a hazard.
QString PermissionHelp(const portinfo::PermissionHelp& help) {
    switch (help.remedy) {
    case portinfo::Remedy::JoinGroup:
        // One arg call fills both places of %1, the group in the explanation and the group in the
        // command; $USER stays as it is for the shell to expand.
        return Tr::tr("没有权限，设备属于 %1 组。解决: sudo usermod -aG %1 $USER，然后重新登录").arg(Q(help.group));
    case portinfo::Remedy::AskOwner:
        return Tr::tr("没有权限，设备属于用户 %1，没有组可以使用。请 %1 授权，或用 udev 规则给设备一个组后加入该组")
            .arg(Q(help.owner));
    case portinfo::Remedy::WidenGroup:
        // The group's write bit picks the text: 0620 has it and gets the write-only wording, 0640
        // lacks it and gets the read-only one. Both take the mode as %1 and the group as %2, so
        // one arg call serves either.
        return ((help.mode & S_IWGRP) != 0
                    ? Tr::tr("没有权限，设备 (模式 %1，%2 组) 只允许 %2 组写入、不允许读取，加入该组不够。解决: 用 "
                             "udev 规则把设备设为 0660 并给它一个组 (例如 SUBSYSTEM==\"tty\", GROUP=\"dialout\", "
                             "MODE=\"0660\")，加入 dialout 组后重新登录")
                    : Tr::tr("没有权限，设备 (模式 %1，%2 组) 只允许 %2 组读取、不允许写入，加入该组不够。解决: 用 "
                             "udev 规则把设备设为 0660 并给它一个组 (例如 SUBSYSTEM==\"tty\", GROUP=\"dialout\", "
                             "MODE=\"0660\")，加入 dialout 组后重新登录"))
            .arg(Q(portinfo::ModeText(help.mode)), Q(help.deviceGroup));
    case portinfo::Remedy::NotTheMode:
        return Tr::tr(
                   "没有权限，但设备 (模式 %1，%2 组) 允许所有人使用，拒绝不是因为权限模式: 请检查访问控制列表 "
                   "(getfacl)、安全模块 (SELinux、AppArmor) 或容器的设备规则")
            .arg(Q(portinfo::ModeText(help.mode)), Q(help.deviceGroup));
    // These two share the closing text. The switch has no default, so a compiler that checks enum
    // switches can point out a Remedy added later.
    case portinfo::Remedy::GiveDeviceAGroup:
    case portinfo::Remedy::None:
        break;
    }
    return Tr::tr(
        "没有权限，只有 root 的组可以使用该设备。解决: 用 udev 规则给设备一个组 (例如 SUBSYSTEM==\"tty\", "
        "GROUP=\"dialout\", MODE=\"0660\")，加入该组后重新登录");
}

QString Why(const portinfo::Port& p, int result) {
    switch (result) {
    case pcomm::kNoPermission:
        return PermissionHelp(p.permission);
    case pcomm::kBusy:
        return HeldBy(p);
    case pcomm::kBadPort:
        return Tr::tr("设备不存在或已拔出");
    case pcomm::kDeviceGone:
        return Tr::tr("设备无响应或已拔出");
    case pcomm::kNotTerminal:
        return Tr::tr("不是串口设备");
    case pcomm::kBadParameter:
        return Tr::tr("不支持所选的线路设置");
    case pcomm::kRefused:
        return Tr::tr("串口服务器拒绝连接，请检查它是否开着、端口号是否正确");
    case pcomm::kTimedOut:
        return Tr::tr("串口服务器无应答 (连接超时)，请检查地址和网络");
    case pcomm::kUnknownHost:
        return Tr::tr("找不到串口服务器的主机，请检查地址和网络");
    // A code without wording of its own is shown as its number, so that the line still tells
    // failures apart.
    default:
        return Tr::tr("系统拒绝 (错误 %1)").arg(result);
    }
}

}  // namespace

// Qualified in full below: the translation tools lose a using-declaration
// at a function that returns std::string.

std::string Refused(const portinfo::Port& p, int result) {
    // Both texts go in by one arg call, which does not search what it inserts: a program name
    // containing "%2" inside the reason stays as it is.
    return mainwindow::Tr::tr("%1 打不开: %2").arg(Name(p), Why(p, result)).toStdString();
}

std::string Reason(const portinfo::Port& p, int result) { return Why(p, result).toStdString(); }

std::string RateRefused(const portinfo::Port& p, int rate) {
    return mainwindow::Tr::tr("%1 打不开: 本软件不支持 %2 波特率").arg(Name(p)).arg(rate).toStdString();
}

std::string Lost(const portinfo::Port& p, bool willReopen) {
    // A network port has no plug to put back, so this comes first and willReopen has no effect on
    // it.
    if (p.state == portinfo::State::Network)
        return mainwindow::Tr::tr("%1 已断开: 串口服务器断开了连接").arg(Name(p)).toStdString();
    return (willReopen ? mainwindow::Tr::tr("%1 已断开: 设备被拔出。插回后自动按原设置重新打开")
                       : mainwindow::Tr::tr("%1 已断开: 设备被拔出"))
        .arg(Name(p))
        .toStdString();
}

std::string Reopened(const portinfo::Port& p, const std::string& line) {
    return mainwindow::Tr::tr("%1 已插回，已按原设置重新打开: %2").arg(Name(p), Q(line)).toStdString();
}

std::string ReopenedAt(int port, const std::string& line) {
    return mainwindow::Tr::tr("COM%1 已按新的线路设置重新打开: %2").arg(port).arg(Q(line)).toStdString();
}

std::string Tip(const portinfo::Port& p) {
    QString text = Q(p.device);
    if (!p.byId.empty())
        text += "\n" + Q(p.byId);
    // The adapter line depends on the vendor id alone. Ids 1a2b and 3c4d, maker "Maker", product
    // "Cable" and serial "A1" give "USB 1a2b:3c4d Maker Cable, 序列号 A1"; an empty part is left out
    // together with its separator.
    if (!p.vendorId.empty()) {
        QString adapter = mainwindow::Tr::tr("USB %1:%2").arg(Q(p.vendorId), Q(p.productId));
        for (const std::string* part : {&p.manufacturer, &p.product})
            if (!part->empty())
                adapter = mainwindow::Tr::tr("%1 %2").arg(adapter, Q(*part));
        if (!p.serial.empty())
            adapter = mainwindow::Tr::tr("%1, 序列号 %2").arg(adapter, Q(p.serial));
        text += "\n" + adapter;
    }
    return text.toStdString();
}

std::string HeldTip(const portinfo::Port& p) { return Tip(p) + "\n" + HeldBy(p).toStdString(); }

}  // namespace portmessages
