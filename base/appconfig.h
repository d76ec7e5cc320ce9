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

// The maker's web address, shown in the window caption and by the splash.
inline constexpr char kMakerWebAddress[] = "www.example.com";

inline constexpr char kMakerName[] = "Example Instruments";

inline constexpr char kVersion[] = "1.0.0";

}  // namespace appconfig
