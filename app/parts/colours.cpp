/*
 * Works out the windows' colours from a palette by measuring contrast. Colours become luminances,
 * two luminances become a ratio, and Readable shifts a colour's lightness until the ratio is met;
 * the roles supply a starting colour and the background it is judged on. Nothing is remembered
 * between calls, so a caller has to ask again after the palette changes.
 */
#include "app/parts/colours.h"

#include <algorithm>
#include <cmath>

namespace colours {

namespace {

// Tuned for a white background; Readable moves them where that is not enough.
const QColor kPureBlue(0, 0, 255);
const QColor kAlarmRed(190, 30, 30);
const QColor kGoodGreen(30, 120, 50);
const QColor kFrameRed(208, 0, 0);
const QColor kDifferOrange(255, 224, 178);
const QColor kDarkDifferOrange(255, 152, 0);

// Indexed by channel from 0. A list shorter than kChannels would still compile and leave invalid
// colours at its end.
const std::array<QColor, kChannels> kChannelBase = {
    QColor(31, 119, 180), QColor(255, 127, 14),  QColor(44, 160, 44),  QColor(214, 39, 40), QColor(148, 103, 189),
    QColor(140, 86, 75),  QColor(227, 119, 194), QColor(23, 190, 207), QColor(90, 90, 90),
};

// Undoes the sRGB curve for a channel from 0 to 1: a straight line near black, a power above it.
double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double Luminance(const QColor& c) {
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

// These three read the Active group, so the derived colours stay the same when a window loses the
// focus.
QColor Base(const QPalette& p) { return p.color(QPalette::Active, QPalette::Base); }
QColor Window(const QPalette& p) { return p.color(QPalette::Active, QPalette::Window); }
QColor Text(const QPalette& p) { return p.color(QPalette::Active, QPalette::Text); }

}  // namespace

bool IsDark(const QPalette& palette) { return Window(palette).lightness() < 128; }

// The order of the two colours does not matter. The 0.05 keeps the divisor above zero: white on
// black is 1.05 / 0.05 = 21, and equal colours give 1.
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each channel is mixed and rounded by itself: from 35 to 232 with share 0.15 is 64.55, so 65.
QColor Mix(const QColor& a, const QColor& b, double share) {
    auto mix = [share](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * share)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

QColor Readable(const QColor& colour, const QColor& background, double ratio) {
    if (Contrast(colour, background) >= ratio)
        return colour;
    // The background alone decides the direction. On a grey of 53, white has a contrast of about
    // 12 and black about 1.7, so the colour is lightened.
    const bool lighter = Contrast(Qt::white, background) >= Contrast(Qt::black, background);
    const QColor hsl = colour.toHsl();
    const float hue = hsl.hslHueF(), saturation = hsl.hslSaturationF();
    float lightness = hsl.lightnessF();
    QColor moved = colour;
    // Goes in steps of 0.01 with hue and saturation held. The clamp lands on exactly 0 or 1, which
    // ends the loop; a ratio that cannot be reached thus yields black or white, still short of it.
    while (Contrast(moved, background) < ratio && lightness > 0.0f && lightness < 1.0f) {
        lightness = std::clamp(lightness + (lighter ? 0.01f : -0.01f), 0.0f, 1.0f);
        moved = QColor::fromHslF(hue, saturation, lightness).toRgb();
    }
    return moved;
}

// Here the background is moved and the text stays, which works because Contrast is symmetric. The
// dark palette's highlight has about 5.5:1 under white and is kept.
QColor Selection(const QPalette& palette, QPalette::ColorGroup group) {
    return Readable(palette.color(group, QPalette::Highlight), palette.color(group, QPalette::HighlightedText));
}

QColor Accent(const QPalette& palette) { return IsDark(palette) ? Readable(kPureBlue, Window(palette)) : kPureBlue; }

// Fitted to the list's background first and then to the window's. When both are light or both
// dark, the second step moves the same way and keeps what the first gained.
QColor Alarm(const QPalette& palette) { return Readable(Readable(kAlarmRed, Base(palette)), Window(palette)); }

QColor Good(const QPalette& palette) { return Readable(Readable(kGoodGreen, Base(palette)), Window(palette)); }

QColor AlarmBack(const QPalette& palette) { return IsDark(palette) ? QColor(183, 28, 28) : QColor(211, 47, 47); }

QColor AlarmBackText(const QPalette&) { return Qt::white; }

QColor DifferBack(const QPalette& palette) {
    if (!IsDark(palette))
        return kDifferOrange;
    // A warm tint of the list's own background, faint enough for its text.
    for (double share = 0.3; share > 0.05; share -= 0.05) {
        // The strongest tint is tried first. On the dark palette a share of 0.3 already leaves the
        // text about 7:1; if no share passes, the faintest is used regardless.
        const QColor back = Mix(Base(palette), kDarkDifferOrange, share);
        if (Contrast(Text(palette), back) >= kTextContrast)
            return back;
    }
    return Mix(Base(palette), kDarkDifferOrange, 0.05);
}

QColor FailedFrame(const QPalette& palette) {
    return IsDark(palette) ? Readable(kFrameRed, Window(palette), kLineContrast) : kFrameRed;
}

// A channel outside the range is clamped, not refused: -1 draws as channel 0 and 12 as channel 8.
QColor ChannelLine(const QPalette& palette, int channel) {
    // A thin line on a dark plot looks fainter than the same contrast on a
    // white one: there the lines are held to what text needs.
    return Readable(kChannelBase[static_cast<size_t>(std::clamp(channel, 0, kChannels - 1))], Base(palette),
                    IsDark(palette) ? kTextContrast : kLineContrast);
}

// Judged on the window and not on the plot, so a channel's name and its line can differ in shade.
QColor ChannelText(const QPalette& palette, int channel) {
    return Readable(kChannelBase[static_cast<size_t>(std::clamp(channel, 0, kChannels - 1))], Window(palette));
}

// The greys are the text colour mixed into the background, so they suit light and dark alike:
// black text on white gives a grid of 217.
Chart ChartOf(const QPalette& palette) {
    const QColor base = Base(palette), text = Text(palette);
    Chart c;
    c.back = base;
    c.plot = base;
    c.text = text;
    c.grid = Mix(base, text, 0.15);
    c.axis = Mix(base, text, 0.45);
    c.cursor = Mix(base, text, 0.75);
    c.hiddenText = Mix(base, text, 0.45);
    c.hiddenMark = Mix(base, text, 0.25);
    for (int ch = 0; ch < kChannels; ++ch)
        c.lines[static_cast<size_t>(ch)] = ChannelLine(palette, ch);
    return c;
}

}  // namespace colours
