// A client of the gateway's servers on a socket of its own, never
// blocking, so that a server in the same process goes on turning while it
// sends and reads, and so that thousands of them cost a descriptor each.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/pty.h"

namespace rawtest {

class RawClient {
public:
    // receiveBuffer, when not 0, the socket's SO_RCVBUF: set before the
    // connection, so that the window the server sees stays that small.
    explicit RawClient(int port, int receiveBuffer = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Not waiting for the connection: a listener whose queue is full
        // makes the kernel try again a second later, which would make the
        // thousandth client wait minutes.
        fcntl(fd_, F_SETFL, O_NONBLOCK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno == EINPROGRESS;
    }
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connected or on its way.
    bool Connected() const { return connected_; }
    // The kernel's handshake done: the connection waits in the listener's
    // queue, or was taken.
    bool Established() const {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        return getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
    }
    void Send(const std::string& bytes) { pending_ += bytes; }
    // Shuts the writing end once what is pending has been sent, as a client
    // that has nothing more to ask does.
    void ShutWriting() { shutWriting_ = true; }
    // At most this many bytes taken each turn, 0 for all there are: a slow
    // reader.
    void ReadAtMost(size_t bytes) { readAtMost_ = bytes; }
    // Sends what is pending and reads what came; call while waiting.
    void Turn() {
        while (!pending_.empty()) {
            const ssize_t n = send(fd_, pending_.data(), pending_.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            pending_.erase(0, static_cast<size_t>(n));
        }
        if (shutWriting_ && pending_.empty()) {
            shutdown(fd_, SHUT_WR);
            shutWriting_ = false;
        }
        char buffer[65536];
        for (size_t taken = 0; readAtMost_ == 0 || taken < readAtMost_;) {
            const size_t want = readAtMost_ == 0 ? sizeof buffer : std::min(sizeof buffer, readAtMost_ - taken);
            const ssize_t n = recv(fd_, buffer, want, 0);
            if (n > 0) {
                got_.append(buffer, static_cast<size_t>(n));
                taken += static_cast<size_t>(n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                closed_ = true;
                pending_.clear();
            }
            return;
        }
    }
    bool Closed() const { return closed_; }
    const std::string& Got() const { return got_; }
    // The status of the first answer that came whole, its body as the
    // length says; 0 while none has.
    int Status(std::string* body = nullptr) const {
        const size_t end = got_.find("\r\n\r\n");
        if (end == std::string::npos || got_.rfind("HTTP/1.1 ", 0) != 0)
            return 0;
        const size_t at = got_.find("Content-Length: ");
        const size_t length = at < end ? std::stoul(got_.substr(at + 16)) : 0;
        if (got_.size() < end + 4 + length)
            return 0;
        if (body)
            *body = got_.substr(end + 4, length);
        return std::atoi(got_.c_str() + 9);
    }
    void Forget() { got_.clear(); }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    bool shutWriting_ = false;
    size_t readAtMost_ = 0;
    std::string pending_;
    std::string got_;
};

// Turns the event loop and every client until done() holds or ms passed.
inline bool Spin(const std::vector<RawClient*>& clients, const std::function<bool()>& done, int ms) {
    return WaitUntil(
        [&] {
            for (RawClient* c : clients)
                c->Turn();
            return done();
        },
        ms);
}

}  // namespace rawtest
