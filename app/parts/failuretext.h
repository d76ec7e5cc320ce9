// Why a request to the module came to nothing, or cannot go out, as the
// windows say it.
#pragma once

#include <QString>

#include <cstdint>

#include "app/parts/partstr.h"
#include "engine/request.h"

namespace failuretext {

using parts::Tr;

// exceptionCode: the module's, with engine::Failure::Exception, told as
// "异常 04: 模块拒绝".
QString Of(engine::Failure why, uint8_t exceptionCode = 0);
inline QString Of(const engine::Reply& reply) { return Of(reply.failure, reply.exceptionCode); }

// What the module's exception code means.
QString ExceptionMeaning(uint8_t code);
// The module took a write: its echo was the write's.
inline QString Written() { return Tr::tr("已写入"); }

// A scan has the port: requests of the other windows wait.
inline QString ScanHasPort() { return Tr::tr("自动查找占用串口"); }
// text: what the main window's address box holds.
inline QString BadStation(const QString& text) { return Tr::tr("主窗口地址框的站地址\"%1\"不是有效的数").arg(text); }

}  // namespace failuretext
