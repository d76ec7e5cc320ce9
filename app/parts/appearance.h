// Light or dark: the user's choice in the settings store ("Config/Appearance":
// "light", "dark", anything else or nothing follows the system), applied to
// the whole program before its first window and again at once when chosen.
#pragma once

#include <string>

class QMenu;
class QPalette;
class SettingsStore;

namespace appearance {

enum class Mode { System, Light, Dark };

// The mode a stored value stands for.
Mode ModeOf(const std::string& value);
// The value that stores a mode.
std::string ValueOf(Mode mode);

Mode Saved(SettingsStore& settings);
void Save(SettingsStore& settings, Mode mode);

// Light and dark are Qt's Fusion style with its own palette or with
// DarkPalette(); the system's is the style and palette the program started
// with.
void Apply(Mode mode);
QPalette DarkPalette();

// A submenu "外观" of the three choices, the saved one checked; a choice is
// saved and applied at once. settings must outlive the menu.
void AddMenu(QMenu& menu, SettingsStore& settings);

}  // namespace appearance
