// What the tool's windows share: the Song face their captions are drawn in
// (mapped to a CJK font where the system has no 宋体), and the dress of a
// window that opens beside the main one.
#pragma once

#include <QFont>
#include <QWidget>

QFont SongFont(double pt);

// Object name, title ("what - the program's title") and font of a window of
// the tool's own beside the main window.
void DressToolWindow(QWidget& window, const char* objectName, const QString& what);

class QVBoxLayout;

// A tool window's content: a body that scrolls when the window is smaller
// than it (a small screen, a large font, long texts) and a foot below it,
// for the status bar, that stays in view.
struct ToolWindowLayout {
    QVBoxLayout* body;
    QVBoxLayout* foot;
};
ToolWindowLayout LayOutScrolling(QWidget& window);

// The room a window's own area has in a screen's available area: less the
// borders and the title bar the desktop adds around it.
QSize WindowRoom(QSize available);

// Resizes a window to the size it would like, but no larger than the room
// its screen leaves it.
void ResizeWithinScreen(QWidget& window, QSize wanted);

// The program's title, for window titles and message boxes.
QString AppTitle();
