/*
 * Sorts errno values into the serial library's few results, so callers can act on a cause without
 * knowing which system call failed.
 */
#include "serial/oserrors.h"

#include <cerrno>

#include "serial/pcomm.h"

namespace pcomm {

int FromErrno(int err) {
    switch (err) {
    case EBUSY:
    // A non-blocking flock reports this when the lock is held through another open of the device.
    case EWOULDBLOCK:
        return kBusy;
    case ENOENT:
    case ENOTDIR:
        return kBadPort;
    case ENOTTY:
        return kNotTerminal;
    case EIO:
    case ENXIO:
    case ENODEV:
        return kDeviceGone;
    case EINVAL:
        return kBadParameter;
    case EACCES:
    case EPERM:
        return kNoPermission;
    // Why a connection to a serial server could not be made.
    case ECONNREFUSED:
        return kRefused;
    case ETIMEDOUT:
        return kTimedOut;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT:
        return kUnknownHost;
    default:
        return kSystemError;
    }
}

}  // namespace pcomm
