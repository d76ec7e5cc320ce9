#include "app/shell/mainhost.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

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

MainHost::~MainHost() {
    content_.removeEventFilter(this);
    takeWidget();
}

QSize MainHost::StartSize(QSize content, QSize available) {
    const QSize room(available.width() - kDecorationWidth, available.height() - kDecorationHeight);
    return content.boundedTo(room.expandedTo(QSize(1, 1)));
}

void MainHost::ShowCentred(QScreen* screen) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), content_.size());
    resize(StartSize(content_.size(), available.size()));
    QRect frame(QPoint(0, 0), size() + QSize(kDecorationWidth, kDecorationHeight));
    frame.moveCenter(available.center());
    move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
    show();
    raise();
}

void MainHost::FollowContentSize() {
    const QSize whole = content_.size();
    setMaximumSize(whole);
    // Grown to fit new texts: the host grows along, as far as the screen allows.
    if (isVisible()) {
        const QScreen* on = screen();
        const QSize available = on ? on->availableGeometry().size() : whole;
        resize(size().expandedTo(StartSize(whole, available)).boundedTo(whole));
    }
}

void MainHost::closeEvent(QCloseEvent* event) {
    // The main window unloads when it is closed.
    closing_ = true;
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
        case QEvent::Close:
            // Closed from inside (a menu's exit): the host goes with it.
            if (!closing_ && isVisible())
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}
