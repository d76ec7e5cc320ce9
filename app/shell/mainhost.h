// The main window's frame on the desktop. The main window keeps the size its
// texts need; on a screen too small for it this resizable window holds it
// and scrolls, and it never grows beyond it.
#pragma once

#include <QScrollArea>

class QScreen;

class MainHost : public QScrollArea {
public:
    // Holds `content`, takes its title and icon; closing the host closes it.
    explicit MainHost(QWidget& content);
    // Hands the content back to whoever owns it.
    ~MainHost() override;

    // The size the host starts at: the content's, but no larger than the
    // room the available area leaves a window; a direction that scrolls
    // widens the other by its scroll bar's breadth, so that only one
    // scrolls where the room allows.
    static QSize StartSize(QSize content, QSize available, int scrollBar);
    // The largest size worth having at `now`: the whole content, and the
    // breadth of a scroll bar beside it in a direction that scrolls.
    static QSize Largest(QSize content, QSize now, int scrollBar);

    // Shows it at its start size, centred in the screen's available area.
    void ShowCentred(QScreen* screen);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FollowContentSize();
    int ScrollBarBreadth() const;

    QWidget& content_;
    bool closing_ = false;
};
