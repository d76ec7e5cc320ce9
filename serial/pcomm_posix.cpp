/*
 * Keeps a map from port number to open descriptor and carries out the port operations on it. An
 * entry exists only while its port is open: sio_open or OpenNetwork adds it once their checks have
 * passed, and sio_close erases it. The line, modem, timeout, read and write calls look the entry
 * up first and answer kNotOpen when it is absent. Network ports then go to tcpline or succeed with
 * nothing to do, while terminals go through termios, ioctl and poll. Opening leaves the line
 * settings alone; sio_ioctl makes them and must come before sio_flowctrl, because it clears
 * CRTSCTS and IXON.
 */
#include "serial/pcomm_posix.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "serial/global.h"
#include "serial/oserrors.h"
#include "serial/speeds.h"

namespace {

// Unix98 pseudo-terminal slaves use majors 136 to 143.
bool IsPseudoTerminal(const struct stat& st) {
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

}  // namespace

PosixPComm::PosixPComm(portmap::OverrideLookup overrides, int connectTimeoutMs)
    : overrides_(std::move(overrides)), connectTimeoutMs_(connectTimeoutMs) {}

PosixPComm::~PosixPComm() {
    // sio_close erases the entry, so the loop takes the first one afresh each time instead of
    // holding an iterator that the erase would invalidate.
    while (!ports_.empty())
        sio_close(ports_.begin()->first);
}

// The pointer leads into the map and stays valid while other ports come and go, but not past the
// erase of its own port.
PosixPComm::OpenPort* PosixPComm::Find(int port) {
    auto it = ports_.find(port);
    return it == ports_.end() ? nullptr : &it->second;
}

int PosixPComm::sio_open(int port) {
    if (Find(port))
        return pcomm::kBusy;
    const std::string path = portmap::ResolveDevice(port, overrides_);
    if (path.empty())
        return pcomm::kBadPort;
    if (portmap::IsNetworkAddress(path))
        return OpenNetwork(port, path);
    // Only character devices are opened: a mistyped override must never open
    // (let alone truncate or block on) a file, folder or pipe.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return pcomm::FromErrno(errno);
    if (!S_ISCHR(st.st_mode))
        return pcomm::kNotTerminal;
    // O_NONBLOCK keeps the open from waiting for a carrier signal, O_NOCTTY keeps the terminal
    // from becoming the program's controlling one, and O_CLOEXEC keeps child programs from
    // inheriting the descriptor.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return pcomm::FromErrno(errno);
    if (!isatty(fd)) {
        close(fd);
        return pcomm::kNotTerminal;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close may overwrite errno, so the lock's error is saved first.
        const int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? pcomm::kBusy : pcomm::FromErrno(err);
    }
    // The lock only stops programs that also ask for it; TIOCEXCL makes the kernel refuse further
    // opens by ordinary users. Its result is not checked, so a device without it still opens.
    ioctl(fd, TIOCEXCL);
    OpenPort& p = ports_[port];
    p.fd = fd;
    p.pseudoTerminal = IsPseudoTerminal(st);
    return 0;
}

// A malformed address is refused before anything goes on the network.
int PosixPComm::OpenNetwork(int port, const std::string& device) {
    const std::optional<portmap::NetworkAddress> address = portmap::ParseNetworkAddress(device);
    if (!address)
        return pcomm::kBadPort;
    // A negative value here is already a library result, not an errno, and is passed up as it is.
    const int fd = tcpline::Connect(*address, connectTimeoutMs_);
    if (fd < 0)
        return fd;
    OpenPort& p = ports_[port];
    p.fd = fd;
    p.network = true;
    return 0;
}

bool PosixPComm::IsNetworkPort(int port) { return portmap::IsNetworkAddress(portmap::ResolveDevice(port, overrides_)); }

int PosixPComm::sio_close(int port) {
    OpenPort* p = Find(port);
    if (!p)
        return pcomm::kNotOpen;
    if (p->network) {
        tcpline::Close(p->fd);
        ports_.erase(port);
        return 0;
    }
    // The exclusive mark belongs to the terminal, not to this descriptor, so it is taken off while
    // the descriptor can still reach it.
    ioctl(p->fd, TIOCNXCL);
    flock(p->fd, LOCK_UN);
    close(p->fd);
    ports_.erase(port);
    return 0;
}

int PosixPComm::sio_ioctl(int port, int baud, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return pcomm::kNotOpen;
    // An unknown code becomes rate 0 on the way to SpeedOf. The check stands before the network
    // branch, so a network port refuses a rate without a speed just as a terminal does.
    const std::optional<speed_t> speed = speeds::SpeedOf(Global::CodeToBaud(baud));
    if (!speed)
        return pcomm::kBadParameter;
    if (p->network) {
        p->networkBaud = Global::CodeToBaud(baud);
        return 0;
    }
    struct termios tio;
    if (tcgetattr(p->fd, &tio) != 0)
        return pcomm::FromErrno(errno);
    // Raw mode turns off echo, line editing and character translation, so that binary frames pass
    // unchanged.
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    // CLOCAL ignores the modem status lines, so a device that does not raise carrier can still be
    // used; CREAD enables the receiver.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    if (mode & Global::kStopBits2)
        tio.c_cflag |= CSTOPB;
    // The even code, 24, contains the odd code's bit, 8, so the masked value is compared whole
    // instead of testing bits. Mode 31 is 24 + 4 + 3: even parity, two stop bits, eight data bits.
    const int parity = mode & Global::kParityMask;
    if (parity == Global::kParityOdd)
        tio.c_cflag |= PARENB | PARODD;
    else if (parity == Global::kParityEven)
        tio.c_cflag |= PARENB;
    // With both at zero a read returns at once with whatever has arrived.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, *speed);
    cfsetospeed(&tio, *speed);
    // A pseudo-terminal has no physical line, so its refusal of a setting does not fail the call.
    if (tcsetattr(p->fd, TCSANOW, &tio) != 0 && !p->pseudoTerminal)
        return pcomm::FromErrno(errno);
    return 0;
}

int PosixPComm::sio_flowctrl(int port, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return pcomm::kNotOpen;
    if (p->network)
        return 0;
    struct termios tio;
    if (tcgetattr(p->fd, &tio) != 0)
        return pcomm::FromErrno(errno);
    // Both kinds of flow control are cleared first, so mode 0 turns them off and a new mode
    // replaces the old one instead of adding to it.
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (mode & Global::kFlowHardware)
        tio.c_cflag |= CRTSCTS;
    if (mode & Global::kFlowSoftware)
        tio.c_iflag |= IXON | IXOFF;
    if (tcsetattr(p->fd, TCSANOW, &tio) != 0 && !p->pseudoTerminal)
        return pcomm::FromErrno(errno);
    return 0;
}

int PosixPComm::SetModemLine(int port, int line, int mode) {
    OpenPort* p = Find(port);
    if (!p)
        return pcomm::kNotOpen;
    if (p->pseudoTerminal || p->network)
        return 0;  // no modem lines to drive
    // These requests set or clear just the named line and leave the others as they are.
    if (ioctl(p->fd, mode ? TIOCMBIS : TIOCMBIC, &line) != 0)
        return pcomm::FromErrno(errno);
    return 0;
}

int PosixPComm::sio_DTR(int port, int mode) { return SetModemLine(port, TIOCM_DTR, mode); }

int PosixPComm::sio_RTS(int port, int mode) { return SetModemLine(port, TIOCM_RTS, mode); }

long PosixPComm::sio_getbaud(int port) {
    OpenPort* p = Find(port);
    if (!p)
        return pcomm::kNotOpen;
    if (p->network)
        return p->networkBaud > 0 ? p->networkBaud : pcomm::kBadParameter;
    struct termios tio;
    if (tcgetattr(p->fd, &tio) != 0)
        return pcomm::FromErrno(errno);
    // The rate is read back from the terminal, not remembered. A speed with no positive rate
    // becomes an error, in keeping with the rule that results below 1 are errors.
    const long baud = speeds::BaudOf(cfgetospeed(&tio));
    return baud > 0 ? baud : pcomm::kBadParameter;
}

int PosixPComm::sio_SetWriteTimeouts(int port, uint32_t totalTimeoutMs) {
    OpenPort* p = Find(port);
    if (!p)
        return pcomm::kNotOpen;
    p->writeTimeoutMs = totalTimeoutMs;
    return 0;
}

int PosixPComm::sio_GetWriteTimeouts(int port, uint32_t& totalTimeoutMs) {
    OpenPort* p = Find(port);
    if (!p)
        return pcomm::kNotOpen;
    totalTimeoutMs = p->writeTimeoutMs;
    return 0;
}

int PosixPComm::sio_read(int port, uint8_t* buffer, int length) {
    OpenPort* p = Find(port);
    if (!p)
        return pcomm::kNotOpen;
    if (p->network)
        return tcpline::Read(p->fd, buffer, length);
    if (length <= 0)
        return 0;
    // A zero timeout asks without waiting. The question is needed because, with VMIN and VTIME at
    // 0, read gives 0 both for an idle line and for a hang-up; only after POLLIN does 0 mean the
    // device has gone.
    struct pollfd pfd = {p->fd, POLLIN, 0};
    if (poll(&pfd, 1, 0) < 0)
        return errno == EINTR ? 0 : pcomm::FromErrno(errno);
    // Waiting bytes are tested before the hang-up flags, so what arrived before the device went is
    // still delivered.
    if (pfd.revents & POLLIN) {
        const ssize_t n = read(p->fd, buffer, static_cast<size_t>(length));
        if (n > 0)
            return static_cast<int>(n);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return 0;
        if (n < 0)
            return pcomm::FromErrno(errno);
        return pcomm::kDeviceGone;  // readable yet end of file: hung up
    }
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))
        return pcomm::kDeviceGone;
    return 0;
}

int PosixPComm::sio_write(int port, const uint8_t* buffer, int length) {
    OpenPort* p = Find(port);
    if (!p)
        return pcomm::kNotOpen;
    if (p->network)
        return tcpline::Write(p->fd, buffer, length, p->writeTimeoutMs);
    using namespace std::chrono;
    // One deadline covers the whole frame, however many writes it takes: with 100 ms allowed and
    // 60 ms spent, the next wait lasts at most 40 ms.
    const auto deadline = steady_clock::now() + milliseconds(p->writeTimeoutMs);
    int written = 0;
    while (written < length) {
        const ssize_t n = write(p->fd, buffer + written, static_cast<size_t>(length - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        // A hard error returns its negative result even when part of the frame has been written; a
        // full output buffer or a signal leads to the wait below.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return pcomm::FromErrno(errno);
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            break;
        struct pollfd pfd = {p->fd, POLLOUT, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) <= 0 || (pfd.revents & (POLLHUP | POLLERR)))
            break;
    }
    // After a timeout or a failed wait this is less than length, possibly 0, so the caller must
    // compare the count to know that the whole frame was accepted.
    return written;
}

int PosixPComm::Descriptor(int port) {
    const OpenPort* p = Find(port);
    return p ? p->fd : -1;
}

int PosixPComm::SetDirectionControl(int port, const direction::Control& control) {
    OpenPort* p = Find(port);
    if (!p)
        return pcomm::kNotOpen;
    if (p->network)
        return pcomm::kNotOffered;
    struct serial_rs485 rs485 = {};
    // A driver without the mode refuses even the question (a
    // pseudo-terminal: ENOTTY); one that has it keeps its polarity there.
    if (ioctl(p->fd, TIOCGRS485, &rs485) != 0)
        return errno == ENOTTY || errno == EINVAL ? pcomm::kNotOffered : pcomm::FromErrno(errno);
    const uint32_t polarity = SER_RS485_RTS_ON_SEND | SER_RS485_RTS_AFTER_SEND;
    uint32_t flags = rs485.flags & polarity;
    if (control.mode == direction::Mode::Off) {
        // Only the enable bit is cleared; the polarity and delays just read are handed back
        // unchanged.
        rs485.flags &= ~static_cast<uint32_t>(SER_RS485_ENABLED);
    } else {
        // Kernel mode keeps a polarity the driver already reports and falls back to RTS high while
        // sending when both bits are 0. The two rts modes replace it whatever it was.
        if (control.mode == direction::Mode::Rts || (control.mode == direction::Mode::Kernel && flags == 0))
            flags = SER_RS485_RTS_ON_SEND;
        else if (control.mode == direction::Mode::RtsInverted)
            flags = SER_RS485_RTS_AFTER_SEND;
        // The old polarity bits are removed before the chosen one goes in, so both can't end up
        // set by a change of mode; unrelated flags survive.
        rs485.flags = (rs485.flags & ~polarity) | flags | SER_RS485_ENABLED;
        rs485.delay_rts_before_send = static_cast<uint32_t>(control.delayBeforeMs);
        rs485.delay_rts_after_send = static_cast<uint32_t>(control.delayAfterMs);
    }
    if (ioctl(p->fd, TIOCSRS485, &rs485) != 0)
        return errno == ENOTTY || errno == EINVAL ? pcomm::kNotOffered : pcomm::FromErrno(errno);
    return 0;
}
