// The main window's frame on the desktop. The main window keeps the size its
// texts need; on a screen too small for it this resizable window holds it
// and scrolls, and it never grows beyond it.
#pragma once

#include <QScrollArea>

class QScreen;

class MainHost : public QScrollArea {
public:
    // Room the desktop takes around a window: borders and the title bar.
    static constexpr int kDecorationWidth = 16;
    static constexpr int kDecorationHeight = 40;

    // Holds `content`, takes its title and icon; closing the host closes it.
    explicit MainHost(QWidget& content);
    // Hands the content back to whoever owns it.
    ~MainHost() override;

    // The size the host starts at: the content's, but no larger than the
    // available area less the desktop's decoration.
    static QSize StartSize(QSize content, QSize available);

    // Shows it at its start size, centred in the screen's available area.
    void ShowCentred(QScreen* screen);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FollowContentSize();

    QWidget& content_;
    bool closing_ = false;
};
