// One module line for the command line: the port opened through the port
// object, requests through the request engine with the quick frame end, and
// each request waited for before the next command step.
#pragma once

#include <string>

#include "base/clock.h"
#include "cli/options.h"
#include "engine/engine.h"
#include "engine/fastframing.h"
#include "qtcore/qtcoreplatform.h"
#include "serial/ccomm.h"
#include "serial/pcomm.h"

namespace cli {

class Line {
public:
    Line(PComm& library, int port, LineOptions options);

    // 0, or the library's refusal.
    int Open();
    // Closes the port and opens it again at other line settings (a module
    // followed to the ones just written): 0, or the library's refusal.
    int Reopen(const LineOptions& options);
    engine::Reply Transact(const engine::Request& request);
    engine::Reply Transact(const engine::Request& request, int timeoutMs, int retries);
    // The request goes out after those before it; done gets its answer from
    // the event loop.
    void Submit(const engine::Request& request, engine::RequestEngine::Done done);
    const LineOptions& Options() const { return options_; }

private:
    int port_;
    LineOptions options_;
    SystemClock clock_;
    QtTimer poll_;
    cComm comm_;
    engine::FastFraming framing_;
    engine::RequestEngine engine_;
};

// Why a request failed, for people.
std::string Problem(const engine::Reply& reply, int timeoutMs);

}  // namespace cli
