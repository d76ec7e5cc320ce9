// The metrics (/metrics), the status page (/) and the health check
// (/healthz) over HTTP/1.1, on QTcpServer in the gateway's main thread.
// Read-only: GET and HEAD only, any other method 405. Every connection is
// bounded (gateway/httpparse.h reads the requests): so many at once, each
// closed when idle, a request begun to be finished within kRequestMs, and
// a peer outside allow refused, so that no client can take the main thread,
// the memory or the descriptors the buses and Modbus TCP need.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "gateway/config.h"
#include "gateway/health.h"
#include "gateway/serverbounds.h"
#include "gateway/servicestate.h"

class QTcpServer;

namespace gateway {

class HttpServer : public QObject {
public:
    static constexpr int kRequestMs = 5000;  // a request begun must end within this
    // After an answer with "Connection: close" has gone out whole: how long
    // the rest the peer sends is read and dropped, so that the answer is not
    // lost to a reset.
    static constexpr int kLingerMs = 2000;

    HttpServer(const HttpConfig& config, std::function<ServiceState()> state, std::function<Health()> health,
               std::function<void(const std::string&)> log);
    ~HttpServer() override;

    // False, with the reason, when the address cannot be listened on.
    bool Listen(std::string& why);
    int Port() const;
    ServerBounds& Bounds() { return bounds_; }

private:
    struct Connection;

    void Accept();
    void Read(uint64_t id);
    // Some of what was written has gone out.
    void Written(uint64_t id);
    void Answer(Connection& c, const std::string& bytes, bool close);
    // After the last answer, once it has gone: the writing end shut, then
    // kLingerMs for the peer to close.
    void Linger(Connection& c);
    void Expire(uint64_t id);
    // The next deadline of the connection: its request's, or its idleness'.
    void Arm(Connection& c);
    void Drop(uint64_t id);

    const HttpConfig config_;
    const std::function<ServiceState()> state_;
    const std::function<Health()> health_;
    ServerBounds bounds_;
    QTcpServer* server_ = nullptr;  // owned as a child
    std::map<uint64_t, std::unique_ptr<Connection>> connections_;
    uint64_t nextId_ = 1;
};

}  // namespace gateway
