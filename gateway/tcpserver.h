// The gateway's Modbus TCP server, on the main thread: Qt's event loop is
// already there for the broker and the signals, and QTcpServer gives IPv4
// and IPv6 listening without a socket layer of our own. Each request is
// checked here and handed to its bus, which sends it between its polls;
// the answer comes back to this thread and goes out in the order the
// client asked.
#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/request.h"
#include "gateway/config.h"
#include "gateway/serverbounds.h"
#include "gateway/unitmap.h"

class QTcpServer;

namespace gateway {

class ModbusTcpServer : public QObject {
public:
    // Requests of one client forwarded and not answered yet; one more is
    // answered 0x06 (server busy) without waiting for the line.
    static constexpr int kMaxOutstanding = 4;
    // Requests of all clients waiting for one bus: past this, 0x06 at once,
    // so that clients coming and going cannot queue the line without end.
    static constexpr int kMaxWaitingPerBus = 32;
    // Answers of one client held back for the order, the busy ones
    // included; beyond this the client's bytes are left unread until some
    // go out, so a flood waits in the client's own socket.
    static constexpr int kMaxHeld = 16;
    static constexpr int kPartialFrameMs = 5000;  // a frame begun must end within this

    // May be called from any thread, once.
    using Answer = std::function<void(const engine::Reply&)>;
    // True while the client that asked is connected; read on any thread.
    using Wanted = std::shared_ptr<const std::atomic<bool>>;
    // Sends request to the target's bus; answer hears the reply. An answer
    // dropped without being called counts as a reply of Failure::Cancelled.
    // A request no longer wanted when its turn comes need not be sent.
    using Route = std::function<void(const UnitTarget&, const engine::Request&, const Wanted&, const Answer&)>;
    using Log = std::function<void(const std::string&)>;

    ModbusTcpServer(const ModbusTcpConfig& config, UnitMap units, Route route, Log log);
    ~ModbusTcpServer() override;

    // False, with why, when the address cannot be listened on.
    bool Listen(std::string& why);
    // Stops listening and closes every client; answers still to come are
    // dropped.
    void Close();
    // The port listened on: the one chosen when the file says 0.
    int Port() const;
    // The buses' stations after a reload; requests already sent are
    // answered as they were routed.
    void SetUnits(UnitMap units) { units_ = std::move(units); }
    // Whether every request sent to a bus has had its answer back: a server
    // closed and idle may be deleted, since no answer can come to it.
    bool Idle() const;
    // Its clients now and those it refused or closed.
    const ServerCounts& Counts() const { return bounds_.Counts(); }
    // The refusals of the server this one replaces, counted on from: a
    // counter in /metrics never goes back.
    void Carry(const std::array<uint64_t, kRefusals>& refused) { bounds_.Carry(refused); }

private:
    struct Held;
    struct Client;

    void Accept();
    void Read(uint64_t id);
    void Take(Client& client, uint64_t id, uint16_t transaction, uint8_t unit, const std::vector<uint8_t>& pdu);
    void Answered(uint64_t id, uint64_t seq, int bus, const std::vector<uint8_t>& pdu);
    // Writes the answers that are ready, up to the first still waiting.
    static void Send(Client& client);
    // Whether the client's bytes are to be left unread for now.
    static bool Full(const Client& client);
    void Drop(uint64_t id);
    // A client that asked nothing for idle_timeout_s: closed.
    void Expire(uint64_t id);

    const ModbusTcpConfig& config_;
    UnitMap units_;
    const Route route_;
    QTcpServer* server_;
    std::map<uint64_t, std::unique_ptr<Client>> clients_;
    uint64_t nextId_ = 1;
    std::map<int, int> waiting_;  // by bus: requests sent to it and not answered yet
    ServerBounds bounds_;
};

}  // namespace gateway
