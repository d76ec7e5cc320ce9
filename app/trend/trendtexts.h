// What the trend window says and offers: its translation context, the spans
// its chart can show, and values, times and zones as the window writes them.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstdint>

#include "app/parts/partstr.h"
#include "app/trend/trendchart.h"
#include "watch/alarms.h"

namespace trend {

struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Trend)
};

struct SpanChoice {
    const char* caption;  // through Tr::tr
    int64_t ms;
};
inline constexpr SpanChoice kSpans[] = {
    {QT_TRANSLATE_NOOP("Trend", "1分钟"), kMinuteMs}, {QT_TRANSLATE_NOOP("Trend", "10分钟"), 10 * kMinuteMs},
    {QT_TRANSLATE_NOOP("Trend", "1小时"), kHourMs},   {QT_TRANSLATE_NOOP("Trend", "6小时"), 6 * kHourMs},
    {QT_TRANSLATE_NOOP("Trend", "1天"), kDayMs},      {QT_TRANSLATE_NOOP("Trend", "7天"), 7 * kDayMs},
};
inline constexpr int kDefaultSpan = 1;  // 10 minutes

// Tenths of a degree: "." in every locale.
QString Tenths(int16_t tenths);
// A channel's last value: the value, the sensor error, or no answer.
QString LastText(int16_t tenths);
QString LocalTime(int64_t ms, const char* format);
QString ZoneText(watch::Zone zone);

using parts::NoValue;
inline QString LowText() { return Tr::tr("下限"); }
inline QString HighText() { return Tr::tr("上限"); }
inline QString RecordCsvText() { return Tr::tr("记录CSV"); }
inline QString ExportPngText() { return Tr::tr("导出PNG"); }
inline QString CsvStoppedText() { return Tr::tr("CSV记录已停止"); }
inline QString CursorHintText() { return Tr::tr("光标: 鼠标移到图上读数"); }
// What the answer times are; resolutionMs: how finely the line is read,
// 0 before any answer was timed.
QString AnswerTimeTip(int resolutionMs);
// The module reports the channel's sensor as faulty (open or out of range).
inline QString SensorErrorText() { return Tr::tr("传感器错误"); }
// Events of the line, named by station, and of a channel's sensor.
inline QString StationText(int station) { return Tr::tr("站 %1").arg(station); }
inline QString StoppedAnsweringText() { return Tr::tr("停止应答"); }
inline QString AnswerFailedText(const QString& why) { return Tr::tr("应答失败: %1").arg(why); }
inline QString AnswersAgainText() { return Tr::tr("恢复应答"); }
inline QString PortBackText() { return Tr::tr("串口已恢复"); }
inline QString SensorBackText(const QString& reading) { return Tr::tr("传感器恢复 %1").arg(reading); }

}  // namespace trend
