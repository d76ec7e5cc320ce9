// The connection panel and the port list: opening and closing, the saved
// and given choices, why a port does not open, adapters plugged in and
// pulled out and ports taken and freed by other programs while the window
// runs, and the open port's adapter coming back.
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <climits>

#include "app/main/frmmain.h"
#include "app/main/maintexts.h"
#include "app/main/portmessages.h"
#include "app/parts/failuretext.h"
#include "module/catalogue.h"
#include "module/numbers.h"
#include "serial/pcomm.h"
#include "serial/portinfo.h"
#include "serial/portmap.h"

namespace {

// A whole number stored as decimal text; nothing for anything else.
std::optional<int> StoredIndex(const std::string& text) {
    const auto n = numbers::ParseWhole(QString::fromStdString(text).trimmed().toStdString(), INT_MIN, INT_MAX);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

using mainwindow::Tr;

// Often enough to list a new adapter within a second; a device must be seen
// on two ticks running, so the system has set its owner and mode before it
// is opened.
constexpr int kWatchIntervalMs = 500;

QString EntryText(int port) { return "COM" + QString::number(port); }
// The port number an entry names: the whole number after "COM".
int EntryPort(const QString& entry) { return entry.mid(3).toInt(); }

// Whether other programs hold an entry's port. The entry's text stays
// "COM<n>", which the open click reads; its icon and tip tell.
constexpr int kHeldRole = Qt::UserRole + 1;

}  // namespace

// The line the connection panel shows now.
std::string frmMain::ShownLine() const {
    return mainwindow::PanelLine(List("Combt")->currentText().toInt(), List("StopBit")->currentText(),
                                 List("Parity")->currentText())
        .toStdString();
}

std::string frmMain::DeviceOf(int port) const {
    return platform_.deviceOf ? platform_.deviceOf(port) : portmap::DefaultDevice(port);
}

void frmMain::FillPortList() {
    QComboBox* portList = List("ComboPort");
    // The list's own tip names the chosen entry's device.
    connect(portList, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [portList](int row) {
        portList->setToolTip(row >= 0 ? portList->itemData(row, Qt::ToolTipRole).toString() : QString());
    });

    std::vector<int32_t> ports;
    const int32_t count = oComm->GetComPortList(ports);
    portList->clear();
    for (int32_t i = 0; i < count; ++i)
        AddPortEntry(ports[static_cast<size_t>(i)]);
    for (const auto& refusal : oComm->ListRefusals()) {
        // Built-in ports with no chip behind them are nothing to explain.
        if (portinfo::Present(DeviceOf(refusal.port)))
            ReportRefusal(refusal.port, refusal.result);
    }
    // Held ports are listed too: the saved index and a port given at start
    // still name the port they named, and it opens once it is freed.
    if (portList->count() == 0)
        platform_.boxes.Show(Tr::tr("未发现串口!").toStdString(), Tr::tr("警告").toStdString(), BoxIcon::Information);
    else
        RestorePortChoice();

    if (!platform_.portWatch)
        return;
    present_ = seen_ = PresentPorts();
    platform_.portWatch->SetEnabled(false);
    platform_.portWatch->SetInterval(kWatchIntervalMs);
    watchId_ = platform_.portWatch->Tick.Listen([this] { WatchPorts(); });
    platform_.portWatch->SetEnabled(true);
}

std::set<int> frmMain::PresentPorts() const {
    std::set<int> present;
    for (int n = portmap::kFirstPort; n <= portmap::kLastPort; ++n) {
        if (portinfo::Present(DeviceOf(n)))
            present.insert(n);
    }
    return present;
}

// In number order, with the device's identity as its tip.
void frmMain::AddPortEntry(int port) {
    QComboBox* portList = List("ComboPort");
    if (portList->findText(EntryText(port), Qt::MatchExactly) >= 0)
        return;
    int row = 0;
    while (row < portList->count() && EntryPort(portList->itemText(row)) < port)
        ++row;
    portList->insertItem(row, EntryText(port));
    const std::string tip = portmessages::Tip(portinfo::Identify(port, DeviceOf(port)));
    portList->setItemData(row, QString::fromStdString(tip), Qt::ToolTipRole);
}

void frmMain::ReportRefusal(int port, int libraryResult) {
    const portinfo::Port p = portinfo::Describe(port, DeviceOf(port));
    AppendMonitor(portmessages::Refused(p, libraryResult));
    if (libraryResult != pcomm::kBusy)
        return;
    AddPortEntry(port);
    MarkHeld(p, true);
}

bool frmMain::Held(int port) const {
    QComboBox* portList = List("ComboPort");
    const int row = portList->findText(EntryText(port), Qt::MatchExactly);
    return row >= 0 && portList->itemData(row, kHeldRole).toBool();
}

void frmMain::MarkHeld(const portinfo::Port& p, bool held) {
    QComboBox* portList = List("ComboPort");
    const int row = portList->findText(EntryText(p.number), Qt::MatchExactly);
    if (row < 0)
        return;
    const QString tip = QString::fromStdString(held ? portmessages::HeldTip(p) : portmessages::Tip(p));
    if (Held(p.number) == held && portList->itemData(row, Qt::ToolTipRole).toString() == tip)
        return;
    portList->setItemData(row, held, kHeldRole);
    portList->setItemData(row,
                          held ? QVariant(portList->style()->standardIcon(QStyle::SP_MessageBoxWarning)) : QVariant(),
                          Qt::DecorationRole);
    portList->setItemData(row, tip, Qt::ToolTipRole);
    if (row == portList->currentIndex())
        portList->setToolTip(tip);
}

// Other programs take and free listed ports while the window runs. The
// open port is this program's own, and a serial server's is held by
// nobody this side can see.
void frmMain::FollowHolders() {
    QComboBox* portList = List("ComboPort");
    const int openPort = oComm->PortOpen() ? oComm->PortNo() : 0;
    std::vector<int> ports;
    std::vector<std::string> devices;
    for (int row = 0; row < portList->count(); ++row) {
        const int n = EntryPort(portList->itemText(row));
        const std::string device = DeviceOf(n);
        if (n == openPort || portmap::IsNetworkAddress(device))
            continue;
        ports.push_back(n);
        devices.push_back(device);
    }
    const std::vector<std::vector<portinfo::Holder>> holders = portinfo::HoldersOf(devices);
    for (size_t i = 0; i < ports.size(); ++i) {
        portinfo::Port p = portinfo::Identify(ports[i], devices[i]);
        p.holders = holders[i];
        bool held = !p.holders.empty();
        // A held port whose holder is out of sight (another user's program)
        // is held until it opens. Ports with no mark are never opened to
        // look: each open would toggle the adapter's control lines.
        if (!held && Held(p.number))
            held = oComm->ProbePort(p.number) == pcomm::kBusy;
        MarkHeld(p, held);
    }
}

void frmMain::WatchPorts() {
    if (Detecting())
        return;  // the scan opens and closes ports of its own meanwhile
    const std::set<int> now = PresentPorts();
    std::set<int> steady;
    for (int n : now) {
        if (seen_.count(n))
            steady.insert(n);
    }
    seen_ = now;
    if (steady != present_)
        FollowPresentPorts(steady);
    FollowHolders();
    if (awaitingReturn_)
        ReopenLostPort();
}

void frmMain::FollowPresentPorts(const std::set<int>& now) {
    QComboBox* portList = List("ComboPort");
    const QString chosen = portList->currentText();
    const int openPort = oComm->PortOpen() ? oComm->PortNo() : 0;
    for (int n : present_) {
        const int row = portList->findText(EntryText(n), Qt::MatchExactly);
        if (!now.count(n) && n != openPort && row >= 0)
            portList->removeItem(row);
    }
    for (int n : now) {
        if (present_.count(n) || portList->findText(EntryText(n), Qt::MatchExactly) >= 0)
            continue;
        const int result = oComm->ProbePort(n);
        if (result == 0)
            AddPortEntry(n);
        else
            ReportRefusal(n, result);  // listed when held
    }
    present_ = now;
    // The user's choice stays where it still exists.
    portList->setCurrentIndex(chosen.isEmpty() ? -1 : portList->findText(chosen, Qt::MatchExactly));
}

void frmMain::PortLost() {
    if (Detecting())
        return;  // a port the scan opened; the scan goes on without it
    // A serial server is not reconnected unasked: a connection that times out
    // would hold the window for seconds at every try.
    awaitingReturn_ = platform_.portWatch != nullptr && openLine_.adapter.state != portinfo::State::Network;
    // The port object keeps a lost port apart from a closed one, and the
    // queue fails every request on a lost port in silence, taking it for
    // one the loss cut off. The requests on their way have been failed by
    // now; from here on the panel shows a closed port, and a click must be
    // told so like on any closed port.
    oComm->CloseComm();
    AppendMonitor(portmessages::Lost(openLine_.adapter, awaitingReturn_));
    SetButtonState();
    EnableLineChoices(true);
}

// The same adapter, by its by-id name or its path, wherever it is listed now.
void frmMain::ReopenLostPort() {
    for (int n : present_) {
        const portinfo::Port port = portinfo::Identify(n, DeviceOf(n));
        if (portinfo::Identity(port) != portinfo::Identity(openLine_.adapter))
            continue;
        if (oComm->OpenComm(n, openLine_.rate, openLine_.stopIndex, openLine_.parityIndex) != 0)
            return;  // not ready yet: tried again at the next tick
        awaitingReturn_ = false;
        openLine_.adapter = port;
        AddPortEntry(n);
        List("ComboPort")->setCurrentIndex(List("ComboPort")->findText(EntryText(n), Qt::MatchExactly));
        List("Combt")->setCurrentIndex(List("Combt")->findText(QString::number(openLine_.rate), Qt::MatchExactly));
        List("StopBit")->setCurrentIndex(openLine_.stopIndex);
        List("Parity")->setCurrentIndex(openLine_.parityIndex);
        SetButtonState();
        EnableLineChoices(false);
        AppendMonitor(portmessages::Reopened(port, ShownLine()));
        return;
    }
}

// The module answers at another line once restarted: the same port again,
// at that line, with the panel showing it as if it had been chosen there.
std::string frmMain::ReopenPort(int rate, int stopIndex, int parityIndex) {
    if (!oComm || !oComm->PortOpen())
        return failuretext::Of(engine::Failure::PortClosed).toStdString();
    QComboBox* rates = List("Combt");
    const int rateRow = rates->findText(QString::number(rate), Qt::MatchExactly);
    if (rateRow < 0 || stopIndex < 0 || stopIndex >= List("StopBit")->count() || parityIndex < 0 ||
        parityIndex >= List("Parity")->count())
        return Tr::tr("连接面板没有这样的线路设置").toStdString();
    const int port = oComm->PortNo();
    pipeline_->DropRequests();
    oComm->CloseComm();
    awaitingReturn_ = false;
    rates->setCurrentIndex(rateRow);
    List("StopBit")->setCurrentIndex(stopIndex);
    List("Parity")->setCurrentIndex(parityIndex);
    const portinfo::Port adapter = portinfo::Identify(port, DeviceOf(port));
    const int32_t result = oComm->OpenComm(port, rate, stopIndex, parityIndex);
    std::string why;
    if (result == 0) {
        openLine_ = {adapter, rate, stopIndex, parityIndex};
        platform_.settings.SaveSetting("Config", "Baudrate", std::to_string(rateRow));
        AppendMonitor(portmessages::ReopenedAt(port, ShownLine()));
    } else {
        why = result == 1 ? portmessages::Refused(portinfo::Describe(port, DeviceOf(port)), oComm->LastRefusal())
                          : portmessages::RateRefused(adapter, rate);
        AppendMonitor(why);
    }
    SetButtonState();
    EnableLineChoices(!oComm->PortOpen());
    return why;
}

// ---- connection panel ----

void frmMain::cmdOpenPort_Click() {
    QComboBox* portList = List("ComboPort");
    if (portList->currentText().isEmpty())
        return;
    const int port = EntryPort(portList->currentText());
    const int rate = List("Combt")->currentText().toInt();
    const int stopIndex = List("StopBit")->currentIndex();
    const int parityIndex = List("Parity")->currentIndex();
    awaitingReturn_ = false;
    const int32_t result = oComm->OpenComm(port, rate, stopIndex, parityIndex);
    if (result == 0)
        openLine_ = {portinfo::Identify(port, DeviceOf(port)), rate, stopIndex, parityIndex};
    else if (result == 1)
        ReportRefusal(port, oComm->LastRefusal());
    else if (result == 3)
        AppendMonitor(portmessages::RateRefused(portinfo::Identify(port, DeviceOf(port)), rate));
    SetButtonState();
    platform_.settings.SaveSetting("Config", "ComPort", std::to_string(portList->currentIndex()));
    platform_.settings.SaveSetting("Config", "Baudrate", std::to_string(List("Combt")->currentIndex()));
    // Line choices are locked only while a port is really open, so a refused
    // rate can be changed without restarting the program.
    EnableLineChoices(!oComm->PortOpen());
}

void frmMain::cmdClosePort_Click() {
    awaitingReturn_ = false;
    pipeline_->DropRequests();
    oComm->CloseComm();
    SetButtonState();
    EnableLineChoices(true);
}

void frmMain::EnableLineChoices(bool on) {
    for (const char* name : {"Command1", "Combt", "StopBit", "Parity"})
        Control(name)->setEnabled(on);
}

void frmMain::RestorePortChoice() {
    QComboBox* portList = List("ComboPort");
    const auto n = StoredIndex(platform_.settings.GetSetting("Config", "ComPort", "0"));
    portList->setCurrentIndex(n && *n >= 0 && *n < portList->count() ? *n : -1);
}

void frmMain::RestoreRateChoice() {
    QComboBox* rates = List("Combt");
    const auto n = StoredIndex(platform_.settings.GetSetting("Config", "Baudrate", "0"));
    rates->setCurrentIndex(n && *n >= 0 && *n < rates->count() ? *n : 0);
}

// ---- choices at start ----

void frmMain::ChooseAtStart(const StartChoices& choices) {
    if (choices.port) {
        const QString entry = EntryText(*choices.port);
        const int row = List("ComboPort")->findText(entry, Qt::MatchExactly);
        // A port asked for and not there leaves no port chosen: 打开 must
        // not open another one in its place.
        List("ComboPort")->setCurrentIndex(row);
        if (row < 0)
            AppendMonitor(Tr::tr("%1 不在串口列表中").arg(entry).toStdString());
    }
    if (choices.rate) {
        const int row = List("Combt")->findText(QString::number(*choices.rate), Qt::MatchExactly);
        if (row >= 0)
            List("Combt")->setCurrentIndex(row);
        else
            AppendMonitor(Tr::tr("波特率 %1 不在列表中").arg(*choices.rate).toStdString());
    }
    if (choices.station)
        Box("Slaveaddr")->setText(QString::fromStdString(*choices.station));
}

// The model is kept as its row, so that a sensor can be chosen at once.
void frmMain::RestoreModelChoice() {
    const auto n = StoredIndex(platform_.settings.GetSetting("Config", "Model", ""));
    if (!n || !catalogue::ModelAt(*n))
        return;
    List("Model")->setCurrentIndex(*n);
    Model_Click(*n);
}
