// The other end of what the gateway offers a service manager and a
// monitoring system: a notify socket bound as systemd binds it, the
// environment systemd gives, and a plain HTTP request that lets a server in
// the same process answer.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QTcpSocket>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty.h"

namespace servicetest {

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The service manager's end of the notify protocol: a datagram socket the
// test binds, whose path goes to the gateway in NOTIFY_SOCKET. Read all the
// time on a thread of its own, as the service manager does: a socket left
// unread fills and holds up whoever sends.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        reader_ = std::thread([this] { Read(); });
    }
    ~NotifySocket() {
        stop_ = true;
        reader_.join();
        close(fd_);
        unlink(path_.c_str());
    }
    bool Bound() const { return bound_; }
    const std::string& Path() const { return path_; }

    // Every message that came since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> got;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            got.swap(fresh_);
        }
        all_.insert(all_.end(), got.begin(), got.end());
        return got;
    }
    // Waits until a message holding text has come.
    bool WaitFor(const std::string& text, int timeoutMs = 10000) {
        return WaitUntil(
            [&] {
                Take();
                for (const std::string& m : all_) {
                    if (Has(m, text))
                        return true;
                }
                return false;
            },
            timeoutMs);
    }
    // How many messages holding text came within ms from now.
    int CountFor(const std::string& text, int ms) {
        Take();
        int n = 0;
        WaitUntil(
            [&] {
                for (const std::string& m : Take())
                    n += Has(m, text) ? 1 : 0;
                return false;
            },
            ms);
        return n;
    }
    const std::vector<std::string>& All() const { return all_; }

private:
    void Read() {
        char buffer[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0)
                continue;
            std::lock_guard<std::mutex> lock(mutex_);
            fresh_.emplace_back(buffer, static_cast<size_t>(n));
        }
    }

    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> fresh_;  // under mutex_
    std::vector<std::string> all_;
    std::thread reader_;
};

// The environment a service manager gives the process it starts; the
// gateway reads it at start, the in-process service at every message.
struct ServiceEnvironment {
    ServiceEnvironment(const std::string& socket, const char* watchdogUsec) {
        qputenv("NOTIFY_SOCKET", QByteArray::fromStdString(socket));
        qputenv("WATCHDOG_USEC", watchdogUsec);
        qunsetenv("WATCHDOG_PID");
    }
    ~ServiceEnvironment() {
        qunsetenv("NOTIFY_SOCKET");
        qunsetenv("WATCHDOG_USEC");
    }
};

struct HttpReply {
    int status = 0;
    std::string head;  // the status line and headers
    std::string body;
};

// One request with the event loop running, so that a server in this very
// process answers it too.
inline HttpReply Http(int port, const std::string& method, const std::string& path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    QByteArray data;
    bool sent = false;
    HttpReply reply;
    WaitUntil(
        [&] {
            if (!sent && socket.state() == QAbstractSocket::ConnectedState) {
                socket.write(QByteArray::fromStdString(method + " " + path +
                                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
                sent = true;
            }
            data += socket.readAll();
            const int end = data.indexOf("\r\n\r\n");
            if (end < 0)
                return socket.state() == QAbstractSocket::UnconnectedState;
            reply.head = data.left(end).toStdString();
            const std::string lower = data.left(end).toLower().toStdString();
            const size_t at = lower.find("content-length: ");
            const long length = at == std::string::npos ? 0 : std::atol(lower.c_str() + at + 16);
            reply.body = data.mid(end + 4).toStdString();
            return method == "HEAD" || static_cast<long>(reply.body.size()) >= length;
        },
        10000);
    if (reply.head.rfind("HTTP/1.", 0) == 0)
        reply.status = std::atoi(reply.head.c_str() + 9);
    return reply;
}

}  // namespace servicetest
