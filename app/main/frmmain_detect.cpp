// The main window's auto-detect button: a scan lent the port object and the
// response timer, its progress in the monitor, the answer's port and rate
// chosen in the connection panel.
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "app/main/frmmain.h"
#include "app/main/mainlayout.h"
#include "app/main/portmessages.h"
#include "detect/cautocomm.h"
#include "detect/scanlog.h"
#include "serial/pcomm.h"

using mainlayout::Kind;

namespace {

// The scan's lines in the window's language.
std::string ScanWords(const char* words) { return QCoreApplication::translate("Detect", words).toStdString(); }

}  // namespace

// ---- detection ----

void frmMain::Command1_Click() {
    Box("CH1")->setText(" ");
    List("bt")->setCurrentIndex(0);
    Box("just1")->setText(" ");
    Box("fhGPRSaddr")->setText(" ");
    Button("Command1")->setEnabled(false);
    SetScanLock(true);
    pipeline_->DropRequests();  // the scan takes the port
    pipeline_->PendingCmd = RequestPipeline::kDetecting;
    oAC.reset();
    oAC = std::make_unique<cAutoComm>(platform_.pump);

    oAC->StartDetect = [this](int32_t port, int32_t rate) { AppendMonitor(detect::StartLine(port, rate, ScanWords)); };
    oAC->RecvData = [this](ByteArray& data, bool& isContinue) {
        AppendMonitor(detect::AnswerLines(data, ScanWords));
        isContinue = false;
        QComboBox* ports = List("ComboPort");
        const int portRow = ports->findText("COM" + QString::number(oAC->ComPort()), Qt::MatchExactly);
        if (portRow >= 0)
            ports->setCurrentIndex(portRow);
        QComboBox* rates = List("Combt");
        for (int row = 0; row < rates->count(); ++row) {
            if (rates->itemText(row).toInt() == oAC->Baudrate()) {
                rates->setCurrentIndex(row);
                break;
            }
        }
    };
    // A port that is there but will not open is no time-out: say why, as
    // opening it by hand does.
    oAC->EndDetect = [this](int32_t port, int32_t rate, bool isOK) {
        const int refusal = oAC->OpenRefusal();
        if (!isOK && (refusal == pcomm::kBusy || refusal == pcomm::kNoPermission))
            AppendMonitor(detect::EndLineWhy(
                port, rate, portmessages::Reason(portinfo::Describe(port, DeviceOf(port)), refusal), ScanWords));
        else
            AppendMonitor(detect::EndLine(port, rate, isOK, ScanWords));
    };
    oAC->AllOK = [this] {
        AppendMonitor(ScanWords(detect::kDoneLine));
        oAC.reset();
        SetScanLock(false);
    };
    oAC->InitComm(*oComm, platform_.timer1, detect::ProbeFrame());
    oAC->StartAutoDetect();
}

// While a scan has the port object, nothing else may use it: every button
// but "CLR" and the port choices wait until the scan is over.
void frmMain::SetScanLock(bool locked) {
    place_.SetLent(locked);
    for (const auto& c : mainlayout::Controls()) {
        if (c.kind == Kind::Button && std::string(c.name) != "Command23")
            controls_.at(c.name)->setEnabled(!locked);
    }
    for (const char* name : {"ComboPort", "Combt", "StopBit", "Parity"})
        Control(name)->setEnabled(!locked);
    if (!locked) {
        SetButtonState();
        EnableLineChoices(!oComm->PortOpen());
    }
}
