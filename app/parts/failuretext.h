// Why a request to the module came to nothing, as the windows say it.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstdint>

#include "engine/request.h"

namespace failuretext {

struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Failure)
};

// exceptionCode: the module's, with engine::Failure::Exception.
QString Of(engine::Failure why, uint8_t exceptionCode = 0);
inline QString Of(const engine::Reply& reply) { return Of(reply.failure, reply.exceptionCode); }

}  // namespace failuretext
