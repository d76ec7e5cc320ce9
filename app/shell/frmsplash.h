// The splash window: a picture with a band that names the tool, its version
// and licence, and links to the maker's web address when one is set. It
// shows the main window at its 15th tick of 100 ms and closes itself at the
// 20th.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "app/main/mainfit.h"
#include "base/timer.h"

class QGroupBox;
class QLabel;

class frmSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    static constexpr int kShowMainAtTick = 15;
    static constexpr int kCloseAtTick = 20;

    // Places in twips: left, top, width, height. The band is as wide as the
    // window: the 15 twips it might reach beyond the right edge are never seen.
    using Twips = std::array<int, 4>;
    static constexpr int kWidthTwips = 12015;
    static constexpr int kHeightTwips = 10680;
    static constexpr Twips kBandTwips = {0, 9630, kWidthTwips, 1005};  // Frame1 in the window
    static constexpr Twips kCaptionTwips = {135, 270, 7260, 285};      // Label1 in the band
    static constexpr Twips kLinkTwips = {5190, 540, 2160, 180};        // labURL's right edge

    struct Hooks {
        std::function<bool()> showSplashTimer;  // the start sequence still runs
        std::function<void()> showMainWindow;
        std::function<void(const std::string&)> openDocument;
    };

    // webAddress: the link's text and target; empty shows no link.
    frmSplash(Timer& timer, Hooks hooks, const QString& webAddress = {}, QWidget* parent = nullptr);
    ~frmSplash() override;

    void Activated();
    void PictureClicked();
    void LinkClicked();

    int SplashTicks() const { return splashTicks_; }
    bool Closed() const { return closed_; }
    QLabel* Link() const { return labURL; }
    QLabel* Caption() const { return Label1; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tick();
    void ShowMainWindow();
    void Finish();
    void SetLinkHover(bool hover);
    // Grows the window and its band with the font and the texts.
    void FitToText();

    Timer& timer_;
    Hooks hooks_;
    int tickListener_ = 0;
    int splashTicks_ = 0;
    bool closed_ = false;
    bool mainShown_ = false;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* labURL = nullptr;
    mainfit::Factors factors_;
};
