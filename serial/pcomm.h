// The serial library the port object drives: eleven functions over numbered
// ports. Every function returns 0 for success unless said otherwise; the
// rest of the program sees only these results, never an errno.
#pragma once

#include <cstdint>

#include "serial/direction.h"

namespace pcomm {
// Results other than 0.
constexpr int kBadPort = -1;       // number has no device: nothing is there
constexpr int kNotOpen = -2;       // port is not open
constexpr int kBusy = -3;          // held by another program
constexpr int kDeviceGone = -4;    // the device hung up (unplugged adapter)
constexpr int kBadParameter = -5;  // a code the line cannot take
constexpr int kSystemError = -6;   // any other refusal of the operating system
constexpr int kNoPermission = -7;  // the user may not open the device
constexpr int kNotTerminal = -8;   // something is there, but not a serial terminal
constexpr int kRefused = -9;       // a network port: nothing listens at that address
constexpr int kTimedOut = -10;     // a network port: no answer to the connection in time
constexpr int kUnknownHost = -11;  // a network port: no such host, or no way to reach it
constexpr int kNotOffered = -12;   // the device does not do what was asked of it
}  // namespace pcomm

class PComm {
public:
    virtual ~PComm() = default;
    virtual int sio_open(int port) = 0;
    virtual int sio_close(int port) = 0;
    // baud: a code of the line table; mode: parity | data bits | stop bits codes.
    virtual int sio_ioctl(int port, int baud, int mode) = 0;
    virtual int sio_flowctrl(int port, int mode) = 0;
    virtual int sio_DTR(int port, int mode) = 0;
    virtual int sio_RTS(int port, int mode) = 0;
    // The rate of the open port in baud; below 1 is an error.
    virtual long sio_getbaud(int port) = 0;
    virtual int sio_SetWriteTimeouts(int port, uint32_t totalTimeoutMs) = 0;
    virtual int sio_GetWriteTimeouts(int port, uint32_t& totalTimeoutMs) = 0;
    // Never blocks: the count of bytes copied, 0 when none wait, negative
    // when the port is not open or the device has gone.
    virtual int sio_read(int port, uint8_t* buffer, int length) = 0;
    virtual int sio_write(int port, const uint8_t* buffer, int length) = 0;
    // A port that is a network address: only connecting to it tells whether
    // it is there, so nothing probes it unasked.
    virtual bool IsNetworkPort(int /*port*/) { return false; }
    // The descriptor of an open port, which is readable when sio_read has
    // something to give (or the device hung up); -1 when there is none to
    // wait on and reading is all there is.
    virtual int Descriptor(int /*port*/) { return -1; }
    // Who switches an RS-485 transceiver's direction on the open port;
    // kNotOffered where the device cannot do it.
    virtual int SetDirectionControl(int /*port*/, const direction::Control& /*control*/) { return pcomm::kNotOffered; }
};
