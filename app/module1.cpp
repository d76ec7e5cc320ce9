/*
 * Builds the main window on the platform objects that Module1 owns, loads it and shows it centred.
 */
#include "app/module1.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

Module1::Module1() : library_(settings_.PortOverrides()) {}

Module1::~Module1() = default;

void Module1::MapFonts() {
    QFont::insertSubstitutions("宋体", {"Noto Serif CJK SC", "Noto Sans CJK SC", "AR PL UMing CN"});
}

void Module1::Main() {
    ShowSplashTimer = true;
    ShowMainWindow();
}

void Module1::ShowMainWindow() {
    // A second call leaves the existing window as it is.
    if (main_)
        return;
    MainPlatform platform{library_, clock_, timer1_, timerPCComm_, pump_, boxes_, settings_, {}};
    auto overrides = settings_.PortOverrides();
    // The lambda keeps its own copy of the overrides, as the local one ends with this function.
    platform.deviceOf = [overrides](int port) { return portmap::ResolveDevice(port, overrides); };
    main_ = std::make_unique<frmMain>(platform);
    boxes_.SetParent(main_.get());
    main_->Load();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main_->move(screen->availableGeometry().center() - main_->rect().center());
    main_->show();
}
