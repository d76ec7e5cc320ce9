#include "app/main/mainfit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/main/mainlayout.h"
#include "app/parts/listrows.h"
#include "app/parts/textfit.h"
#include "module/catalogue.h"

namespace mainfit {

namespace {

constexpr int kTwips = mainlayout::kTwipsPerPixel;

int Edge(int twips, double factor) { return static_cast<int>(std::floor(twips * factor / kTwips + 1e-9)); }

// The port list shows the system's port names, filled when the window
// loads; they are the same in every language, and its width was drawn for them.
bool ShowsSystemNames(const mainlayout::Control& c) { return std::string_view(c.name) == "ComboPort"; }

// The sensor list is filled only when a model is chosen, with the names in
// the window's language. Its width was drawn for the catalogue's own names
// (a few of which it shows a little cut in this font, as designed); a
// translated name gets as much more room as it is wider than its own.
double SensorNamesStretch(const QFontMetrics& fm) {
    double stretch = 1;
    for (const auto& model : catalogue::Models()) {
        for (const auto& type : model.types) {
            const int own = fm.horizontalAdvance(QString::fromStdString(type.name));
            if (own > 0)
                stretch =
                    std::max(stretch, static_cast<double>(fm.horizontalAdvance(listrows::Shown(type.name))) / own);
        }
    }
    return stretch;
}

// The room a frame's title has: up to the first button on its top edge.
int TitleRoom(const mainlayout::Control& frame) {
    int room = frame.width;
    for (const auto& c : mainlayout::Controls()) {
        if (c.parent && std::string_view(c.parent) == frame.name && c.top == 0)
            room = std::min(room, c.left);
    }
    return room;
}

class Refitter : public QObject {
public:
    Refitter(QWidget& window, std::function<void()> refit) : QObject(&window), refit_(std::move(refit)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        const bool changed =
            watched == parent() && (e->type() == QEvent::LanguageChange || e->type() == QEvent::ApplicationFontChange);
        // Later, once the window has put its new texts in place.
        if (changed && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                refit_();
            });
        }
        return false;
    }

private:
    std::function<void()> refit_;
    bool pending_ = false;
};

}  // namespace

Factors FactorsFor(double fontGrowth, const std::vector<Demand>& demands) {
    const double grown = std::max(1.0, fontGrowth);
    bool fitsAsItStands = grown == 1.0;
    double x = grown;
    for (const auto& d : demands) {
        if (d.needPx <= 0 || d.roomTwips <= 0)
            continue;
        if (d.needPx > d.roomTwips / kTwips)
            fitsAsItStands = false;
        // Stretched, a width loses up to a pixel to rounding both edges down.
        x = std::max(x, static_cast<double>(d.needPx + 1) * kTwips / d.roomTwips);
    }
    if (fitsAsItStands)
        return Factors{};
    return Factors{x, grown};
}

QRect Placed(int left, int top, int width, int height, Factors f) {
    if (f == Factors{})
        return QRect(left / kTwips, top / kTwips, width / kTwips, height / kTwips);
    const int l = Edge(left, f.x), t = Edge(top, f.y);
    return QRect(l, t, Edge(left + width, f.x) - l, Edge(top + height, f.y) - t);
}

QSize Sized(int width, int height, Factors f) {
    if (f == Factors{})
        return QSize(width / kTwips, height / kTwips);
    return QSize(Edge(width, f.x), Edge(height, f.y));
}

void FitToText(QWidget& window, const std::function<QWidget*(const char*)>& control) {
    const double growth = textfit::FontGrowth();
    QFont windowFont = window.font();
    windowFont.setPointSizeF(mainlayout::kWindowFontPt * growth);
    window.setFont(windowFont);

    // Fonts first: what a text needs is measured in the font it is shown in.
    std::vector<Demand> demands;
    for (const auto& c : mainlayout::Controls()) {
        QWidget* w = control(c.name);
        QFont font = w->font();
        font.setPointSizeF(c.fontPt * growth);
        w->setFont(font);
        // The measure of a list's arrow or a frame's title indent depends on
        // the control's size: measure at the table's place.
        w->setGeometry(Placed(c.left, c.top, c.width, c.height, Factors{}));
        const int room = c.kind == mainlayout::Kind::Frame ? TitleRoom(c) : c.width;
        if (!ShowsSystemNames(c))
            demands.push_back({room, textfit::NeededWidth(*w)});
        if (std::string_view(c.name) == "Array_type_CH1") {
            const double stretch = SensorNamesStretch(w->fontMetrics());
            if (stretch > 1)
                demands.push_back({room, static_cast<int>(std::ceil(room * growth * stretch / kTwips))});
        }
    }

    const Factors f = FactorsFor(growth, demands);
    for (const auto& c : mainlayout::Controls())
        control(c.name)->setGeometry(Placed(c.left, c.top, c.width, c.height, f));
    window.setFixedSize(Sized(mainlayout::kWindowWidthTwips, mainlayout::kWindowHeightTwips, f));
}

void RefitOnChange(QWidget& window, std::function<void()> refit) { new Refitter(window, std::move(refit)); }

}  // namespace mainfit
