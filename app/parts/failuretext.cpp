/*
 * Puts a failed request into a short translated phrase. Of picks it by the reason and, when the
 * module answered with an exception, adds the code and what ExceptionMeaning says of it. Both are
 * plain lookups without state.
 */
#include "app/parts/failuretext.h"

namespace failuretext {

// The module refuses a write it will not take with 04; the other codes are
// Modbus's own.
QString ExceptionMeaning(uint8_t code) {
    switch (code) {
    case 0x01:
        return Tr::tr("非法功能");
    case 0x02:
        return Tr::tr("非法寄存器地址");
    case 0x03:
        return Tr::tr("非法数据值");
    case 0x04:
        return Tr::tr("模块拒绝");
    case 0x05:
        return Tr::tr("已受理, 处理中");
    case 0x06:
        return Tr::tr("模块忙");
    case 0x0A:
        return Tr::tr("网关无通路");
    case 0x0B:
        return Tr::tr("网关后的设备无应答");
    default:
        return Tr::tr("未知异常");
    }
}

// exceptionCode is read for Failure::Exception alone; None gives an empty string.
QString Of(engine::Failure why, uint8_t exceptionCode) {
    using engine::Failure;
    switch (why) {
    case Failure::None:
        return {};
    case Failure::NoAnswer:
        return Tr::tr("无应答");
    case Failure::BadCrc:
        return Tr::tr("CRC错误");
    case Failure::Exception:
        // The code is shown as two hex digits: 4 becomes "04" and 11 becomes "0B". Both places are
        // filled in one arg call, so a percent sign in the meaning could not be taken for a
        // placeholder.
        return Tr::tr("异常 %1: %2")
            .arg(QString::number(exceptionCode, 16).rightJustified(2, QLatin1Char('0')).toUpper(),
                 ExceptionMeaning(exceptionCode));
    case Failure::UnexpectedStation:
        return Tr::tr("其他站的应答");
    case Failure::UnexpectedFunction:
    case Failure::UnexpectedLength:
        return Tr::tr("应答与请求不符");
    case Failure::WrongEcho:
        return Tr::tr("回显与写入不符");
    case Failure::PortLost:
        return Tr::tr("串口已断开");
    case Failure::PortClosed:
        return Tr::tr("串口未打开");
    case Failure::Cancelled:
        return Tr::tr("请求已取消");
    }
    return Tr::tr("失败");
}

}  // namespace failuretext
