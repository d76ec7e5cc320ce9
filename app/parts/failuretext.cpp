/*
 * Words a failed request for the windows. A Reply is taken apart into failure, exception code and
 * function; the failure picks the text, and an exception goes on to ExceptionMeaning, where the
 * function matters for code 04 alone.
 */
#include "app/parts/failuretext.h"

namespace failuretext {

// The codes are those engine::ExceptionName names. The module answers a
// write it will not take with 04, which Modbus calls a server device
// failure: on a write that is what it means here.
QString ExceptionMeaning(uint8_t code, uint8_t function) {
    switch (code) {
    case 0x01:
        return Tr::tr("非法功能");
    case 0x02:
        return Tr::tr("非法数据地址");
    case 0x03:
        return Tr::tr("非法数据值");
    case 0x04:
        return engine::IsWriteFunction(function) ? Tr::tr("模块拒绝写入") : Tr::tr("从站设备故障");
    case 0x05:
        return Tr::tr("已确认, 处理中");
    case 0x06:
        return Tr::tr("从站设备忙");
    case 0x08:
        return Tr::tr("存储奇偶校验错误");
    case 0x0A:
        return Tr::tr("网关路径不可用");
    case 0x0B:
        return Tr::tr("网关目标设备无应答");
    // Codes without a case, such as 0x07 and 0x09, end here; the caller's text still shows the
    // number.
    default:
        return Tr::tr("未知异常");
    }
}

QString Of(const engine::Reply& reply) { return Of(reply.failure, reply.exceptionCode, engine::FunctionOf(reply)); }

QString Of(engine::Failure why, uint8_t exceptionCode, uint8_t function) {
    using engine::Failure;
    switch (why) {
    case Failure::None:
        // No failure gives an empty string, which a caller can test for.
        return {};
    case Failure::NoAnswer:
        return Tr::tr("无应答");
    case Failure::BadCrc:
        return Tr::tr("CRC错误");
    case Failure::Exception:
        // Two capital hex digits: 2 becomes "02" and 11 becomes "0B". The padding comes before
        // toUpper, which leaves zeros alone.
        return Tr::tr("异常 %1: %2")
            .arg(QString::number(exceptionCode, 16).rightJustified(2, QLatin1Char('0')).toUpper(),
                 ExceptionMeaning(exceptionCode, function));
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
    // Reached only by a value outside the cases above.
    return Tr::tr("失败");
}

}  // namespace failuretext
