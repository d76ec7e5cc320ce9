// The translation context of start-up's windows.
#pragma once

#include <QCoreApplication>

namespace shellwindow {

struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Shell)
};

}  // namespace shellwindow
