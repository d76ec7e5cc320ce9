// The translation context of the window parts several windows share.
#pragma once

#include <QCoreApplication>

namespace parts {

struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Parts)
};

}  // namespace parts
