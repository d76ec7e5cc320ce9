/*
 * Takes or turns away newcomers for a Qt TCP server, and counts and logs those refusals. Admit
 * checks the allow list, then the number of places held; when all are taken, MakeRoom asks
 * GivesWay for a connection to close and reports the outcome. Refusals go through Refuse, which
 * counts first and then lets Due decide whether a line is logged. Accept errors share Due's table
 * of recently logged keys.
 */
#include "gateway/serverbounds.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace gateway {

namespace {

// Bounds the table of logged keys, which hold peer addresses and so could otherwise grow with
// every new peer.
constexpr size_t kMaxLogged = 1024;

}  // namespace

const char* RefusalName(Refusal reason) {
    switch (reason) {
    case Refusal::Allow:
        return "allow";
    case Refusal::Full:
        return "full";
    case Refusal::Evicted:
        return "evicted";
    case Refusal::Idle:
        return "idle";
    case Refusal::Partial:
        return "partial";
    case Refusal::Headers:
        return "headers";
    case Refusal::Body:
        return "body";
    case Refusal::Malformed:
        return "malformed";
    }
    return "other";
}

Address PeerAddress(const QTcpSocket& socket) {
    const Q_IPV6ADDR raw = socket.peerAddress().toIPv6Address();
    Address address{};
    for (size_t i = 0; i < address.size(); ++i)
        address[i] = raw[static_cast<int>(i)];
    return address;
}

void SetKeepAlive(QTcpSocket& socket) {
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = static_cast<int>(socket.socketDescriptor());
    // Without an open descriptor there is nothing to set the times on.
    if (fd < 0)
        return;
    // Qt sets SO_KEEPALIVE only; the kernel's own times (two hours before
    // the first probe) would hold a vanished peer's place far too long.
    const std::pair<int, int> options[] = {
        {TCP_KEEPIDLE, kKeepAliveIdleS}, {TCP_KEEPINTVL, kKeepAliveIntervalS}, {TCP_KEEPCNT, kKeepAliveProbes}};
    // A silent peer is given up after about 45 + 5 * 15 = 120 s.
    for (const auto& [option, value] : options)
        setsockopt(fd, IPPROTO_TCP, option, &value, sizeof value);
}

void KeepAccepting(QTcpServer& server, ServerBounds& bounds) {
    // bounds is captured by reference, so it must be alive whenever server can report an accept
    // error.
    QObject::connect(&server, &QTcpServer::acceptError, &server, [&server, &bounds](QAbstractSocket::SocketError) {
        if (bounds.Due("accept"))
            bounds.Tell("cannot accept a connection: " + server.errorString().toStdString() + "; trying again");
        // With server as the timer's context, a pending retry is dropped if server is destroyed
        // first. The listening check covers a server closed during the pause.
        QTimer::singleShot(kAcceptPauseMs, &server, [&server] {
            if (server.isListening())
                server.resumeAccepting();
        });
    });
}

// With nowMs 10000 and two connections not busy, last active at 7000 and 8500, the first gives
// way, quiet for 3000 ms. With only the second, 1500 ms is under kGiveWayMs and nobody does.
std::optional<uint64_t> GivesWay(const std::vector<Occupant>& occupants, int64_t nowMs) {
    const Occupant* longest = nullptr;
    for (const Occupant& o : occupants) {
        // Taken even if busy or just active, since its place is about to come free anyway.
        if (o.closing)
            return o.id;
        if (!o.busy && (!longest || o.lastActiveMs < longest->lastActiveMs))
            longest = &o;
    }
    // longest stays null when the list is empty or every connection is busy.
    if (!longest || nowMs - longest->lastActiveMs < kGiveWayMs)
        return std::nullopt;
    return longest->id;
}

ServerBounds::ServerBounds(std::string name, int maxClients, Log log) : name_(std::move(name)), log_(std::move(log)) {
    counts_.maxClients = maxClients;
}

bool ServerBounds::Listen(QTcpServer& server, const ServerConfig& config, const std::string& what, std::string& why) {
    // Qt takes "::" as IPv6 only; Any is both, an IPv4 client coming as
    // ::ffff:a.b.c.d, which the allow list takes as IPv4.
    const QHostAddress host =
        config.host == "::" ? QHostAddress(QHostAddress::Any) : QHostAddress(QString::fromStdString(config.host));
    // Brackets keep an IPv6 address's colons apart from the port's, as in [::]:502.
    const std::string where = config.host.find(':') != std::string::npos ? "[" + config.host + "]" : config.host;
    server.setListenBacklogSize(kListenBacklog);
    if (!server.listen(host, static_cast<quint16>(config.port))) {
        why = name_ + ": cannot listen on " + where + ":" + std::to_string(config.port) + ": " +
              server.errorString().toStdString();
        return false;
    }
    // The port comes from the server, not from config, because port 0 lets the system choose one.
    Tell("listening on " + where + ":" + std::to_string(server.serverPort()) + " for clients from " +
         config.allow.Text() + ", at most " + std::to_string(config.maxClients) + ", idle ones closed after " +
         std::to_string(config.idleTimeoutS) + " s" + what);
    return true;
}

bool ServerBounds::Admit(QTcpSocket& socket, const ServerConfig& config, size_t held, int64_t nowMs, std::string& peer,
                         const std::function<std::vector<Occupant>()>& occupants,
                         const std::function<void(uint64_t)>& drop) {
    const Address address = PeerAddress(socket);
    peer = AddressText(address);
    const int maxClients = config.maxClients;
    bool in = config.allow.Allows(address);
    if (!in) {
        // Checked before the places, so a peer outside the allow list can never push out a
        // connected client.
        Refuse(Refusal::Allow, peer, "refused", "not in allow");
    } else if (static_cast<int>(held) >= maxClients) {
        // The list of occupants is built only here, when the server is full.
        const auto gives = MakeRoom(occupants(), peer, maxClients, nowMs);
        in = gives.has_value();
        // Runs before Admit returns, so a caller whose drop removes the connection at once has the
        // place free when it adds the newcomer.
        if (gives)
            drop(*gives);
    }
    if (!in) {
        // After a refusal the socket is closed and due for deletion, so the caller must not keep
        // it.
        socket.abort();
        socket.deleteLater();
    }
    return in;
}

std::optional<uint64_t> ServerBounds::MakeRoom(const std::vector<Occupant>& occupants, const std::string& peer,
                                               int maxClients, int64_t nowMs) {
    const auto gives = GivesWay(occupants, nowMs);
    if (!gives) {
        Refuse(Refusal::Full, peer, "refused",
               std::to_string(maxClients) + " clients already connected (max_clients), none idle for " +
                   std::to_string(kGiveWayMs / 1000) + " s");
        return std::nullopt;
    }
    for (const Occupant& old : occupants) {
        // A connection already closing is handed back without being counted or logged as evicted.
        if (old.id == *gives && !old.closing)
            Refuse(Refusal::Evicted, old.peer, "closed",
                   "idle for " + std::to_string((nowMs - old.lastActiveMs) / 1000) + " s, its place given to " + peer +
                       " (max_clients)");
    }
    return gives;
}

void ServerBounds::Refuse(Refusal reason, const std::string& peer, const std::string& what, const std::string& why) {
    // Counted before the log limit applies, so the counts stay exact when lines are held back. The
    // reason is the array index: a new one needs kRefusals raised too.
    ++counts_.refused[static_cast<size_t>(reason)];
    if (Due(std::string(RefusalName(reason)) + " " + peer))
        Tell(what + " " + peer + ": " + why);
}

bool ServerBounds::Due(const std::string& key) {
    const auto now = std::chrono::steady_clock::now();
    // Clearing everything may let a key be logged again before its minute is over.
    if (logged_.size() >= kMaxLogged)
        logged_.clear();
    const auto found = logged_.find(key);
    // A held-back call leaves the stored time alone, so a steady flood still gets a line each
    // minute.
    if (found != logged_.end() && now - found->second < std::chrono::milliseconds(kRefusalLogMs))
        return false;
    // Answering true also starts the key's minute, so ask only when about to log.
    logged_[key] = now;
    return true;
}

}  // namespace gateway
