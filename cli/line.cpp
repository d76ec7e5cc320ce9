#include "cli/line.h"

#include <QEventLoop>

#include <cstdio>

namespace cli {

namespace {

void Trace(const char* label, const ByteArray& bytes) {
    std::fprintf(stderr, "%s\n%s\n", label, rtu::GetHEXString(bytes).c_str());
}

}  // namespace

Line::Line(PComm& library, int port, LineOptions options)
    : port_(port),
      options_(options),
      comm_(library, clock_),
      framing_(comm_, poll_, clock_, options.timeoutMs),
      engine_(framing_, options.retries) {
    if (options_.trace) {
        engine_.Sent.Listen([](const ByteArray& frame) { Trace("发送: ", frame); });
        engine_.Received.Listen([](const ByteArray& frame) { Trace("接收: ", frame); });
    }
}

int Line::Open() {
    const int32_t result = comm_.OpenComm(port_, options_.baud, options_.stopIndex, options_.parityIndex);
    if (result == 3)
        return pcomm::kBadParameter;
    if (result == 2)
        return pcomm::kBusy;
    return result == 0 ? 0 : comm_.LastRefusal();
}

int Line::Reopen(const LineOptions& options) {
    engine_.FailAll(engine::Failure::Cancelled);
    comm_.CloseComm();
    options_.baud = options.baud;
    options_.stopIndex = options.stopIndex;
    options_.parityIndex = options.parityIndex;
    return Open();
}

void Line::Submit(const engine::Request& request, engine::RequestEngine::Done done) {
    framing_.SetTimeout(options_.timeoutMs);
    engine_.SetRetries(options_.retries);
    engine_.Submit(request, std::move(done));
}

engine::Reply Line::Transact(const engine::Request& request) {
    return Transact(request, options_.timeoutMs, options_.retries);
}

engine::Reply Line::Transact(const engine::Request& request, int timeoutMs, int retries) {
    framing_.SetTimeout(timeoutMs);
    engine_.SetRetries(retries);
    engine::Reply reply;
    bool done = false;
    QEventLoop loop;
    engine_.Submit(request, [&](const engine::Reply& r) {
        reply = r;
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    if (!done)  // the loop was left some other way: the request must not outlive this frame
        engine_.FailAll(engine::Failure::Cancelled);
    return reply;
}

std::string Problem(const engine::Reply& reply, int timeoutMs) {
    if (reply.failure == engine::Failure::NoAnswer)
        return "no answer within " + std::to_string(timeoutMs) + " ms";
    return engine::Describe(reply);
}

}  // namespace cli
