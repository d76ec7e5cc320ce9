// The translation context of the window parts several windows share.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace parts {

struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Parts)
};

// A figure, value or result not there (yet).
inline QString NoValue() { return QStringLiteral("—"); }

// The choice of a setting that leaves it to the desktop.
inline QString FollowSystem() { return Tr::tr("跟随系统"); }

}  // namespace parts
