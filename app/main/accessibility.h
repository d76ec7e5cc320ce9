// What assistive technology learns of the main window: every value box
// carries a name made from its frame's caption and its row.
#pragma once

class frmMain;

namespace accessibility {

// The window roles, and a name for every value box of the main window (and
// for the text field of each editable list): "偏移值设置 CH1", "站地址设置".
void ExposeMainWindow(frmMain& window);

}  // namespace accessibility
