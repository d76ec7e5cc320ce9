// What the trend window says and offers: its translation context, the spans
// its chart can show, and values, times and zones as the window writes them.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstdint>

#include "app/trend/trendchart.h"
#include "watch/alarms.h"

namespace trend {

struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Trend)
};

struct SpanChoice {
    const char* caption;
    int64_t ms;
};
inline constexpr SpanChoice kSpans[] = {
    {"1分钟", kMinuteMs}, {"10分钟", 10 * kMinuteMs}, {"1小时", kHourMs}, {"6小时", 6 * kHourMs},
    {"1天", kDayMs},      {"7天", 7 * kDayMs},
};
inline constexpr int kDefaultSpan = 1;  // 10 minutes

// Tenths of a degree: "." in every locale.
QString Tenths(int16_t tenths);
// A channel's last value: the value, the sensor error, or no answer.
QString LastText(int16_t tenths);
QString LocalTime(int64_t ms, const char* format);
QString ZoneText(watch::Zone zone);

}  // namespace trend
