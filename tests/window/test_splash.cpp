/*
 * Runs the splash window on virtual time, so its count of 100 ms ticks passes without real
 * waiting. The rig hands the window hooks that record when the main window was shown and which
 * links were opened, then activates it to start the count. Each test moves the clock or sends a
 * mouse event and compares those records with the window's state. The main window is due at 1500
 * ms and the splash closes at 2000 ms.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "app/shell/frmsplash.h"
#include "tests/support/fakes.h"

namespace {

struct SplashRig {
    SplashRig() {
        frmSplash::Hooks hooks;
        hooks.showSplashTimer = [this] { return showSplashTimer; };
        hooks.showMainWindow = [this] {
            // The splash asks for this flag through the hook above, so from here on it learns that
            // the main window is up.
            showSplashTimer = false;
            mainShownAt.push_back(vt.now);
        };
        hooks.openDocument = [this](const std::string& link) { opened.push_back(link); };
        splash = std::make_unique<frmSplash>(timer, hooks);
        splash->Activated();
    }
    VirtualTime vt;
    FakeTimer timer{vt};
    bool showSplashTimer = true;
    std::vector<uint64_t> mainShownAt;
    std::vector<std::string> opened;
    // Declared last and so destroyed first, while the timer it was built on still exists.
    std::unique_ptr<frmSplash> splash;
};

TEST(Splash, ShowsTheMainWindowAt15AndClosesAt20) {
    SplashRig rig;
    rig.vt.Advance(1499);
    EXPECT_TRUE(rig.mainShownAt.empty());
    rig.vt.Advance(1);
    EXPECT_EQ(rig.mainShownAt, (std::vector<uint64_t>{1500}));
    // A second activation must not restart the count: closing is still due 500 ms after the main
    // window appeared.
    rig.splash->Activated();  // the band clicked while the main window is in front
    rig.vt.Advance(499);
    EXPECT_FALSE(rig.splash->Closed());
    rig.vt.Advance(1);
    EXPECT_TRUE(rig.splash->Closed());
    EXPECT_EQ(rig.splash->SplashTicks(), 0);
    EXPECT_FALSE(rig.timer.Enabled());
    rig.vt.Advance(5000);
    EXPECT_EQ(rig.mainShownAt.size(), 1u);
}

TEST(Splash, AClickOnThePicture) {
    // Tick 5 is 500 ms, before the main window is due, so the click itself must show it. Tick 17
    // is 1700 ms, when it is already up, so the click must not show it again.
    for (uint64_t tick : {5u, 17u}) {
        SplashRig rig;
        rig.vt.Advance(tick * 100);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(400, 300), QPointF(400, 300), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rig.splash.get(), &press);
        EXPECT_TRUE(rig.splash->Closed()) << tick;
        EXPECT_FALSE(rig.timer.Enabled()) << tick;
        ASSERT_EQ(rig.mainShownAt.size(), 1u) << tick;  // never a start with no window left
        rig.vt.Advance(5000);
        EXPECT_EQ(rig.mainShownAt.size(), 1u) << tick;
    }
}

TEST(Splash, TheLinkOpensTheAddressAndTheCountGoesOn) {
    SplashRig rig;
    rig.vt.Advance(300);
    QLabel* link = rig.splash->Link();
    EXPECT_EQ(link->text(), "www.example.com");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(link, &press);
    EXPECT_EQ(rig.opened, (std::vector<std::string>{"www.example.com"}));
    EXPECT_FALSE(rig.splash->Closed());
    // 300 and 1200 ms make 1500, so the click on the link neither stopped nor delayed the count.
    rig.vt.Advance(1200);
    EXPECT_EQ(rig.mainShownAt, (std::vector<uint64_t>{1500}));
}

TEST(Splash, LayoutAndLinkColour) {
    SplashRig rig;
    EXPECT_EQ(rig.splash->size(), QSize(801, 712));
    EXPECT_TRUE(rig.splash->windowFlags() & Qt::FramelessWindowHint);
    QLabel* link = rig.splash->Link();
    // Qt's right() is one less than left plus width, hence the 1; the edge is 7350 / 15 = 490.
    EXPECT_EQ(link->geometry().right() + 1, (5190 + 2160) / 15);
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(link, &move);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QApplication::sendEvent(link->parentWidget(), &move);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::black));
}

}  // namespace
