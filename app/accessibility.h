// What assistive technology learns of the windows: the tool's top-level
// windows report themselves as windows, and every value box of the main
// window carries a name made from its frame's caption and its row.
#pragma once

class frmMain;

namespace accessibility {

// The main window and the splash are plain widgets with window flags, which
// assistive technology would otherwise be told are fillers. Once per
// program; later calls do nothing.
void InstallWindowRoles();

// The window roles, and a name for every value box of the main window (and
// for the text field of each editable list): "偏移值设置 CH1", "站地址设置".
void ExposeMainWindow(frmMain& window);

}  // namespace accessibility
