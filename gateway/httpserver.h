// The metrics (/metrics), the status page (/) and the health check
// (/healthz) over HTTP, on Qt's HTTP server in the gateway's main thread.
// Read-only: GET and HEAD only, any other method 405.
#pragma once

#include <QAbstractHttpServer>

#include <functional>
#include <string>

#include "gateway/config.h"
#include "gateway/health.h"
#include "gateway/servicestate.h"

class QTcpServer;

namespace gateway {

class HttpServer : public QAbstractHttpServer {
public:
    HttpServer(const HttpConfig& config, std::function<ServiceState()> state, std::function<Health()> health,
               std::function<void(const std::string&)> log);

    // False, with the reason, when the address cannot be listened on.
    bool Listen(std::string& why);
    int Port() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    HttpConfig config_;
    std::function<ServiceState()> state_;
    std::function<Health()> health_;
    std::function<void(const std::string&)> log_;
    QTcpServer* server_ = nullptr;  // owned as a child
};

}  // namespace gateway
