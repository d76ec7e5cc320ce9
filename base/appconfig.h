// Fixed texts of the program that are not captions of a control.
#pragma once

#include "base/translatable.h"

namespace appconfig {

// Organization and application name of the per-user settings store; on
// Linux the file is $XDG_CONFIG_HOME/trm4820/trm4820.conf.
inline constexpr char kSettingsName[] = "trm4820";

// The title of every message box but the "no port" warning; the windows
// show it translated.
inline constexpr char kAppTitle[] = TRM_TRANSLATE_NOOP("App", "TRM4820 调试软件");

// The maker's web address is the setting of this key in section "Config",
// empty unless whoever installs the tool gives one: the window caption and
// the splash show it only then.
inline constexpr char kWebAddressKey[] = "WebAddress";

// The licence the program is distributed under (its text is LICENSE), as
// SPDX names it.
inline constexpr char kLicence[] = "GPL-3.0-or-later";

inline constexpr char kVersion[] = "1.0.0";

}  // namespace appconfig
