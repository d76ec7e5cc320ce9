// The main window's controls as data: name, kind, frame, caption, place and
// size in twips (15 to a pixel at 96 dpi), font size and tool tip.
#pragma once

#include <vector>

namespace mainlayout {

enum class Kind { Label, Frame, Button, ValueBox, List, EditableList, Monitor };

struct Control {
    const char* name;
    Kind kind;
    const char* parent;   // frame name, or nullptr for the window
    const char* caption;  // button, label or frame caption; initial text of a box or editable list
    int left, top, width, height;
    double fontPt;
    const char* toolTip;
};

constexpr int kTwipsPerPixel = 15;
constexpr int kWindowWidthTwips = 9855;
constexpr int kWindowHeightTwips = 10770;
constexpr double kWindowFontPt = 14.25;
constexpr double kFrameFontPt = 10.5;
constexpr double kSmallFontPt = 9;

const std::vector<Control>& Controls();
// The control of that name; nullptr when the table has none.
const Control* Find(const char* name);

}  // namespace mainlayout
