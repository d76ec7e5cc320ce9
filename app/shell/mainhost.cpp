/*
 * Wraps a content widget of fixed layout in a top-level scroll area, so that it stays reachable on
 * a screen smaller than itself. The content leads: an event filter carries its title, icon, size
 * and closing over to the host. Sizes come from two static calculations, one for the opening size
 * and one for the maximum, which is worked out anew whenever either side is resized.
 */
#include "app/shell/mainhost.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "app/parts/toolwindow.h"

MainHost::MainHost(QWidget& content) : QScrollArea(nullptr), content_(content) {
    setObjectName("frmMainHost");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(content.windowTitle());
    setWindowIcon(content.windowIcon());
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(&content);
    content.installEventFilter(this);
    FollowContentSize();
}

// setWidget made the content a child of the scroll area; taking it back keeps it from being
// deleted with the host. The content must outlive the host.
MainHost::~MainHost() {
    content_.removeEventFilter(this);
    takeWidget();
}

// A direction cut short needs a scroll bar, which takes room from the other one. Content of 1000 x
// 900 in a room of 1350 x 728 with a bar of 16 starts at 1016 x 728.
QSize MainHost::StartSize(QSize content, QSize available, int scrollBar) {
    const QSize room = WindowRoom(available);
    QSize start = content.boundedTo(room);
    if (start.height() < content.height())
        start.setWidth(std::min(content.width() + scrollBar, room.width()));
    if (start.width() < content.width())
        start.setHeight(std::min(content.height() + scrollBar, room.height()));
    return start;
}

// Caps the host at the content plus the bars now showing, so no empty area opens beside it.
QSize MainHost::Largest(QSize content, QSize now, int scrollBar) {
    QSize largest = content;
    if (now.height() < content.height())
        largest.rwidth() += scrollBar;
    if (now.width() < content.width())
        largest.rheight() += scrollBar;
    return largest;
}

int MainHost::ScrollBarBreadth() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

void MainHost::ShowCentred(QScreen* screen) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), content_.size());
    const QSize start = StartSize(content_.size(), available.size(), ScrollBarBreadth());
    // The maximum goes first, since resize is held to whatever maximum is in force.
    setMaximumSize(Largest(content_.size(), start, ScrollBarBreadth()));
    resize(start);
    // Centred with the room the desktop takes around it.
    QRect frame(QPoint(0, 0), size() + (available.size() - WindowRoom(available.size())));
    frame.moveCenter(available.center());
    // A frame larger than the screen keeps its top left corner, and so its title bar, in view.
    move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
    show();
    raise();
}

void MainHost::FollowContentSize() {
    const QSize whole = content_.size();
    // Grown to fit new texts: the host grows along, as far as the screen allows.
    if (isVisible()) {
        const QScreen* on = screen();
        const QSize available = on ? on->availableGeometry().size() : whole;
        // Never below the current size here; only the new maximum can shrink the host.
        const QSize grown = size().expandedTo(StartSize(whole, available, ScrollBarBreadth()));
        setMaximumSize(Largest(whole, grown, ScrollBarBreadth()));
        resize(grown.boundedTo(maximumSize()));
    } else {
        setMaximumSize(Largest(whole, size(), ScrollBarBreadth()));
    }
}

void MainHost::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Whether a direction scrolls follows the size the user gives it.
    setMaximumSize(Largest(content_.size(), size(), ScrollBarBreadth()));
}

void MainHost::closeEvent(QCloseEvent* event) {
    // The main window unloads when it is closed.
    closing_ = true;
    // The filter sees this close too; closing_ stops it from queueing another one for the host.
    content_.close();
    closing_ = false;
    event->accept();
}

bool MainHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &content_) {
        switch (event->type()) {
        case QEvent::WindowTitleChange:
            setWindowTitle(content_.windowTitle());
            break;
        case QEvent::WindowIconChange:
            setWindowIcon(content_.windowIcon());
            break;
        case QEvent::Resize:
            FollowContentSize();
            break;
        // Queued, so that the host closes only after the content's own close event has been dealt
        // with.
        case QEvent::Close:
            // Closed from inside (a menu's exit): the host goes with it.
            if (!closing_ && isVisible())
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    // QScrollArea adjusts its scroll bars from the content's resize events in its own filter, so
    // they must be passed on.
    return QScrollArea::eventFilter(watched, event);
}
