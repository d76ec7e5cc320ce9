#include "gateway/httpserver.h"

#include <sys/socket.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "gateway/httpparse.h"
#include "gateway/metrics.h"
#include "gateway/statuspage.h"
#include "gateway/steady.h"

namespace gateway {

namespace {

// What one connection's socket holds unread, and what is taken off it at a
// time: a client that sends without end fills its own buffers.
constexpr qint64 kReadChunkBytes = 16 * 1024;
// Answers the client has not taken off its socket: past this nothing more
// of its requests is read until it does, so pipelined requests cannot pile
// up pages in the gateway's memory.
constexpr qint64 kMaxUnsentBytes = 256 * 1024;

http::Answer Text(int status, const std::string& text, const std::string& allow = {}) {
    return {status, "text/plain; charset=utf-8", text + "\n", allow};
}

std::string KiB(size_t bytes) { return std::to_string(bytes / 1024) + " KiB"; }

}  // namespace

struct HttpServer::Connection {
    QTcpSocket* socket = nullptr;  // deleted later, never inside its own signal
    QTimer* timer = nullptr;       // the socket's child: the next deadline
    std::string peer;
    http::RequestReader reader;
    QByteArray unread;  // taken off the socket, not yet through the reader
    qsizetype unreadAt = 0;
    int64_t lastActiveMs = 0;  // bytes read or written
    int64_t begunMs = 0;       // the request under way's first byte
    bool closing = false;      // answered for the last time
    bool lingering = false;    // that answer gone, its writing end shut

    bool Busy() const { return reader.Begun() || socket->bytesToWrite() > 0 || unreadAt < unread.size(); }
};

HttpServer::HttpServer(const HttpConfig& config, std::function<ServiceState()> state, std::function<Health()> health,
                       std::function<void(const std::string&)> log)
    : config_(config),
      state_(std::move(state)),
      health_(std::move(health)),
      bounds_("HTTP", config.maxClients, std::move(log)),
      server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, [this] { Accept(); });
    KeepAccepting(*server_, bounds_);
}

HttpServer::~HttpServer() {
    for (auto& entry : connections_) {
        entry.second->socket->disconnect(this);
        entry.second->socket->abort();
    }
}

bool HttpServer::Listen(std::string& why) {
    return bounds_.Listen(*server_, config_, ": metrics at /metrics, status page at /, health at /healthz", why);
}

int HttpServer::Port() const { return server_->isListening() ? server_->serverPort() : 0; }

void HttpServer::Accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        const int64_t now = SteadyMs();
        const auto occupants = [this] {
            std::vector<Occupant> all;
            for (const auto& [id, c] : connections_)
                all.push_back({id, c->Busy(), c->lastActiveMs, c->peer, c->closing});
            return all;
        };
        std::string peer;
        if (!bounds_.Admit(*socket, config_, connections_.size(), now, peer, occupants,
                           [this](uint64_t id) { Drop(id); }))
            continue;
        const uint64_t id = nextId_++;
        auto c = std::make_unique<Connection>();
        c->socket = socket;
        c->peer = peer;
        c->lastActiveMs = now;
        c->timer = new QTimer(socket);
        c->timer->setSingleShot(true);
        socket->setReadBufferSize(kReadChunkBytes);
        SetKeepAlive(*socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { Read(id); });
        // Both queued: Answer() flushes, and a flush emits bytesWritten, or
        // disconnected when the write fails, from inside Read(), which
        // must not run again nor lose its connection under itself.
        connect(
            socket, &QTcpSocket::disconnected, this, [this, id] { Drop(id); }, Qt::QueuedConnection);
        connect(
            socket, &QTcpSocket::bytesWritten, this, [this, id] { Written(id); }, Qt::QueuedConnection);
        connect(c->timer, &QTimer::timeout, this, [this, id] { Expire(id); });
        Arm(*c);
        connections_.emplace(id, std::move(c));
    }
    bounds_.SetConnections(connections_.size());
}

void HttpServer::Read(uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection& c = *found->second;
    while (!c.closing) {
        if (c.socket->bytesToWrite() > kMaxUnsentBytes)
            break;
        if (c.unreadAt >= c.unread.size()) {
            c.unread = c.socket->read(kReadChunkBytes);
            c.unreadAt = 0;
            if (c.unread.isEmpty())
                break;
            c.lastActiveMs = SteadyMs();
        }
        if (!c.reader.Begun())
            c.begunMs = SteadyMs();
        size_t used = 0;
        const http::Step step =
            c.reader.Feed(c.unread.constData() + c.unreadAt, static_cast<size_t>(c.unread.size() - c.unreadAt), used);
        c.unreadAt += static_cast<qsizetype>(used);
        if (step == http::Step::NeedMore)
            continue;
        if (step == http::Step::Error) {
            const int status = c.reader.Status();
            if (status == 431)
                bounds_.Refuse(Refusal::Headers, c.peer, "closed",
                               "a request's line and headers past " + KiB(http::kMaxHeadBytes) + " (431)");
            else if (status == 413)
                bounds_.Refuse(Refusal::Body, c.peer, "closed",
                               "a request's body past " + KiB(http::kMaxBodyBytes) + " (413)");
            else
                bounds_.Refuse(Refusal::Malformed, c.peer, "closed",
                               "not an HTTP/1.x request (" + std::to_string(status) + ")");
            Answer(c, http::Write(Text(status, http::Reason(status)), false, http::Persist::Close), true);
            break;
        }
        const http::Request& request = c.reader.Last();
        const std::string path = request.Path();
        const bool head = request.method == "HEAD";
        http::Answer page;
        if (path != "/" && path != "/metrics" && path != "/healthz") {
            page = Text(404, "not found: try /, /metrics or /healthz");
        } else if (!head && request.method != "GET") {
            page = Text(405, "only GET and HEAD", "GET, HEAD");
        } else if (path == "/metrics") {
            page = {200, kMetricsContentType, MetricsText(state_()), {}};
        } else if (path == "/healthz") {
            const Health health = health_();
            page = Text(health.Ok() ? 200 : 503, health.Text());
        } else {
            page = {200, "text/html; charset=utf-8", StatusPage(state_()), {}};
        }
        Answer(c, http::Write(page, head, http::PersistOf(request)), !request.keepAlive);
    }
    if (c.closing)
        c.socket->readAll();  // dropped while the last answer goes out
    Arm(c);
}

void HttpServer::Written(uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection& c = *found->second;
    c.lastActiveMs = SteadyMs();
    if (c.closing) {
        Linger(c);
        Arm(c);
    } else {
        Read(id);  // requests left unread while answers were many
    }
}

void HttpServer::Answer(Connection& c, const std::string& bytes, bool close) {
    c.socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    // Into the kernel now, not at the next write notification: a peer that
    // shuts its writing end right after its request has that end read as
    // soon, and Qt then closes the socket and drops what it still holds to
    // write. What the kernel holds still goes out, ahead of the FIN.
    c.socket->flush();
    if (!close)
        return;
    c.closing = true;
    c.unread.clear();
    c.unreadAt = 0;
    Linger(c);
}

void HttpServer::Linger(Connection& c) {
    // Closing at once would reset the connection if the peer's bytes are
    // still coming, and a reset may throw away the answer before the peer
    // read it: its writing end closes when the answer has gone, and what
    // the peer still sends is dropped until it closes too or kLingerMs
    // passes. A peer slow to take a long answer has the idle deadline
    // until then, as long as it takes some.
    if (!c.closing || c.lingering || c.socket->bytesToWrite() > 0)
        return;
    shutdown(static_cast<int>(c.socket->socketDescriptor()), SHUT_WR);
    c.lingering = true;
    c.timer->start(kLingerMs);
}

void HttpServer::Arm(Connection& c) {
    if (c.lingering)
        return;
    const int64_t deadline =
        c.reader.Begun() && !c.closing ? c.begunMs + kRequestMs : c.lastActiveMs + int64_t{config_.idleTimeoutS} * 1000;
    c.timer->start(static_cast<int>(std::max<int64_t>(0, deadline - SteadyMs())));
}

void HttpServer::Expire(uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection& c = *found->second;
    const int64_t now = SteadyMs();
    if (c.lingering) {
        Drop(id);
        return;
    }
    if (c.reader.Begun() && !c.closing && now - c.begunMs >= kRequestMs) {
        bounds_.Refuse(Refusal::Partial, c.peer, "closed",
                       "a request begun was not finished within " + std::to_string(kRequestMs / 1000) + " s (408)");
        Answer(c,
               http::Write(Text(408, "a request must be sent within " + std::to_string(kRequestMs / 1000) + " s"),
                           false, http::Persist::Close),
               true);
        Arm(c);
        return;
    }
    if ((!c.reader.Begun() || c.closing) && now - c.lastActiveMs >= int64_t{config_.idleTimeoutS} * 1000) {
        bounds_.Refuse(Refusal::Idle, c.peer, "closed",
                       "idle for " + std::to_string(config_.idleTimeoutS) + " s (idle_timeout_s)");
        Drop(id);
        return;
    }
    Arm(c);
}

void HttpServer::Drop(uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    QTcpSocket* socket = found->second->socket;
    connections_.erase(found);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    bounds_.SetConnections(connections_.size());
}

}  // namespace gateway
