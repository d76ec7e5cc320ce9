// The main window: builds its controls from the layout table, owns the port
// object and the request pipeline, and wires every button to the core.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/main/controlmarks.h"
#include "app/parts/moduleplace.h"
#include "base/event.h"
#include "base/seams.h"
#include "detect/devicecodes.h"
#include "engine/pipeline.h"
#include "serial/ccomm.h"
#include "serial/portinfo.h"

class CommissionDialog;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class MonitorView;
class QPushButton;
class QtTrendParts;
class TrendWindow;
class cAutoComm;
class QtCommissionParts;
struct CommissionLine;

// Everything the window reaches outside itself.
struct MainPlatform {
    PComm& library;
    Clock& clock;
    Timer& timer1;       // the response timer, 300 ms, off
    Timer& timerPCComm;  // lent to the port object as its poll
    Timer& giveUp;       // the pipeline's own: gives up a request that gets no answer
    EventPump& pump;
    MessageBoxes& boxes;
    SettingsStore& settings;
    std::function<std::string(int port)> deviceOf;  // the device a port number resolves to
    Timer* portWatch = nullptr;                     // when given, the port list follows devices that come and go
};

class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(MainPlatform platform, QWidget* parent = nullptr);
    ~frmMain() override;

    // The load steps: port object, port list, saved choices.
    void Load();

    // Choices given at start (by whoever started the program, such as a
    // simulated module's launcher), over the saved ones: a port number, a
    // rate, the address box's station. One that cannot be chosen is named in
    // the monitor.
    struct StartChoices {
        std::optional<int> port;
        std::optional<int> rate;
        std::optional<std::string> station;
    };
    void ChooseAtStart(const StartChoices& choices);

    void AppendMonitor(const std::string& text);
    void SetButtonState();
    // Sends a hex command text whose answer is decoded under code; the
    // controls named in waiting show how it ended.
    void SendCommand(const std::string& text, int32_t code, std::vector<std::string> waiting = {});
    // Why the last request of a control failed; empty once it was answered.
    QString FailureOf(const std::string& control) const;

    // The monitor's text with "\r\n" line ends, as the pipeline wrote it.
    std::string MonitorText() const;

    QWidget* Control(const std::string& name) const;
    QPushButton* Button(const std::string& name) const;
    QLineEdit* Box(const std::string& name) const;
    QComboBox* List(const std::string& name) const;

    cComm& Comm() { return *oComm; }
    RequestPipeline& Pipeline() { return *pipeline_; }
    int32_t PendingCmd() const { return pipeline_ ? pipeline_->PendingCmd : 0; }
    bool Detecting() const { return oAC != nullptr; }
    // The trend window, once "趋势" has opened it.
    TrendWindow* Trend() const { return trend_.get(); }
    // Where the module is: this window's port, its line and the address
    // box's station, kept true as they change; the other windows read it.
    ModulePlace& Place() { return place_; }
    // The commissioning window, once "批量配置" has opened it.
    CommissionDialog* Commission() const { return commission_.get(); }
    // What the commissioning window takes of this one: the queue, the
    // address box, the port and its line, the model.
    CommissionLine LineForCommission();
    // Closes the open port and opens it again at another line, chosen in
    // the connection panel as if by hand: "" once open, otherwise why not.
    std::string ReopenPort(int rate, int stopIndex, int parityIndex);

    // The menu of a right click on the window's background: the language
    // the windows speak from the next start on, and light or dark.
    std::unique_ptr<QMenu> BuildContextMenu();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    void ApplyColours();
    void FillLists();
    void WireButtons();
    void Unload();

    void MsgBox(const std::string& text, BoxIcon icon = BoxIcon::None);
    void NumberPrompt();
    std::optional<std::string> Token();  // station token, or the number prompt
    int ModelRow() const;

    // Connection panel.
    void cmdOpenPort_Click();
    void cmdClosePort_Click();
    void EnableLineChoices(bool on);
    void RestorePortChoice();
    void RestoreRateChoice();
    void RestoreModelChoice();

    // Ports that come and go.
    void FillPortList();
    std::string DeviceOf(int port) const;
    std::string ShownLine() const;
    std::set<int> PresentPorts() const;
    void AddPortEntry(int port);
    void WatchPorts();
    void FollowPresentPorts(const std::set<int>& now);
    void FollowHolders();
    bool Held(int port) const;
    // p: the port with its identity and who holds it.
    void MarkHeld(const portinfo::Port& p, bool held);
    // Says why the port did not open; one another program holds is listed,
    // marked as held.
    void ReportRefusal(int port, int libraryResult);
    void PortLost();
    void ReopenLostPort();

    // Device exchange.
    void Read(const std::string& button);
    void ReadChannelEnable();
    // One register, or several from address on; the station from the
    // address box, or the number prompt.
    void Write(uint16_t address, const std::vector<std::string>& values, std::vector<std::string> waiting,
               int32_t code = 0);
    // The monitor's line for a failed request or a taken write, and the
    // marks of the controls that waited for it.
    void RequestEnded(const std::vector<std::string>& waiting, const engine::Request& request,
                      const engine::Reply& reply);
    void WriteList(const std::string& button);
    void WriteSensorType();
    void WriteStationAddress();
    void WriteOffset(int channel);
    void WriteAllOffsets();
    void ClearCodeWhenIdle();
    void WriteChannelEnable();
    void WriteAllChannelEnables();
    void Restart();
    void ResetCommParameters();
    // The restart and reset codes come from the settings file; one it
    // refuses is named in the monitor, and the register map's code goes out
    // instead.
    uint16_t CodeToSend(const devicecodes::Code& code);
    void Model_Click(int row);
    void ApplyDecoded(const ByteArray& frame, int32_t code);
    void GuardBaudList();
    // A register's value as it goes out ("HH LL") and as the user typed or
    // chose it.
    struct Given {
        std::string bytes;
        QString shown;
    };
    // Whether the values may go to the registers from address on: at once
    // when each is one the tool writes unasked, otherwise only on the
    // user's Yes to a question naming each other value and why.
    bool Confirmed(uint16_t address, const std::vector<Given>& given);
    // Write, once Confirmed; a station box that names no station is told
    // first, as every write tells it.
    void WriteGiven(uint16_t address, const std::vector<Given>& given, std::vector<std::string> waiting);
    // A write of this window's own was taken: a line setting the module
    // takes at its restart is kept, and a restart offers to follow it.
    void WriteTaken(const engine::Request& request);
    void OfferToFollow(const engine::Request& restart);
    // The line settings this window wrote since the module's last restart,
    // by register, and where the module was when they went out: the port,
    // its line and the station.
    struct LineWrites {
        std::map<uint16_t, uint16_t> values;
        int port = 0;
        int rate = 0;
        int stopIndex = 0;
        int parityIndex = 0;
        uint8_t station = 0;
    };
    LineWrites lineWrites_;

    // Trend and commissioning windows.
    void ShowTrendWindow();
    void ShowCommissionDialog();
    // Another window wrote these registers of the module.
    void ModuleWritten(const std::vector<uint16_t>& registers);

    // Detection.
    void Command1_Click();
    void SetScanLock(bool locked);

    MainPlatform platform_;
    ModulePlace place_;
    std::map<std::string, QWidget*> controls_;
    MonitorView* txtMonitor = nullptr;
    ControlMarks marks_;

    std::unique_ptr<cComm> oComm;
    std::unique_ptr<RequestPipeline> pipeline_;
    std::unique_ptr<cAutoComm> oAC;
    bool unloaded_ = false;

    // The line of the open port, kept to reopen it when its adapter returns.
    struct OpenLine {
        portinfo::Port adapter;  // as it was when opened, with its port number
        int rate = 0;
        int stopIndex = 0;
        int parityIndex = 0;
    };
    OpenLine openLine_;
    bool awaitingReturn_ = false;
    std::set<int> present_;  // listed as there: seen on two ticks running
    std::set<int> seen_;     // there at the last tick
    int watchId_ = 0;

    std::unique_ptr<QtTrendParts> trendParts_;  // outlives the window that runs on it
    std::unique_ptr<TrendWindow> trend_;
    std::unique_ptr<QtCommissionParts> commissionParts_;  // outlives the window that runs on it
    std::unique_ptr<CommissionDialog> commission_;
};
