// What a control needs to show its whole text in its own font, and how the
// tool's fonts follow the application's.
#pragma once

class QWidget;

namespace textfit {

// The tool's windows keep their own font sizes up to this application font
// and grow in proportion above it. Desktops default to 9 or 10 pt (Windows,
// KDE, Qt's own default), where the windows must look as designed; a larger
// application font is a user who asked for larger text.
constexpr double kReferencePt = 10;

// The factor (1 or more) the tool's font sizes are multiplied by under an
// application font of that size.
double FontGrowth(double applicationPt);
// The same for the running application's font.
double FontGrowth();

// The width in pixels a control needs to show its text whole by its font's
// metrics, its style's margins included: the caption of a button or check
// box, the longest line of a plain label, the title of a frame (up to the
// title's right end), the widest entry of a list with its arrow (of an
// editable list: its text with the arrow, its entries in the list it drops
// down), the text of a line edit. 0 when it shows no text of its own.
int NeededWidth(const QWidget& control);

}  // namespace textfit
