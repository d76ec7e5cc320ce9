// The real main window on fakes and virtual time.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "app/main/frmmain.h"
#include "tests/support/fakes.h"

// Each helper except Load and the constructor needs a loaded window or a filled lib, so Load comes
// first. vt is declared ahead of the clock, timers and pump built on it, and w after the fakes it
// is handed, so the window is destroyed while they still exist.
struct WindowRig {
    VirtualTime vt;
    VirtualClock clock{vt};
    FakeTimer timer1{vt};
    FakeTimer timerPCComm{vt};
    FakeTimer giveUp{vt};
    VirtualPump pump{vt};
    FakePComm lib;
    RecordingBoxes boxes;
    MemorySettings settings;
    std::unique_ptr<frmMain> w;

    explicit WindowRig(std::vector<int> ports = {1, 3, 12}) { lib.openable = std::move(ports); }

    // Load passes this on, so a test that sets it must do so before loading; otherwise it stays
    // empty.
    std::function<std::string(int)> deviceOf;

    frmMain& Load() {
        // The closing nullptr leaves out the port-watch timer. On a second Load the new window is
        // built before the old one goes.
        w = std::make_unique<frmMain>(
            MainPlatform{lib, clock, timer1, timerPCComm, giveUp, pump, boxes, settings, deviceOf, nullptr});
        w->Load();
        return *w;
    }
    void Click(const std::string& button) { w->Button(button)->click(); }
    void Open() { Click("cmdOpenPort"); }
    std::string Text(const std::string& box) { return w->Box(box)->text().toStdString(); }
    void SetText(const std::string& box, const std::string& text) {
        w->Box(box)->setText(QString::fromStdString(text));
    }
    int Row(const std::string& list) { return w->List(list)->currentIndex(); }
    void Select(const std::string& list, int row) { w->List(list)->setCurrentIndex(row); }
    bool Enabled(const std::string& name) { return w->Control(name)->isEnabled(); }
    std::string LastWrite() {
        const auto writes = lib.Writes();
        return writes.empty() ? "" : writes.back();
    }
    // Delivers an answer on the open port and lets the pipeline take it.
    void Answer(const ByteArray& bytes) {
        lib.Deliver(w->Comm().PortNo(), bytes);
        // Time is virtual, so nothing waiting on vt would run without this step.
        vt.Advance(1000);
    }
};
