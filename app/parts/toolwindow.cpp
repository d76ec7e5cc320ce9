/*
 * Titles, fonts and lays out secondary windows and keeps their size within the screen. The font is
 * scaled by the application font's growth at the moment a window is dressed. WindowRoom holds the
 * border estimate that ResizeWithinScreen limits sizes with.
 */
#include "app/parts/toolwindow.h"

#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/parts/partstr.h"
#include "app/parts/textfit.h"
#include "base/appconfig.h"

namespace {

constexpr char kSongFamily[] = "宋体";
constexpr double kToolWindowPt = 10.5;

}  // namespace

QFont SongFont(double pt) {
    QFont font(kSongFamily);
    font.setPointSizeF(pt);
    return font;
}

QString AppTitle() { return QCoreApplication::translate("App", appconfig::kAppTitle); }

void DressToolWindow(QWidget& window, const char* objectName, const QString& what) {
    window.setObjectName(objectName);
    // Both texts go into one arg call, so a %1 or %2 inside them is not replaced in turn.
    window.setWindowTitle(parts::Tr::tr("%1 - %2").arg(what, AppTitle()));
    window.setFont(SongFont(kToolWindowPt * textfit::FontGrowth()));
}

QSize WindowRoom(QSize available) {
    // A guess at the desktop's borders and title bar: the window cannot ask
    // the window manager before it is shown.
    constexpr int kDecorationWidth = 16, kDecorationHeight = 40;
    // An area of 1366 x 728 leaves 1350 x 688; the floor of 1 keeps a tiny area from giving a
    // negative size.
    return (available - QSize(kDecorationWidth, kDecorationHeight)).expandedTo(QSize(1, 1));
}

void ResizeWithinScreen(QWidget& window, QSize wanted) {
    if (const QScreen* screen = window.screen())
        wanted = wanted.boundedTo(WindowRoom(screen->availableGeometry().size()));
    window.resize(wanted);
}

ToolWindowLayout LayOutScrolling(QWidget& window) {
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(&window);
    scroll->setObjectName("body");
    scroll->setFrameShape(QFrame::NoFrame);
    // The body fills the view and scrolls only once its minimum size no longer fits.
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    return {new QVBoxLayout(body), outer};
}
