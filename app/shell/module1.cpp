/*
 * Brings the program up in two steps. Main installs the language and colours, then shows the
 * splash and returns; the splash's hooks call back later, from the event loop, to build the main
 * window. Both windows run on the timers and settings held here, so this object must outlive the
 * event loop.
 */
#include "app/shell/module1.h"

#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

#include "app/main/maintexts.h"
#include "app/parts/appearance.h"
#include "app/parts/language.h"
#include "app/shell/modopenfile.h"
#include "base/appconfig.h"

namespace {

// On a 1920 by 1080 area at the origin, an 800 by 600 window gets 959,539 less 399,299, so its
// corner goes to 560,240. With no screen it stays put.
void Centre(QWidget& w) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        w.move(screen->availableGeometry().center() - w.rect().center());
}

}  // namespace

// settings_ is declared ahead of library_, so it exists when its overrides are read.
Module1::Module1() : library_(portmap::OverridesFrom(settings_)) {}

Module1::~Module1() = default;

void Module1::MapFonts() {
    QFont::insertSubstitutions("宋体", {"Noto Serif CJK SC", "Noto Sans CJK SC", "AR PL UMing CN"});
}

void Module1::Main() {
    // Before any window is made: each takes its texts and colours as it is built.
    language::Install(language::Chosen(settings_, QLocale::system().uiLanguages()));
    appearance::Apply(appearance::Saved(settings_));
    ShowSplashTimer = true;
    frmSplash::Hooks hooks;
    hooks.showSplashTimer = [this] { return ShowSplashTimer; };
    hooks.showMainWindow = [this] {
        ShowSplashTimer = false;
        ShowMainWindow();
    };
    hooks.openDocument = [](const std::string& link) {
        ModOpenFile::OpenDocument(link, "", ModOpenFile::kShowNoActivate);
    };
    splash_ = std::make_unique<frmSplash>(splashTimer_, hooks, mainwindow::WebAddress(settings_));
    Centre(*splash_);
    splash_->show();
}

void Module1::ShowMainWindow() {
    if (main_)
        return;
    MainPlatform platform{library_, clock_, timer1_, timerPCComm_, giveUp_, pump_, boxes_, settings_, {}};
    auto overrides = portmap::OverridesFrom(settings_);
    // The lambda keeps its own copy, so ports resolve by the overrides read above.
    platform.deviceOf = [overrides](int port) { return portmap::ResolveDevice(port, overrides); };
    platform.portWatch = &portWatch_;
    main_ = std::make_unique<frmMain>(platform);
    boxes_.SetParent(main_.get());
    main_->Load();
    main_->ChooseAtStart(StartChoices);
    host_ = std::make_unique<MainHost>(*main_);
    host_->ShowCentred(QGuiApplication::primaryScreen());
}
