// What the commissioning window's parts share: its translation context, its
// colours, and what it calls settings and their values.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <string>

#include "commission/settings.h"

namespace commissionwindow {

struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Commission)
};

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

inline const QColor kDifferBack(255, 224, 178);
inline const QColor kTakenColour(30, 120, 50);
inline const QColor kFailedColour(190, 30, 30);

// What the window calls a setting; the profile's key goes in the tip.
QString Caption(const commission::Setting& s);

}  // namespace commissionwindow
