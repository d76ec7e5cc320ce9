/*
 * Answers three fixed paths over HTTP from callbacks that supply the state and the health on each
 * request, so nothing is cached here. Listen must succeed before requests arrive; handleRequest
 * then picks the page and Answer writes it. An unknown path is declined there and ends in
 * missingHandler as a 404.
 */
#include "gateway/httpserver.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>

#include "gateway/metrics.h"
#include "gateway/statuspage.h"

namespace gateway {

namespace {

using Status = QHttpServerResponder::StatusCode;

struct Page {
    Status status = Status::Ok;
    QByteArray type;
    QByteArray body;
};

// A HEAD answer has the headers a GET would have, the length included, and
// no body.
void Answer(QHttpServerResponder responder, const QHttpServerRequest& request, const Page& page,
            const QByteArray& allow = {}) {
    // The responder writes straight to the connection, so the order is that of HTTP itself: status
    // line, headers, then body.
    responder.writeStatusLine(page.status);
    responder.writeHeader("Content-Type", page.type);
    // Taken from the page and not from what is sent, so a HEAD answer still tells the length a GET
    // would have.
    responder.writeHeader("Content-Length", QByteArray::number(page.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    if (!allow.isEmpty())
        responder.writeHeader("Allow", allow);
    responder.writeBody(request.method() == QHttpServerRequest::Method::Head ? QByteArray() : page.body);
}

// Adds the final newline itself; callers pass the text without one.
Page Text(Status status, const std::string& text) {
    return {status, "text/plain; charset=utf-8", QByteArray::fromStdString(text + "\n")};
}

}  // namespace

HttpServer::HttpServer(const HttpConfig& config, std::function<ServiceState()> state, std::function<Health()> health,
                       std::function<void(const std::string&)> log)
    : config_(config), state_(std::move(state)), health_(std::move(health)), log_(std::move(log)) {}

bool HttpServer::Listen(std::string& why) {
    // Kept even when listening fails; Port() therefore asks isListening() too and gives 0 then.
    server_ = new QTcpServer(this);
    // Qt takes "::" as IPv6 only; Any is both.
    const QHostAddress host =
        config_.host == "::" ? QHostAddress(QHostAddress::Any) : QHostAddress(QString::fromStdString(config_.host));
    // A colon occurs only in an IPv6 address here, and brackets keep it apart from the port: "::1"
    // with 8080 is told as [::1]:8080.
    const bool v6 = config_.host.find(':') != std::string::npos;
    const std::string where = v6 ? "[" + config_.host + "]" : config_.host;
    if (!server_->listen(host, static_cast<quint16>(config_.port))) {
        why = "HTTP: cannot listen on " + where + ":" + std::to_string(config_.port) + ": " +
              server_->errorString().toStdString();
        return false;
    }
    // Bound only once it listens, so a failed Listen leaves no server attached to the HTTP side.
    bind(server_);
    // Port() gives the port really in use: a configured 0 lets the system choose one, and the log
    // then names it.
    log_("HTTP: listening on " + where + ":" + std::to_string(Port()) +
         ": metrics at /metrics, status page at /, health at /healthz");
    return true;
}

int HttpServer::Port() const { return server_ && server_->isListening() ? server_->serverPort() : 0; }

bool HttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    const bool known = path == "/" || path == "/metrics" || path == "/healthz";
    // False passes the request on to missingHandler. The path is tested before the method, so a
    // POST to an unknown path gets 404, not 405.
    if (!known)
        return false;
    const auto method = request.method();
    if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
        Answer(makeResponder(request, socket), request, Text(Status::MethodNotAllowed, "only GET and HEAD"),
               "GET, HEAD");
        return true;
    }
    if (path == "/metrics") {
        Answer(makeResponder(request, socket), request,
               {Status::Ok, kMetricsContentType, QByteArray::fromStdString(MetricsText(state_()))});
    } else if (path == "/healthz") {
        // Asked once, so that the status code and the text come from the same judgement; a stuck
        // thread gives 503 with its name in the body.
        const Health health = health_();
        Answer(makeResponder(request, socket), request,
               Text(health.Ok() ? Status::Ok : Status::ServiceUnavailable, health.Text()));
    } else {
        Answer(makeResponder(request, socket), request,
               {Status::Ok, "text/html; charset=utf-8", QByteArray::fromStdString(StatusPage(state_()))});
    }
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    Answer(makeResponder(request, socket), request, Text(Status::NotFound, "not found: try /, /metrics or /healthz"));
}

}  // namespace gateway
