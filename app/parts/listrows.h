// The rows of the module's lists as the windows show them. The rows are the
// module library's (module/lists.h); they are looked up in one translation
// context, "Lists", wherever a window shows them.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <string>

namespace listrows {

inline QString Shown(const std::string& row) { return QCoreApplication::translate("Lists", row.c_str()); }

}  // namespace listrows
