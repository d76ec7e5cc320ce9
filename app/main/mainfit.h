// A window laid out by a table of places in twips that grows to fit its
// texts: the whole table is stretched by one horizontal and one vertical
// factor, so that what stood apart stays apart and every control stays
// inside its frame, at whatever font and in whatever language.
#pragma once

#include <QRect>

#include <functional>
#include <vector>

class QWidget;

namespace mainfit {

struct Factors {
    double x = 1;
    double y = 1;
    bool operator==(const Factors& o) const { return x == o.x && y == o.y; }
};

// A text's claim: the room the table gives it (twips) and the pixels it needs.
struct Demand {
    int roomTwips = 0;
    int needPx = 0;
};

// The smallest factors, no smaller than the font's growth, that give every
// demand its pixels. Under a font that did not grow, with every text
// fitting the table as it stands, both are exactly 1.
Factors FactorsFor(double fontGrowth, const std::vector<Demand>& demands);

// A place of the table in pixels. At factors of 1 it is the table's own
// (each figure a whole number of pixels, 15 twips to one); stretched, both
// edges are stretched and rounded down alike, so places that did not
// overlap in the table do not overlap, and a child that lay inside its frame
// stays inside.
QRect Placed(int left, int top, int width, int height, Factors f);
QSize Sized(int width, int height, Factors f);

// Lays the main window out by its table: fonts grown with the application's,
// every control placed and the window sized by the factors its texts need.
// `control` gives the widget of a table name. Can be called again whenever
// the texts or the application font changed; it starts from the table each
// time.
void FitToText(QWidget& window, const std::function<QWidget*(const char*)>& control);

// Fits again, a moment later, whenever the window's language or the
// application's font changes.
void RefitOnChange(QWidget& window, std::function<void()> refit);

}  // namespace mainfit
