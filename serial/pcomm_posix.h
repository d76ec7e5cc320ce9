// The serial library over POSIX terminals (termios). Port numbers map to
// devices through portmap. A port is held exclusively while open (an
// advisory lock and TIOCEXCL), so a port held by another program cannot be
// opened. On a pseudo-terminal, which has no modem lines, DTR and RTS count
// as set.
//
// A port whose device is "tcp://HOST:PORT" is a serial server on the
// network (tcpline): opening connects to it, and the line settings, flow
// control and modem lines are the server's own, so setting them succeeds
// without touching anything; the rate asked is kept for sio_getbaud, and
// direction control is the server's too.
#pragma once

#include <map>

#include "serial/pcomm.h"
#include "serial/portmap.h"
#include "serial/tcpline.h"

class PosixPComm : public PComm {
public:
    explicit PosixPComm(portmap::OverrideLookup overrides = {}, int connectTimeoutMs = tcpline::kConnectTimeoutMs);
    ~PosixPComm() override;

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_SetWriteTimeouts(int port, uint32_t totalTimeoutMs) override;
    int sio_GetWriteTimeouts(int port, uint32_t& totalTimeoutMs) override;
    int sio_read(int port, uint8_t* buffer, int length) override;
    int sio_write(int port, const uint8_t* buffer, int length) override;
    bool IsNetworkPort(int port) override;
    int Descriptor(int port) override;
    // Through the driver's RS-485 mode (TIOCSRS485). RTS is never toggled
    // by hand around a write: the time from the last stop bit to a
    // program's next instruction is not bounded, and a transceiver still
    // sending then would talk over a module that answers quickly.
    int SetDirectionControl(int port, const direction::Control& control) override;

private:
    struct OpenPort {
        int fd = -1;
        bool pseudoTerminal = false;
        bool network = false;  // a serial server's connection, not a terminal
        long networkBaud = 0;  // the rate last asked of a network port
        uint32_t writeTimeoutMs = 100;
    };
    OpenPort* Find(int port);
    int SetModemLine(int port, int line, int mode);

    int OpenNetwork(int port, const std::string& device);

    portmap::OverrideLookup overrides_;
    int connectTimeoutMs_;
    std::map<int, OpenPort> ports_;
};
