/*
 * Listens on a TCP socket and exchanges raw bytes with one client at a time. Plug opens the
 * listener and stores the address really taken; Read accepts a client when there is none and
 * otherwise fetches its bytes. Hangup drops the client alone, Unplug the listener too. Fd changes
 * from the listener to the client and back, so a caller has to ask for it anew after a Read.
 */
#include "sim/tcpport.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

TcpPort::~TcpPort() { Unplug(); }

bool TcpPort::Plug(std::string& error) {
    Unplug();
    const std::string where = portmap::HostPort(address_);
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    struct addrinfo* found = nullptr;
    const int lookup = getaddrinfo(address_.host.c_str(), std::to_string(address_.port).c_str(), &hints, &found);
    if (lookup != 0 || !found) {
        error = "cannot listen at " + where + ": " + gai_strerror(lookup);
        return false;
    }
    listener_ = socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
    const int on = 1;
    if (listener_ >= 0)
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // plug again right after an unplug
    const bool listening =
        listener_ >= 0 && bind(listener_, found->ai_addr, found->ai_addrlen) == 0 && listen(listener_, 4) == 0;
    // Saved at once, since freeaddrinfo may change errno before the message is made.
    const int err = errno;
    freeaddrinfo(found);
    if (!listening) {
        error = "cannot listen at " + where + ": " + std::strerror(err);
        Unplug();
        return false;
    }
    // The address actually taken: the port chosen for port 0, the numeric
    // host for a name.
    struct sockaddr_storage bound = {};
    socklen_t len = sizeof bound;
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (getsockname(listener_, reinterpret_cast<struct sockaddr*>(&bound), &len) == 0 &&
        getnameinfo(reinterpret_cast<struct sockaddr*>(&bound), len, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        address_.host = host;
        address_.port = std::atoi(service);
    }
    return true;
}

// The listener stays open, so a later Read can take in the next waiting tool.
void TcpPort::Hangup() {
    if (client_ >= 0)
        close(client_);
    client_ = -1;
}

void TcpPort::Unplug() {
    Hangup();
    if (listener_ >= 0)
        close(listener_);
    listener_ = -1;
}

std::string TcpPort::Where() const { return "tcp://" + portmap::HostPort(address_); }

ssize_t TcpPort::Read(uint8_t* buffer, size_t size) {
    if (client_ < 0) {
        // While client_ is set nothing is accepted, and other tools wait in the listen queue. The
        // 0 returned below means no bytes yet; the new client's bytes come with the next Read.
        client_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client_ >= 0) {
            // Paced answers go out byte by byte as they fall due.
            const int on = 1;
            setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        return 0;
    }
    const ssize_t n = recv(client_, buffer, size, MSG_DONTWAIT);
    if (n > 0)
        return n;
    // No data at the moment is not an end. A recv of 0, the tool's orderly close, passes this test
    // and goes on to Hangup.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    Hangup();  // the tool closed its connection, or it broke
    return -1;
}

void TcpPort::Write(const uint8_t* bytes, size_t size) {
    if (client_ >= 0)
        (void)!send(client_, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
}
