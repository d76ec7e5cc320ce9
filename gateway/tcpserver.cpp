#include "gateway/tcpserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <utility>

#include "gateway/mbap.h"
#include "gateway/steady.h"
#include "gateway/tcpwrites.h"

namespace gateway {

namespace {

// What the client's socket may hold that is not read yet, so that a client
// sending without end fills its own buffers rather than the gateway's.
constexpr qint64 kReadBufferBytes = 4096;
// Answers a client has not taken off its socket: past this it is sent
// nothing more, and nothing more is read from it, until it catches up.
constexpr qint64 kMaxUnsentBytes = 64 * 1024;

// Whoever holds the last copy of an answer and drops it unused (a bus that
// stopped before it could send) still gets the client its reply.
class AnswerOnce {
public:
    explicit AnswerOnce(std::function<void(const engine::Reply&)> give) : give_(std::move(give)) {}
    ~AnswerOnce() {
        if (give_) {
            engine::Reply reply;
            reply.failure = engine::Failure::Cancelled;
            give_(reply);
        }
    }
    AnswerOnce(const AnswerOnce&) = delete;
    AnswerOnce& operator=(const AnswerOnce&) = delete;

    void Give(const engine::Reply& reply) {
        auto give = std::move(give_);
        give_ = nullptr;
        if (give)
            give(reply);
    }

private:
    std::function<void(const engine::Reply&)> give_;
};

}  // namespace

// One answer in the client's order: waiting for its bus, or ready to go.
struct ModbusTcpServer::Held {
    uint64_t seq = 0;
    bool ready = false;
    std::vector<uint8_t> frame;  // when ready
    uint16_t transaction = 0;
    uint8_t unit = 0;
};

struct ModbusTcpServer::Client {
    QTcpSocket* socket = nullptr;  // deleted later, never inside its own signal
    QTimer* partial = nullptr;     // the socket's child
    QTimer* idle = nullptr;        // the socket's child
    std::string peer;
    int64_t lastActiveMs = 0;  // bytes read or written
    std::vector<uint8_t> buffer;
    std::deque<Held> held;
    int outstanding = 0;
    uint64_t nextSeq = 1;
    // Shared with the requests on their way, so that a bus does not spend
    // its line on a client that has gone.
    std::shared_ptr<std::atomic<bool>> wanted = std::make_shared<std::atomic<bool>>(true);

    // A frame under way, an answer to come or one the client has not taken.
    // Waiting on its bus for an answer: not idle, however long that takes.
    // Answers ready but not taken off the socket are the client's to read:
    // one that stops reading is idle by the time its bytes last moved.
    bool Waiting() const { return outstanding > 0; }
};

ModbusTcpServer::ModbusTcpServer(const ModbusTcpConfig& config, UnitMap units, Route route, Log log)
    : config_(config),
      units_(std::move(units)),
      route_(std::move(route)),
      server_(new QTcpServer(this)),
      bounds_("Modbus TCP", config.maxClients, std::move(log)) {
    connect(server_, &QTcpServer::newConnection, this, [this] { Accept(); });
    KeepAccepting(*server_, bounds_);
}

ModbusTcpServer::~ModbusTcpServer() { Close(); }

bool ModbusTcpServer::Listen(std::string& why) {
    return bounds_.Listen(*server_, config_, "; " + TcpWritesText(config_.writes), why);
}

void ModbusTcpServer::Close() {
    server_->close();
    for (auto& entry : clients_) {
        entry.second->wanted->store(false);
        entry.second->socket->disconnect(this);
        entry.second->socket->abort();
        entry.second->socket->deleteLater();
    }
    clients_.clear();
    bounds_.SetConnections(0);
}

int ModbusTcpServer::Port() const { return server_->serverPort(); }

void ModbusTcpServer::Accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        const int64_t now = SteadyMs();
        const auto occupants = [this] {
            std::vector<Occupant> all;
            for (const auto& [id, c] : clients_)
                all.push_back({id, c->Waiting(), c->lastActiveMs, c->peer});
            return all;
        };
        std::string peer;
        if (!bounds_.Admit(*socket, config_, clients_.size(), now, peer, occupants, [this](uint64_t id) { Drop(id); }))
            continue;
        const uint64_t id = nextId_++;
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->peer = peer;
        client->partial = new QTimer(socket);
        client->partial->setSingleShot(true);
        client->partial->setInterval(kPartialFrameMs);
        client->idle = new QTimer(socket);
        client->idle->setSingleShot(true);
        client->lastActiveMs = now;
        socket->setReadBufferSize(kReadBufferBytes);
        SetKeepAlive(*socket);
        // Answers are single small frames: Nagle's delay would only add to
        // every one.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { Read(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { Drop(id); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, id] {
            const auto found = clients_.find(id);
            if (found != clients_.end())
                found->second->lastActiveMs = SteadyMs();
            Read(id);
        });
        connect(client->partial, &QTimer::timeout, this, [this, id, peer] {
            bounds_.Refuse(Refusal::Partial, peer, "closed",
                           "a frame begun was not finished within " + std::to_string(kPartialFrameMs / 1000) + " s");
            Drop(id);
        });
        connect(client->idle, &QTimer::timeout, this, [this, id] { Expire(id); });
        client->idle->start(config_.idleTimeoutS * 1000);
        clients_.emplace(id, std::move(client));
    }
    bounds_.SetConnections(clients_.size());
}

void ModbusTcpServer::Expire(uint64_t id) {
    const auto found = clients_.find(id);
    if (found == clients_.end())
        return;
    Client& c = *found->second;
    const int64_t idleMs = int64_t{config_.idleTimeoutS} * 1000;
    const int64_t quietMs = SteadyMs() - c.lastActiveMs;
    // A client waiting on its bus (a long timeout, a queue of others) is
    // not idle, however long it waits.
    if (c.Waiting() || quietMs < idleMs) {
        c.idle->start(static_cast<int>(c.Waiting() ? idleMs : idleMs - quietMs));
        return;
    }
    bounds_.Refuse(Refusal::Idle, c.peer, "closed",
                   "idle for " + std::to_string(config_.idleTimeoutS) + " s (idle_timeout_s)");
    Drop(id);
}

void ModbusTcpServer::Drop(uint64_t id) {
    const auto found = clients_.find(id);
    if (found == clients_.end())
        return;
    QTcpSocket* socket = found->second->socket;
    found->second->wanted->store(false);
    clients_.erase(found);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    bounds_.SetConnections(clients_.size());
}

void ModbusTcpServer::Read(uint64_t id) {
    const auto found = clients_.find(id);
    if (found == clients_.end())
        return;
    Client& c = *found->second;
    bool took = false;
    for (;;) {
        if (Full(c)) {
            Send(c);
            if (Full(c)) {
                c.partial->stop();  // waiting on the line or on the client's reading, not on its sending
                return;
            }
        }
        mbap::Frame frame;
        size_t used = 0;
        const mbap::Parse parse = mbap::ParseFrame(c.buffer.data(), c.buffer.size(), frame, used);
        if (parse == mbap::Parse::Malformed) {
            bounds_.Refuse(Refusal::Malformed, c.peer, "closed", "not a Modbus TCP frame");
            Drop(id);
            return;
        }
        if (parse == mbap::Parse::NeedMore) {
            const QByteArray more = c.socket->read(kReadBufferBytes);
            if (more.isEmpty())
                break;
            c.lastActiveMs = SteadyMs();
            c.buffer.insert(c.buffer.end(), more.begin(), more.end());
            continue;
        }
        c.buffer.erase(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(used));
        Take(c, id, frame.transaction, frame.unit, frame.pdu);
        took = true;
    }
    // The time runs from the frame's first bytes: a frame that ended
    // starts the next one's, though the client's writes end mid-frame.
    if (c.buffer.empty())
        c.partial->stop();
    else if (took || !c.partial->isActive())
        c.partial->start();
    Send(c);
}

void ModbusTcpServer::Take(Client& c, uint64_t id, uint16_t transaction, uint8_t unit,
                           const std::vector<uint8_t>& pdu) {
    Held held;
    held.seq = c.nextSeq++;
    held.transaction = transaction;
    held.unit = unit;
    const auto refuse = [&](uint8_t code) {
        held.ready = true;
        held.frame = mbap::EncodeFrame(transaction, unit, mbap::ExceptionPdu(pdu[0], code));
        c.held.push_back(std::move(held));
    };
    const auto target = units_.Find(unit);
    if (!target)
        return refuse(mbap::kPathUnavailable);
    uint8_t exception = 0;
    const auto request = mbap::ToRequest(target->address, pdu, exception);
    if (!request)
        return refuse(exception);
    // Writes go to the module only when the file says so: the module's own
    // answer would not tell the client it was the gateway that said no.
    if (const TcpWriteCheck write = CheckTcpWrite(config_.writes, units_, *target, *request); write.exception) {
        if (bounds_.Due("write " + c.peer + " " + write.reason))
            bounds_.Tell("refused a write from " + c.peer + " to unit " + std::to_string(unit) + ": " + write.why);
        return refuse(write.exception);
    }
    // Only what would wait for the line counts against the client's places.
    // Nor what would wait behind as many as the bus may have queued.
    int& waiting = waiting_[target->bus];
    if (c.outstanding >= kMaxOutstanding || waiting >= kMaxWaitingPerBus)
        return refuse(mbap::kServerBusy);
    const uint64_t seq = held.seq;
    c.held.push_back(std::move(held));
    ++c.outstanding;
    ++waiting;
    // The reply comes on the bus's thread; the client may be gone by the
    // time it is back on this one, which Answered finds by its id.
    auto once = std::make_shared<AnswerOnce>(
        [this, id, seq, bus = target->bus, request = *request](const engine::Reply& reply) {
            QMetaObject::invokeMethod(
                this, [this, id, seq, bus, pdu = mbap::ReplyPdu(request, reply)] { Answered(id, seq, bus, pdu); },
                Qt::QueuedConnection);
        });
    route_(*target, *request, c.wanted, [once](const engine::Reply& reply) { once->Give(reply); });
}

bool ModbusTcpServer::Idle() const {
    for (const auto& [bus, waiting] : waiting_) {
        if (waiting > 0)
            return false;
    }
    return true;
}

void ModbusTcpServer::Answered(uint64_t id, uint64_t seq, int bus, const std::vector<uint8_t>& pdu) {
    // The bus's place is free whether or not the client is still there.
    --waiting_[bus];
    const auto found = clients_.find(id);
    if (found == clients_.end())
        return;
    Client& c = *found->second;
    for (Held& held : c.held) {
        if (held.seq == seq && !held.ready) {
            held.ready = true;
            held.frame = mbap::EncodeFrame(held.transaction, held.unit, pdu);
            --c.outstanding;
            break;
        }
    }
    Send(c);
    Read(id);  // bytes left unread while the held answers were many
}

bool ModbusTcpServer::Full(const Client& c) {
    return c.held.size() >= static_cast<size_t>(kMaxHeld) || c.socket->bytesToWrite() > kMaxUnsentBytes;
}

void ModbusTcpServer::Send(Client& c) {
    while (!c.held.empty() && c.held.front().ready) {
        const auto& frame = c.held.front().frame;
        c.socket->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
        c.held.pop_front();
    }
}

}  // namespace gateway
