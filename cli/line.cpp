/*
 * Sends requests over one serial line and lets callers wait for each answer. Submit queues a
 * request and returns, while Transact runs a local event loop until the reply arrives. Both share
 * one stack, so each sets its own timeout and retries first.
 */
#include "cli/line.h"

#include <QEventLoop>

#include <cstdio>

#include "engine/pipeline.h"

namespace cli {

namespace {

// One frame a line, in English: "sent: 01 03 00 28 00 01 04 02".
void Trace(const char* label, const ByteArray& bytes) {
    std::fprintf(stderr, "%s %s\n", label, rtu::GetHEXString(bytes).c_str());
}

// The order is baud, stop, parity, whereas commission::LineSettings takes parity before stop.
engine::PortSettings SettingsOf(const LineOptions& options) {
    return {options.baud, options.stopIndex, options.parityIndex};
}

}  // namespace

Line::Line(PComm& library, int port, LineOptions options)
    : options_(options), stack_(library, clock_, poll_, port, options.timeoutMs, options.retries) {
    if (options_.trace) {
        stack_.Requests().Sent.Listen([](const ByteArray& frame) { Trace("sent:", frame); });
        stack_.Requests().Received.Listen([](const ByteArray& frame) { Trace("received:", frame); });
    }
}

int Line::Open() { return stack_.Open(SettingsOf(options_)); }

// Timeout, retries and trace are kept. The new settings are stored before the port is reopened, so
// Options() reports them even after a refusal.
int Line::Reopen(const LineOptions& options) {
    options_.baud = options.baud;
    options_.stopIndex = options.stopIndex;
    options_.parityIndex = options.parityIndex;
    return stack_.Reopen(SettingsOf(options_));
}

void Line::Submit(const engine::Request& request, engine::RequestEngine::Done done) {
    // Set again each time, as a Transact may have left shorter limits on the stack.
    stack_.SetTimeout(options_.timeoutMs);
    stack_.SetRetries(options_.retries);
    stack_.Submit(request, std::move(done));
}

engine::Reply Line::Transact(const engine::Request& request) {
    return Transact(request, options_.timeoutMs, options_.retries);
}

engine::Reply Line::Transact(const engine::Request& request, int timeoutMs, int retries) {
    stack_.SetTimeout(timeoutMs);
    stack_.SetRetries(retries);
    engine::Reply reply;
    bool done = false;
    QEventLoop loop;
    stack_.Submit(request, [&](const engine::Reply& r) {
        reply = r;
        done = true;
        loop.quit();
    });
    // The reply may come inside Submit; quit() would then precede exec(), which would wait
    // forever.
    if (!done)
        loop.exec();
    if (!done)  // the loop was left some other way: the request must not outlive this frame
        stack_.FailAll(engine::Failure::Cancelled);
    return reply;
}

std::string Problem(const engine::Reply& reply, int timeoutMs) {
    if (reply.failure == engine::Failure::NoAnswer)
        return "no answer within " + std::to_string(timeoutMs) + " ms";
    return engine::Describe(reply);
}

}  // namespace cli
