// What the commissioning window's parts share: its translation context, its
// colours, and what it calls settings and their values.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <string>

#include "app/parts/colours.h"
#include "app/parts/partstr.h"
#include "commission/apply.h"
#include "commission/settings.h"

namespace commissionwindow {

struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Commission)
};

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// What a result says, and so its colour.
enum class Tone { Plain, Taken, Failed };

// A tone's text on a background, in the palette's colours.
inline QColor ToneColour(Tone tone, const QPalette& palette, const QColor& background) {
    const QColor colour = tone == Tone::Taken    ? colours::Good(palette)
                          : tone == Tone::Failed ? colours::Alarm(palette)
                                                 : palette.color(QPalette::Text);
    return colours::Readable(colour, background);
}

// A setting's value for people; modelRow names sensor types, -1 when no
// model is known.
QString ValueText(const commission::Setting& s, uint16_t value, int modelRow);

// "9600 8N1, 站 1": the line as technicians write it, and the station.
QString LineText(const commission::LineSettings& line);

// Why a write was not taken, or may not have been; modelRow names a sensor
// type read back.
QString RowProblem(const commission::Row& r, int modelRow);

inline QString NoModuleText() { return Tr::tr("模块: 未读取"); }
inline QString NoProfileText() { return Tr::tr("配置: 未打开"); }
using parts::NoValue;

}  // namespace commissionwindow
