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
// "异常 02: 非法数据地址"; function: the request's, which gives 04 its sense.
QString Of(engine::Failure why, uint8_t exceptionCode = 0, uint8_t function = engine::kReadHolding);
// The function is the one the exception answer carries.
QString Of(const engine::Reply& reply);

// Modbus's name of an exception code, for the codes engine::ExceptionName
// knows; 04 on a write is the module refusing it.
QString ExceptionMeaning(uint8_t code, uint8_t function = engine::kReadHolding);
// The module took a write: its echo was the write's.
inline QString Written() { return Tr::tr("已写入"); }

// A scan has the port: requests of the other windows wait.
inline QString ScanHasPort() { return Tr::tr("自动查找占用串口"); }
// text: what the main window's address box holds.
inline QString BadStation(const QString& text) { return Tr::tr("主窗口地址框的站地址\"%1\"不是有效的数").arg(text); }

}  // namespace failuretext
