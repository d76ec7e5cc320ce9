// The tool's top-level windows report themselves to assistive technology as
// windows.
#pragma once

namespace windowroles {

// The main window, the splash and the tool windows are plain widgets with
// window flags, which assistive technology would otherwise be told are
// fillers. Once per program; later calls do nothing.
void Install();

}  // namespace windowroles
