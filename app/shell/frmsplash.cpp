#include "app/shell/frmsplash.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/main/mainfit.h"
#include "app/main/maintexts.h"
#include "app/parts/colours.h"
#include "app/parts/textfit.h"
#include "app/parts/toolwindow.h"
#include "app/parts/windowroles.h"
#include "app/shell/shelltexts.h"
#include "base/appconfig.h"

using shellwindow::Tr;

namespace {

constexpr double kTextPt = 9;

QRect Place(const frmSplash::Twips& p, mainfit::Factors f) { return mainfit::Placed(p[0], p[1], p[2], p[3], f); }

}  // namespace

frmSplash::frmSplash(Timer& timer, Hooks hooks, const QString& webAddress, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), timer_(timer), hooks_(std::move(hooks)) {
    setObjectName("frmSplash");
    windowroles::Install();
    timer_.SetEnabled(false);
    timer_.SetInterval(kTickMs);
    tickListener_ = timer_.Tick.Listen([this] { Tick(); });

    Frame1 = new QGroupBox(Tr::tr("版权信息"), this);
    Frame1->setObjectName("Frame1");
    Frame1->setAutoFillBackground(true);
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);

    Label1 = new QLabel(Frame1);
    Label1->setObjectName("Label1");
    Label1->setText(
        Tr::tr("%1    版本 %2    许可证 %3").arg(mainwindow::ProgramName(), appconfig::kVersion, appconfig::kLicence));

    labURL = new QLabel(webAddress, Frame1);
    labURL->setObjectName("labURL");
    labURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labURL->setCursor(Qt::PointingHandCursor);
    labURL->setMouseTracking(true);
    labURL->installEventFilter(this);
    labURL->setVisible(!webAddress.isEmpty());
    SetLinkHover(false);
    FitToText();
}

void frmSplash::FitToText() {
    const double growth = textfit::FontGrowth();
    for (QWidget* w : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Label1), static_cast<QWidget*>(labURL)})
        w->setFont(SongFont(kTextPt * growth));
    Frame1->setGeometry(Place(kBandTwips, {}));
    Label1->setGeometry(Place(kCaptionTwips, {}));
    labURL->adjustSize();
    // The link sizes itself to its text and keeps its right edge where it
    // is: its room reaches from the band's left edge.
    const int linkRoom = kLinkTwips[0] + kLinkTwips[2];
    factors_ = mainfit::FactorsFor(growth, {{kBandTwips[2], textfit::NeededWidth(*Frame1)},
                                            {kCaptionTwips[2], textfit::NeededWidth(*Label1)},
                                            {linkRoom, labURL->text().isEmpty() ? 0 : labURL->width()}});
    setFixedSize(mainfit::Sized(kWidthTwips, kHeightTwips, factors_));
    Frame1->setGeometry(Place(kBandTwips, factors_));
    Label1->setGeometry(Place(kCaptionTwips, factors_));
    const QRect link = Place(kLinkTwips, factors_);
    labURL->move(link.right() + 1 - labURL->width(), link.top());
}

frmSplash::~frmSplash() { timer_.Tick.Unlisten(tickListener_); }

// Under the pointer the link takes the accent colour; otherwise the text
// colour of the band it stands on.
void frmSplash::SetLinkHover(bool hover) {
    QPalette p;
    if (hover)
        p.setColor(QPalette::WindowText, colours::Accent(palette()));
    labURL->setPalette(p);
}

void frmSplash::Activated() {
    // Only ever switches the count on: an activation after the main window
    // was shown must not stop the splash from closing.
    if (!closed_ && hooks_.showSplashTimer && hooks_.showSplashTimer() && !timer_.Enabled())
        timer_.SetEnabled(true);
}

void frmSplash::ShowMainWindow() {
    if (mainShown_)
        return;
    mainShown_ = true;
    if (hooks_.showMainWindow)
        hooks_.showMainWindow();
}

void frmSplash::Tick() {
    ++splashTicks_;
    if (splashTicks_ == kShowMainAtTick) {
        ShowMainWindow();
    } else if (splashTicks_ == kCloseAtTick) {
        timer_.SetEnabled(false);
        splashTicks_ = 0;
        Finish();
    }
}

void frmSplash::PictureClicked() {
    timer_.SetEnabled(false);
    // Closing before the main window was shown would leave no window at all.
    ShowMainWindow();
    Finish();
}

void frmSplash::LinkClicked() {
    if (hooks_.openDocument && !labURL->text().isEmpty())
        hooks_.openDocument(labURL->text().toStdString());
}

void frmSplash::Finish() {
    if (closed_)
        return;
    closed_ = true;
    timer_.Tick.Unlisten(tickListener_);
    close();
}

bool frmSplash::event(QEvent* e) {
    // A splash window need not be given the focus by every window manager:
    // being shown counts as its first activation.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        Activated();
    return QWidget::event(e);
}

void frmSplash::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        PictureClicked();
}

bool frmSplash::eventFilter(QObject* watched, QEvent* e) {
    if (watched == labURL) {
        if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter) {
            SetLinkHover(true);
            return true;  // the band beneath would turn it black again
        }
        if (e->type() == QEvent::MouseButtonPress) {
            LinkClicked();
            return true;
        }
    } else if (watched == Frame1) {
        if (e->type() == QEvent::MouseMove)
            SetLinkHover(false);
        else if (e->type() == QEvent::MouseButtonPress)
            return true;  // the band is not the picture
    }
    return QWidget::eventFilter(watched, e);
}

void frmSplash::paintEvent(QPaintEvent*) {
    // The picture: a dusk-blue field with eight channel bars rising like
    // thermometer columns, and the product name.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn at the table's size and stretched with the window.
    p.scale(factors_.x, factors_.y);
    const QSize size = mainfit::Sized(kWidthTwips, kHeightTwips, {});
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(12, 40, 96));
    sky.setColorAt(1, QColor(36, 120, 168));
    p.fillRect(QRect(QPoint(0, 0), size), sky);

    const int baseY = Place(kBandTwips, {}).top() - 60;
    const int barWidth = 46;
    const int gap = 28;
    const int left = (size.width() - (8 * barWidth + 7 * gap)) / 2;
    const int heights[] = {260, 330, 210, 390, 300, 240, 360, 280};
    for (int i = 0; i < 8; ++i) {
        const int x = left + i * (barWidth + gap);
        QPainterPath tube;
        tube.addRoundedRect(x, baseY - 420, barWidth, 420, barWidth / 2.0, barWidth / 2.0);
        p.fillPath(tube, QColor(255, 255, 255, 40));
        QLinearGradient heat(0, baseY, 0, baseY - 420);
        heat.setColorAt(0, QColor(255, 196, 64));
        heat.setColorAt(1, QColor(232, 64, 48));
        QPainterPath column;
        column.addRoundedRect(x + 8, baseY - heights[i], barWidth - 16, heights[i] - 8, 12, 12);
        p.fillPath(column, heat);
        p.setPen(QColor(255, 255, 255, 200));
        p.setFont(SongFont(10));
        p.drawText(QRect(x, baseY + 4, barWidth, 24), Qt::AlignCenter, Tr::tr("CH%1").arg(i + 1));
    }
    p.setPen(Qt::white);
    QFont title = SongFont(40);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 40, size.width(), 80), Qt::AlignCenter, "TRM4820");
    p.setFont(SongFont(18));
    p.drawText(QRect(0, 120, size.width(), 40), Qt::AlignCenter, Tr::tr("八通道温度变送模块 调试软件"));
}
