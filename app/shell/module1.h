// Start-up: the platform objects the windows run on, and the entry Main.
#pragma once

#include <memory>

#include "app/main/frmmain.h"
#include "app/shell/frmsplash.h"
#include "app/shell/mainhost.h"
#include "app/shell/qtplatform.h"
#include "base/clock.h"
#include "serial/pcomm_posix.h"

class Module1 {
public:
    Module1();
    ~Module1();

    // "宋体" is drawn with an installed Song-style CJK face.
    static void MapFonts();

    // Installs the windows' language (the saved choice, else the system's),
    // sets ShowSplashTimer and shows the splash, which shows the main window.
    void Main();
    // Loads the main window once and shows it, centred, in its host.
    void ShowMainWindow();

    // Chosen in the main window once it has loaded, over the saved choices.
    frmMain::StartChoices StartChoices;

    bool ShowSplashTimer = false;
    frmMain* MainWindow() { return main_.get(); }
    frmSplash* Splash() { return splash_.get(); }

private:
    QtSettingsStore settings_;
    PosixPComm library_;
    SystemClock clock_;
    QtTimer timer1_;
    QtTimer timerPCComm_;
    QtTimer giveUp_;
    QtTimer portWatch_;
    QtTimer splashTimer_;
    QtEventPump pump_;
    QtMessageBoxes boxes_;
    std::unique_ptr<frmMain> main_;
    std::unique_ptr<MainHost> host_;  // goes first, handing main_ back
    std::unique_ptr<frmSplash> splash_;
};
