#include "cli/ports.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <sstream>
#include <string>

#include "cli/items.h"
#include "serial/portinfo.h"
#include "serial/portmap.h"
#include "serial/portproblem.h"

namespace cli {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QJsonObject Json(const portinfo::Port& p) {
    QJsonArray holders;
    for (const auto& h : p.holders)
        holders.append(QJsonObject{{"pid", h.pid}, {"name", Q(h.name)}});
    QJsonValue usb;  // null when the device is no USB adapter
    if (!p.vendorId.empty())
        usb = QJsonObject{{"vendor_id", Q(p.vendorId)},
                          {"product_id", Q(p.productId)},
                          {"manufacturer", Q(p.manufacturer)},
                          {"product", Q(p.product)},
                          {"serial", Q(p.serial)}};
    return QJsonObject{{"port", "COM" + QString::number(p.number)},
                       {"device", Q(p.device)},
                       {"by_id", p.byId.empty() ? QJsonValue() : QJsonValue(Q(p.byId))},
                       {"usb", usb},
                       {"group", p.group.empty() ? QJsonValue() : QJsonValue(Q(p.group))},
                       {"state", portinfo::StateName(p.state)},
                       {"holders", holders}};
}

// The state on the port's line; below it the device, its by-id name and
// adapter as the window's tool tip shows them, then who holds it.
void Print(const portinfo::Port& p) {
    std::printf("COM%d: %s\n", p.number, portinfo::StateName(p.state));
    std::istringstream identity(portinfo::Summary(p));
    for (std::string line; std::getline(identity, line);)
        std::printf("    %s\n", line.c_str());
    for (const auto& h : p.holders)
        std::printf("    open in PID %d (%s)\n", h.pid, h.name.c_str());
    if (p.state == portinfo::State::NoPermission)
        std::printf("    %s\n", portproblem::PermissionAdvice(p.permission).c_str());
}

}  // namespace

int ListPorts(const Options& o, SettingsStore& settings) {
    const auto overrides = portmap::OverridesFrom(settings);
    QJsonArray all;
    int listed = 0;
    for (int n = portmap::kFirstPort; n <= portmap::kLastPort; ++n) {
        const std::string device = portmap::ResolveDevice(n, overrides);
        // A port set up by hand or by a simulator is listed even when its
        // device is missing; a default device only when it is there.
        const bool named = device != portmap::DefaultDevice(n);
        if (!named && !portinfo::Present(device))
            continue;
        const portinfo::Port p = portinfo::Describe(n, device);
        ++listed;
        if (o.json)
            all.append(Json(p));
        else
            Print(p);
    }
    if (o.json)
        PrintJson(QJsonDocument(all));
    else if (listed == 0)
        std::printf("no serial ports found\n");
    return kOk;
}

}  // namespace cli
