#include "app/parts/failuretext.h"

namespace failuretext {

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
        return Tr::tr("异常应答(代码 %1)").arg(exceptionCode);
    case Failure::UnexpectedStation:
        return Tr::tr("其他站的应答");
    case Failure::UnexpectedFunction:
    case Failure::UnexpectedLength:
        return Tr::tr("应答与请求不符");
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
