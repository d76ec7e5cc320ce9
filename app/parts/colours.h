// The one place the windows' own colours come from. Each role is worked out
// from a palette, so that it reads on that palette's backgrounds whether the
// desktop is light or dark: a colour tuned for white is kept where it reads,
// and otherwise lightened or darkened, in its own hue, until it does.
#pragma once

#include <QColor>
#include <QPalette>

#include <array>

namespace colours {

// Contrast ratios after WCAG 2: text wants 4.5:1, lines and frames 3:1.
constexpr double kTextContrast = 4.5;
constexpr double kLineContrast = 3.0;

// The trend's channels: CH1 to CH8 and the module's own temperature.
constexpr int kChannels = 9;

// Whether the palette's window background is dark.
bool IsDark(const QPalette& palette);
// The contrast ratio of two colours, 1 to 21.
double Contrast(const QColor& a, const QColor& b);
// a, moved share (0 to 1) of the way to b.
QColor Mix(const QColor& a, const QColor& b, double share);
// colour as it is when it has ratio against background; otherwise lighter
// on a dark background or darker on a light one, as little as it takes.
QColor Readable(const QColor& colour, const QColor& background, double ratio = kTextContrast);

// Selected text's background, made to carry the palette's selected text.
QColor Selection(const QPalette& palette, QPalette::ColorGroup group);
// The title and the captions that stand out: pure blue on a light window.
QColor Accent(const QPalette& palette);
// Red text of an alarm, a failure or a refused value, on the window or a list.
QColor Alarm(const QPalette& palette);
// Green text of a write that was taken or an alarm that ended.
QColor Good(const QPalette& palette);
// A state that is not good, shown as a red field with its own text colour.
QColor AlarmBack(const QPalette& palette);
QColor AlarmBackText(const QPalette& palette);
// A table row whose module and file differ; its text is the palette's.
QColor DifferBack(const QPalette& palette);
// The frame round a control whose last request failed.
QColor FailedFrame(const QPalette& palette);
// A channel's line on the plot, and its name in text on the window.
QColor ChannelLine(const QPalette& palette, int channel);
QColor ChannelText(const QPalette& palette, int channel);

// What the trend chart is painted with.
struct Chart {
    QColor back;        // around the plot and behind it
    QColor plot;        // the plot area
    QColor text;        // axis labels and titles, legend
    QColor grid;        // grid lines
    QColor axis;        // axis lines
    QColor cursor;      // the cursor's line
    QColor hiddenText;  // a hidden channel's legend entry
    QColor hiddenMark;
    std::array<QColor, kChannels> lines;
};
Chart ChartOf(const QPalette& palette);

}  // namespace colours
