// What the gateway's two servers (HTTP and Modbus TCP) share to stay within
// bounds: keepalive on every accepted socket, the choice of which
// connection gives way to a newcomer when every place is taken, one log line
// per peer and reason a minute, and the counts /metrics shows. A server full
// of idle clients must never lock out a real one, nor its work stop the
// buses or the other server.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gateway/allowlist.h"
#include "gateway/config.h"

class QTcpServer;
class QTcpSocket;

namespace gateway {

// Why a server refused a connection or closed one it had taken.
enum class Refusal {
    Allow,      // the peer is not in allow
    Full,       // every place taken by a connection busy or just used
    Evicted,    // idle, its place given to a newcomer
    Idle,       // nothing asked for idle_timeout_s
    Partial,    // a request (a frame) begun and not finished in time
    Headers,    // HTTP: the request line and headers past their limit
    Body,       // HTTP: a body past its limit
    Malformed,  // not the server's protocol
};
constexpr size_t kRefusals = 8;
// As /metrics labels it.
const char* RefusalName(Refusal reason);

// A server's connections now, and those it refused or closed, by reason.
struct ServerCounts {
    int connections = 0;
    int maxClients = 0;
    std::array<uint64_t, kRefusals> refused{};

    uint64_t Refused(Refusal reason) const { return refused[static_cast<size_t>(reason)]; }
};

// The peer's address as the allow list reads it: an IPv4 peer of a
// dual-stack listener as ::ffff:a.b.c.d.
Address PeerAddress(const QTcpSocket& socket);

// SO_KEEPALIVE with probes from 45 s of silence, every 15 s, five of them:
// a peer that vanished (unplugged, powered off, its NAT entry gone) is
// found within two minutes and its place freed, though it never said
// goodbye.
void SetKeepAlive(QTcpSocket& socket);
constexpr int kKeepAliveIdleS = 45;
constexpr int kKeepAliveIntervalS = 15;
constexpr int kKeepAliveProbes = 5;

// Connections the kernel holds for accept: more than Qt's 50, so a burst
// of newcomers is answered (taken or refused) at once rather than left to
// try again seconds later.
constexpr int kListenBacklog = 256;

// An accept that failed (the process out of descriptors) makes Qt stop
// accepting for good; this logs it once a minute and accepts again after
// kAcceptPauseMs, so the server comes back once descriptors are free
// without spinning on the error meanwhile.
class ServerBounds;
constexpr int kAcceptPauseMs = 200;
void KeepAccepting(QTcpServer& server, ServerBounds& bounds);

// A connection as the choice of who gives way sees it.
struct Occupant {
    uint64_t id = 0;
    bool busy = false;  // a request under way or an answer not yet taken by the peer
    int64_t lastActiveMs = 0;
    std::string peer;      // for the log, when it gives way
    bool closing = false;  // already on its way out: gives way first, untold
};

// Who gives way to a newcomer when every place is taken: the connection
// idle longest, if it has been idle at least kGiveWayMs; nobody (the
// newcomer is refused) when every one is busy or was just used, so a poller
// asking every second keeps its place against a flood of newcomers.
constexpr int64_t kGiveWayMs = 2000;
std::optional<uint64_t> GivesWay(const std::vector<Occupant>& occupants, int64_t nowMs);

// The counts and the log of one server: each refusal counted; told at most
// once a minute per key (a peer and a reason, or a reason alone when the
// peers are many), so a flood of connections cannot flood the log.
class ServerBounds {
public:
    using Log = std::function<void(const std::string&)>;
    static constexpr int kRefusalLogMs = 60000;

    // name starts each line: "HTTP", "Modbus TCP".
    ServerBounds(std::string name, int maxClients, Log log);

    // Listens where config says, with a longer accept queue than Qt's;
    // false with why when it cannot. The line it logs names the address,
    // who may connect, the limit and the idle timeout, then what.
    bool Listen(QTcpServer& server, const ServerConfig& config, const std::string& what, std::string& why);
    // Whether the newcomer on socket may stay, with its address in peer: in
    // config's allow, and a place free among held of its max_clients, or
    // made by the connection that gives way (occupants() lists them, drop
    // closes the one chosen). One refused is counted, told and closed here.
    bool Admit(QTcpSocket& socket, const ServerConfig& config, size_t held, int64_t nowMs, std::string& peer,
               const std::function<std::vector<Occupant>()>& occupants, const std::function<void(uint64_t)>& drop);
    // A newcomer from peer when every one of maxClients places is taken:
    // the id of the connection that gives way to it, for the caller to
    // close; nothing when the newcomer is refused. Either counted and told.
    std::optional<uint64_t> MakeRoom(const std::vector<Occupant>& occupants, const std::string& peer, int maxClients,
                                     int64_t nowMs);
    // Counts the refusal; logs "NAME: what PEER: why" when its key is due.
    void Refuse(Refusal reason, const std::string& peer, const std::string& what, const std::string& why);
    // Whether a line about key may be logged now.
    bool Due(const std::string& key);
    void Tell(const std::string& line) const { log_(name_ + ": " + line); }

    void SetConnections(size_t n) { counts_.connections = static_cast<int>(n); }
    // The refusals of the server this one replaces, to count on from.
    void Carry(const std::array<uint64_t, kRefusals>& refused) { counts_.refused = refused; }
    const ServerCounts& Counts() const { return counts_; }

private:
    const std::string name_;
    const Log log_;
    ServerCounts counts_;
    std::map<std::string, std::chrono::steady_clock::time_point> logged_;
};

}  // namespace gateway
