// The real window on the real serial library, clock and Qt timers, with its
// settings in a scratch file: for the tests and benchmarks that run in real
// time against a pseudo-terminal or the simulator.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

#include "app/main/frmmain.h"
#include "qtcore/qtcoreplatform.h"
#include "serial/pcomm_posix.h"
#include "tests/support/fakes.h"
#include "tests/support/pty.h"

struct RealWindowRig {
    // The library reaches ports through the scratch settings' "Ports" group
    // and published links, unless the rig is given its own.
    RealWindowRig() : library(std::make_unique<PosixPComm>(portmap::OverridesFrom(settings))) {}
    explicit RealWindowRig(std::unique_ptr<PComm> lib) : library(std::move(lib)) {}

    // watchPorts: the port list follows devices that come and go.
    frmMain& Load(bool watchPorts = false) {
        auto overrides = portmap::OverridesFrom(settings);
        auto deviceOf = [overrides](int port) { return portmap::ResolveDevice(port, overrides); };
        w = std::make_unique<frmMain>(MainPlatform{*library, clock, timer1, poll, giveUp, pump, boxes, settings,
                                                   deviceOf, watchPorts ? &portWatch : nullptr});
        w->Load();
        return *w;
    }
    // Chooses COM<port> and a rate row and presses 打开.
    bool Open(int port, int rateRow = 5) {
        w->List("ComboPort")->setCurrentIndex(w->List("ComboPort")->findText("COM" + QString::number(port)));
        w->List("Combt")->setCurrentIndex(rateRow);
        w->Button("cmdOpenPort")->click();
        return w->Comm().PortOpen();
    }
    int Answers() const {
        const std::string text = w->MonitorText();
        int n = 0;
        for (size_t at = text.find("接收: "); at != std::string::npos; at = text.find("接收: ", at + 1))
            ++n;
        return n;
    }
    // Clicks and waits until an answer has been decoded and logged.
    bool Exchange(const std::string& button) {
        const int before = Answers();
        w->Button(button)->click();
        return WaitUntil([&] { return Answers() > before; }, 3000);
    }
    std::string Text(const std::string& box) { return w->Box(box)->text().toStdString(); }
    QComboBox* List(const std::string& name) { return w->List(name); }

    QTemporaryDir dir;
    QtSettingsStore settings{dir.filePath("trm4820.conf")};
    std::unique_ptr<PComm> library;
    SystemClock clock;
    QtTimer timer1, poll, giveUp, portWatch;
    QtEventPump pump;
    RecordingBoxes boxes;
    std::unique_ptr<frmMain> w;
};
