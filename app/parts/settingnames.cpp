/*
 * Picks a setting's translated caption by its kind alone, and fills in the channel number where
 * the caption has a place for one.
 */
#include "app/parts/settingnames.h"

#include "app/parts/partstr.h"

namespace parts {

QString SettingName(const model::Setting& s) {
    using model::Kind;
    switch (s.kind) {
    case Kind::SensorType:
        return Tr::tr("传感器类型");
    case Kind::Enable:
        // The channel goes in as stored, with nothing added: 3 reads "CH3".
        return Tr::tr("通道使能 CH%1").arg(s.channel);
    case Kind::Offset:
        return Tr::tr("偏移值 CH%1").arg(s.channel);
    case Kind::Backlight:
        return Tr::tr("背光");
    case Kind::Parity:
        return Tr::tr("校验");
    case Kind::StopBits:
        return Tr::tr("停止位");
    case Kind::BaudRate:
        return Tr::tr("波特率");
    case Kind::Station:
        return Tr::tr("站地址");
    // A kind with no case above, even one added later, shows its untranslated key.
    default:
        return QString::fromStdString(s.key);
    }
}

}  // namespace parts
