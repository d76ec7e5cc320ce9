// What the main window says: its translation context, and the texts it
// shows in more than one place.
#pragma once

#include <QCoreApplication>
#include <QString>

#include "base/appconfig.h"
#include "base/seams.h"

namespace mainwindow {

struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Main)
};

// The program as its windows name it.
inline QString ProgramName() { return Tr::tr("TRM4820R/P/K 热电阻型 调试软件"); }

// The maker's web address as set, blanks at both ends dropped; empty when
// none is set.
inline QString WebAddress(SettingsStore& settings) {
    return QString::fromStdString(settings.GetSetting("Config", appconfig::kWebAddressKey, "")).trimmed();
}
// The main window's caption: the program's name, and the web address in
// capitals after it when there is one.
inline QString WindowTitle(const QString& webAddress) {
    return webAddress.isEmpty() ? ProgramName() : Tr::tr("%1 %2").arg(ProgramName(), webAddress.toUpper());
}

// The prompt of a button that needs the channel list's choice.
inline QString ChannelPrompt() { return Tr::tr("请先选择通道"); }

// The message box of a request on a closed port.
inline QString PortNotOpen() { return Tr::tr("串口未打开!"); }
// A line as the connection panel shows it: "9600, 1 停止位, None".
inline QString PanelLine(int rate, const QString& stopBits, const QString& parity) {
    return Tr::tr("%1, %2 停止位, %3").arg(rate).arg(stopBits, parity);
}

}  // namespace mainwindow
