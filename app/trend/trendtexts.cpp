#include "app/trend/trendtexts.h"

#include <QDateTime>

#include "module/numbers.h"

namespace trend {

QString Tenths(int16_t tenths) { return QString::fromStdString(numbers::TenthsText(tenths)); }

QString LastText(int16_t tenths) {
    if (tenths == watch::kSensorError)
        return Tr::tr("错误");
    if (tenths == watch::kMissed)
        return NoValue();
    return Tenths(tenths);
}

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
