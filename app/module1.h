// Start-up: the platform objects the windows run on, and the entry Main.
#pragma once

#include <memory>

#include "app/frmmain.h"
#include "app/qtplatform.h"
#include "serial/clock.h"
#include "serial/pcomm_posix.h"

class Module1 {
public:
    Module1();
    ~Module1();

    // "宋体" is drawn with an installed Song-style CJK face.
    static void MapFonts();

    void Main();
    // Loads the main window once and shows it, centred.
    void ShowMainWindow();

    bool ShowSplashTimer = false;
    frmMain* MainWindow() { return main_.get(); }

private:
    QtSettingsStore settings_;
    PosixPComm library_;
    SystemClock clock_;
    QtTimer timer1_;
    QtTimer timerPCComm_;
    QtEventPump pump_;
    QtMessageBoxes boxes_;
    std::unique_ptr<frmMain> main_;
};
