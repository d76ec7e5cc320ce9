// What the windows call the module's settings: the captions of the main
// window's frames, which the commissioning window's table and record and the
// main window's questions use alike.
#pragma once

#include <QString>

#include "module/model.h"

namespace parts {

// "偏移值 CH3", "波特率"; a reading by its key.
QString SettingName(const model::Setting& s);

}  // namespace parts
