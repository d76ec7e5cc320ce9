/*
 * Checks the splash form's timing, clicks, link and layout, and the main window's caption, which
 * shares the stored web address. The splash runs on virtual time: advancing the clock drives a
 * fake timer, and the form reaches the outside through hooks that record when the main window was
 * shown and which links were opened. A flag shared by two of those hooks tells the form whether
 * the main window is still to come. The caption cases use a separate window rig and need their
 * setting stored before the window loads.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include "app/main/maintexts.h"
#include "app/shell/frmsplash.h"
#include "tests/support/fakes.h"
#include "tests/support/window.h"

namespace {

struct SplashRig {
    // Activated() at the end sets the count going, so time 0 of the virtual clock is the start of
    // the splash. The hooks capture this, so the rig has to stay where it was built.
    explicit SplashRig(const QString& webAddress = {}) {
        frmSplash::Hooks hooks;
        hooks.showSplashTimer = [this] { return showSplashTimer; };
        hooks.showMainWindow = [this] {
            showSplashTimer = false;
            mainShownAt.push_back(vt.now);
        };
        hooks.openDocument = [this](const std::string& link) { opened.push_back(link); };
        splash = std::make_unique<frmSplash>(timer, hooks, webAddress);
        splash->Activated();
    }
    VirtualTime vt;
    FakeTimer timer{vt};
    bool showSplashTimer = true;
    std::vector<uint64_t> mainShownAt;
    std::vector<std::string> opened;
    // Declared last so that it is destroyed first, while the timer it uses and the members its
    // hooks write to still exist.
    std::unique_ptr<frmSplash> splash;
};

// One tick is 100 ms, so tick 15 falls at 1500 ms and tick 20 at 2000 ms; each is checked one
// millisecond before and exactly on time.
TEST(Splash, ShowsTheMainWindowAt15AndClosesAt20) {
    SplashRig rig;
    rig.vt.Advance(1499);
    EXPECT_TRUE(rig.mainShownAt.empty());
    rig.vt.Advance(1);
    EXPECT_EQ(rig.mainShownAt, (std::vector<uint64_t>{1500}));
    rig.splash->Activated();  // the band clicked while the main window is in front
    // 1500 + 499 is 1999 ms, still open. Had the second Activated() restarted the count, the form
    // would not close at 2000.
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
    // One tick on each side of 15. At 500 ms the main window has not been shown and the click must
    // bring it up; at 1700 ms it already has been, and the click must not show it twice. The
    // expected count is 1 either way.
    for (uint64_t tick : {5u, 17u}) {
        SplashRig rig;
        rig.vt.Advance(tick * 100);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(400, 300), QPointF(400, 300), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers the press before it returns, so the results can be checked at once.
        QApplication::sendEvent(rig.splash.get(), &press);
        EXPECT_TRUE(rig.splash->Closed()) << tick;
        EXPECT_FALSE(rig.timer.Enabled()) << tick;
        ASSERT_EQ(rig.mainShownAt.size(), 1u) << tick;  // never a start with no window left
        rig.vt.Advance(5000);
        EXPECT_EQ(rig.mainShownAt.size(), 1u) << tick;
    }
}

// Sends the press straight to the label, which reaches it even while hidden; the test without an
// address relies on this.
void ClickLink(frmSplash& splash) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(splash.Link(), &press);
}

TEST(Splash, TheLinkOpensTheAddressAndTheCountGoesOn) {
    SplashRig rig("www.maker.test");
    // A child widget counts as visible only once its parent is shown, so without this the
    // isVisible() check would fail.
    rig.splash->show();
    rig.vt.Advance(300);
    QLabel* link = rig.splash->Link();
    EXPECT_EQ(link->text(), "www.maker.test");
    EXPECT_TRUE(link->isVisible());
    ClickLink(*rig.splash);
    EXPECT_EQ(rig.opened, (std::vector<std::string>{"www.maker.test"}));
    EXPECT_FALSE(rig.splash->Closed());
    // 300 + 1200 reaches 1500 ms, so the click on the link neither stopped nor delayed the count.
    rig.vt.Advance(1200);
    EXPECT_EQ(rig.mainShownAt, (std::vector<uint64_t>{1500}));
}

// Nothing that stands in for a maker ships: with no address set the splash
// shows no link and opens nothing, and its band names this tool, its
// version and its licence.
TEST(Splash, WithoutAnAddressNoLinkAndTheBandNamesToolVersionAndLicence) {
    SplashRig rig;
    rig.splash->show();
    EXPECT_FALSE(rig.splash->Link()->isVisible());
    ClickLink(*rig.splash);
    EXPECT_TRUE(rig.opened.empty());
    EXPECT_EQ(rig.splash->Caption()->text().toStdString(),
              "TRM4820R/P/K 热电阻型 调试软件    版本 1.0.0    许可证 GPL-3.0-or-later");
    rig.vt.Advance(2000);  // the timing is the same without a link
    EXPECT_EQ(rig.mainShownAt, (std::vector<uint64_t>{1500}));
    EXPECT_TRUE(rig.splash->Closed());
}

// The caption carries the web address in capitals only when one is set;
// blanks around a set address are not part of it.
TEST(MainWindowTitle, TheProgramAndTheWebAddressWhenSet) {
    const struct {
        const char* stored;  // nullptr: none stored
        const char* title;
        const char* link;
    } cases[] = {
        {nullptr, "TRM4820R/P/K 热电阻型 调试软件", ""},
        {"", "TRM4820R/P/K 热电阻型 调试软件", ""},
        {"   ", "TRM4820R/P/K 热电阻型 调试软件", ""},
        {"www.maker.test", "TRM4820R/P/K 热电阻型 调试软件 WWW.MAKER.TEST", "www.maker.test"},
        {" https://maker.test/trm ", "TRM4820R/P/K 热电阻型 调试软件 HTTPS://MAKER.TEST/TRM", "https://maker.test/trm"},
    };
    for (const auto& c : cases) {
        // A new rig for each case, so that an address stored by one does not carry over to the
        // next.
        WindowRig rig;
        // Keeps a setting that was never stored apart from one stored as empty text; both must
        // give the plain title.
        if (c.stored)
            rig.settings.SaveSetting("Config", "WebAddress", c.stored);
        EXPECT_EQ(rig.Load().windowTitle().toStdString(), c.title) << (c.stored ? c.stored : "(none)");
        // The address comes back trimmed but in its stored case; only the title has it in
        // capitals.
        EXPECT_EQ(mainwindow::WebAddress(rig.settings).toStdString(), c.link);
    }
}

TEST(Splash, LayoutAndLinkColour) {
    SplashRig rig("www.maker.test");
    EXPECT_EQ(rig.splash->size(), QSize(801, 712));
    EXPECT_TRUE(rig.splash->windowFlags() & Qt::FramelessWindowHint);
    QLabel* link = rig.splash->Link();
    // QRect::right() is left + width - 1, hence the + 1. The link's right edge lies at 7350 / 15 =
    // 490 pixels.
    EXPECT_EQ(link->geometry().right() + 1, (5190 + 2160) / 15);
    // A move with no button held: hovering alone turns the link blue, and a move over its parent
    // turns it black again.
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(link, &move);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QApplication::sendEvent(link->parentWidget(), &move);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::black));
}

}  // namespace
