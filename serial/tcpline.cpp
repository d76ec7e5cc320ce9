#include "serial/tcpline.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "serial/oserrors.h"
#include "serial/pcomm.h"

namespace tcpline {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Whether an error on an established connection means it is over.
bool ConnectionBroken(int err) {
    switch (err) {
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ETIMEDOUT:
    case ENOTCONN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
        return true;
    default:
        return false;
    }
}

// A server that is switched off or unplugged from the network sends no
// end of connection: without these a read would wait for it for hours.
// Idle connections are probed after 10 s and given up after three
// unanswered probes; data not acknowledged within 20 s breaks the
// connection too.
void WatchForSilentLoss(int fd) {
    const int on = 1, idle = 10, interval = 5, count = 3;
    const unsigned userTimeoutMs = 20000;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

// One attempt at one of the host's addresses: the socket, or a result.
int ConnectTo(const struct addrinfo& ai, Clock::time_point deadline) {
    const int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0)
        return pcomm::FromErrno(errno);
    int err = 0;
    if (connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
        err = errno;
        if (err == EINPROGRESS || err == EINTR) {
            struct pollfd pfd = {fd, POLLOUT, 0};
            int ready;
            while ((ready = poll(&pfd, 1, MillisecondsLeft(deadline))) < 0 && errno == EINTR) {
            }
            socklen_t len = sizeof err;
            if (ready == 0)
                err = ETIMEDOUT;
            else if (ready < 0)
                err = errno;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
        }
    }
    if (err != 0) {
        close(fd);
        return pcomm::FromErrno(err);
    }
    // A request is one small write; waiting to fill a segment would only
    // delay it.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    WatchForSilentLoss(fd);
    return fd;
}

std::atomic<Resolver> resolver_{&getaddrinfo};

// A lookup that runs on a thread of its own, so that a resolver that does
// not answer cannot hold the caller past its deadline. The caller and the
// thread share this; whichever finishes with it last frees it, and a result
// that comes after the caller has given up is freed by the thread.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int result = EAI_FAIL;
    struct addrinfo* found = nullptr;
};

// getaddrinfo's result, found within the deadline, or EAI_AGAIN when the
// deadline passed first.
int Lookup(const portmap::NetworkAddress& address, Clock::time_point deadline, struct addrinfo*& found) {
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    const std::string service = std::to_string(address.port);
    // A numeric address is read, not looked up: no thread needed.
    const int numeric = getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found);
    if (numeric != EAI_NONAME)
        return numeric;
    hints.ai_flags = AI_NUMERICSERV;
    const auto pending = std::make_shared<PendingLookup>();
    const Resolver resolve = resolver_.load();
    try {
        std::thread([pending, resolve, host = address.host, service, hints] {
            struct addrinfo* result = nullptr;
            const int status = resolve(host.c_str(), service.c_str(), &hints, &result);
            const std::lock_guard<std::mutex> lock(pending->mutex);
            if (pending->abandoned) {
                if (result)
                    freeaddrinfo(result);
            } else {
                pending->result = status;
                pending->found = result;
            }
            pending->finished = true;
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return EAI_SYSTEM;
    }
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (!pending->done.wait_until(lock, deadline, [&] { return pending->finished; })) {
        pending->abandoned = true;
        return EAI_AGAIN;
    }
    found = pending->found;
    return pending->result;
}

}  // namespace

void SetResolver(Resolver resolver) { resolver_.store(resolver ? resolver : &getaddrinfo); }

int Connect(const portmap::NetworkAddress& address, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    struct addrinfo* found = nullptr;
    const int lookup = Lookup(address, deadline, found);
    if (lookup == EAI_SYSTEM)
        return pcomm::kSystemError;
    if (lookup != 0 || !found)
        return pcomm::kUnknownHost;
    // A name may stand for several addresses (IPv6 and IPv4): the first
    // that takes the connection wins; when none does, the last refusal
    // says why.
    int result = pcomm::kUnknownHost;
    for (const struct addrinfo* ai = found; ai; ai = ai->ai_next) {
        result = ConnectTo(*ai, deadline);
        if (result >= 0 || MillisecondsLeft(deadline) == 0)
            break;
    }
    freeaddrinfo(found);
    return result;
}

int Read(int fd, uint8_t* buffer, int length) {
    if (length <= 0)
        return 0;
    const ssize_t n = recv(fd, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    if (n > 0)
        return static_cast<int>(n);
    if (n == 0)
        return pcomm::kDeviceGone;  // the server closed the connection
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    return ConnectionBroken(errno) ? pcomm::kDeviceGone : pcomm::kSystemError;
}

int Write(int fd, const uint8_t* buffer, int length, uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int written = 0;
    while (written < length) {
        const ssize_t n =
            send(fd, buffer + written, static_cast<size_t>(length - written), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return ConnectionBroken(errno) ? pcomm::kDeviceGone : pcomm::kSystemError;
        const int left = MillisecondsLeft(deadline);
        if (left == 0)
            break;
        // A full send buffer: wait for room, and let the next send report
        // a connection that broke meanwhile.
        struct pollfd pfd = {fd, POLLOUT, 0};
        if (poll(&pfd, 1, left) < 0 && errno != EINTR)
            break;
    }
    return written;
}

void Close(int fd) {
    if (fd >= 0)
        close(fd);
}

}  // namespace tcpline
