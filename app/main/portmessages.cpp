#include "app/main/portmessages.h"

#include "serial/pcomm.h"

namespace portmessages {

namespace {

std::string Name(const portinfo::Port& p) { return "COM" + std::to_string(p.number) + " (" + p.device + ")"; }

std::string HeldBy(const portinfo::Port& p) {
    if (p.holders.empty())
        return "已被其他程序独占";
    std::string text = "已被其他程序独占:";
    for (const auto& h : p.holders)
        text += " PID " + std::to_string(h.pid) + " " + h.name;
    return text;
}

std::string Why(const portinfo::Port& p, int result) {
    switch (result) {
    case pcomm::kNoPermission:
        return "没有权限" + (p.group.empty() ? std::string() : "，设备属于 " + p.group + " 组") +
               "。解决: sudo usermod -aG " + (p.group.empty() ? std::string("dialout") : p.group) +
               " $USER，然后重新登录";
    case pcomm::kBusy:
        return HeldBy(p);
    case pcomm::kBadPort:
        return "设备不存在或已拔出";
    case pcomm::kDeviceGone:
        return "设备无响应或已拔出";
    case pcomm::kNotTerminal:
        return "不是串口设备";
    case pcomm::kBadParameter:
        return "不支持所选的线路设置";
    case pcomm::kRefused:
        return "串口服务器拒绝连接，请检查它是否开着、端口号是否正确";
    case pcomm::kTimedOut:
        return "串口服务器无应答 (连接超时)，请检查地址和网络";
    case pcomm::kUnknownHost:
        return "找不到串口服务器的主机，请检查地址和网络";
    default:
        return "系统拒绝 (错误 " + std::to_string(result) + ")";
    }
}

}  // namespace

std::string Refused(const portinfo::Port& p, int result) { return Name(p) + " 打不开: " + Why(p, result); }

std::string RateRefused(const portinfo::Port& p, int rate) {
    return Name(p) + " 打不开: 本软件不支持 " + std::to_string(rate) + " 波特率";
}

std::string Lost(const portinfo::Port& p, bool willReopen) {
    if (p.state == portinfo::State::Network)
        return Name(p) + " 已断开: 串口服务器断开了连接";
    return Name(p) + " 已断开: 设备被拔出" + (willReopen ? "。插回后自动按原设置重新打开" : "");
}

std::string Reopened(const portinfo::Port& p, const std::string& line) {
    return Name(p) + " 已插回，已按原设置重新打开: " + line;
}

}  // namespace portmessages
