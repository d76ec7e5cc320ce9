// A pseudo-terminal whose master side a test holds, standing for the far
// end of a serial line, and an event-loop wait for the real-time tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <string>

#include "rtu/codec.h"

class PtyMaster {
public:
    PtyMaster() {
        fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0 && grantpt(fd_) == 0 && unlockpt(fd_) == 0)
            slave_ = ptsname(fd_);
    }
    ~PtyMaster() { Close(); }
    void Close() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }
    bool ok() const { return fd_ >= 0 && !slave_.empty(); }
    const std::string& SlavePath() const { return slave_; }

    void Write(const ByteArray& bytes) { (void)!write(fd_, bytes.data(), bytes.size()); }

    // Everything that arrives within waitMs, with the event loop running.
    ByteArray ReadFor(int waitMs) {
        ByteArray bytes;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < waitMs) {
            uint8_t buf[256];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0)
                bytes.insert(bytes.end(), buf, buf + n);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        return bytes;
    }

private:
    int fd_ = -1;
    std::string slave_;
};

// Runs the event loop until done() holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}
