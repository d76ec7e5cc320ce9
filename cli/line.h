// One module line for the command line: the line stack at the options the
// command was given, and each request waited for before the next command
// step.
#pragma once

#include <string>

#include "base/clock.h"
#include "cli/options.h"
#include "engine/engine.h"
#include "engine/linestack.h"
#include "qtcore/qtcoreplatform.h"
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
    LineOptions options_;
    SystemClock clock_;
    QtTimer poll_;
    engine::LineStack stack_;
};

// Why a request failed, for people.
std::string Problem(const engine::Reply& reply, int timeoutMs);

}  // namespace cli
