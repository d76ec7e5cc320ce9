#include "app/trend/trendtexts.h"

#include <QDateTime>

#include "module/numbers.h"

namespace trend {

QString Tenths(int16_t tenths) { return QString::fromStdString(numbers::TenthsText(tenths)); }

// Both reserved values have to be caught before Tenths, which would write them out as
// temperatures.
QString LastText(int16_t tenths) {
    if (tenths == watch::kSensorError)
        return Tr::tr("错误");
    if (tenths == watch::kMissed)
        return NoValue();
    return Tenths(tenths);
}

// The figure counts from the request's end on the line to the answer's last
// byte; a port read only now and then makes it an upper bound.
QString AnswerTimeTip(int resolutionMs) {
    if (resolutionMs > 1)
        return Tr::tr(
                   "模块的应答时间: 从请求在线路上结束到应答的最后一个字节\n"
                   "串口每 %1 ms 读取一次: 这是上限, 实际最多短 %1 ms")
            .arg(resolutionMs);
    return Tr::tr("模块的应答时间: 从请求在线路上结束到应答的最后一个字节");
}

// The count is from the epoch in UTC, and the text is in the computer's local time zone.
QString LocalTime(int64_t ms, const char* format) { return QDateTime::fromMSecsSinceEpoch(ms).toString(format); }

QString ZoneText(watch::Zone zone) {
    switch (zone) {
    case watch::Zone::High:
        return Tr::tr("超上限");
    case watch::Zone::Low:
        return Tr::tr("超下限");
    case watch::Zone::Normal:
        break;
    }
    return Tr::tr("正常");
}

}  // namespace trend
