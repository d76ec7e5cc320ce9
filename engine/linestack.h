// One module line as a program that waits on each request puts it
// together: a numbered port through the serial library, the quick frame end
// on it and the request engine in front. Opening, opening again at other
// settings, losing the port and sending requests all go through here, so the
// command line and the gateway cannot drift apart in how they do it.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "base/event.h"
#include "base/timer.h"
#include "engine/engine.h"
#include "engine/fastframing.h"
#include "serial/ccomm.h"
#include "serial/pcomm.h"

namespace engine {

// How the port is set: the rate in baud and the indexes of the line tables.
struct PortSettings {
    int32_t baud = 9600;
    int32_t stopIndex = 0;
    int32_t parityIndex = 0;
};

class LineStack {
public:
    // poll is lent to the framing; the owner's event loop must run it.
    LineStack(PComm& library, Clock& clock, Timer& poll, int port, int timeoutMs, int retries,
              FastFraming::Pause pause = FastFraming::Sleep);
    LineStack(const LineStack&) = delete;
    LineStack& operator=(const LineStack&) = delete;

    // 0 when the port opens, else why not in the library's terms:
    // pcomm::kBadParameter for a rate the line tables do not know,
    // pcomm::kBusy when this line is open already.
    int Open(const PortSettings& settings);
    // Ends what is waiting or on the line as cancelled, closes the port and
    // opens it at these settings (a module followed to the ones just
    // written): as Open.
    int Reopen(const PortSettings& settings);
    // Ends what is waiting or on the line as cancelled and closes the port.
    void Close();
    bool IsOpen() const { return comm_.PortOpen(); }

    // Who switches the line's RS-485 transceiver, applied at every opening
    // from the next on; Mode::Off leaves the device as it is.
    void SetDirectionControl(const direction::Control& control) { direction_ = control; }
    // Why the device did not take direction control at the last opening
    // (the library's result), told once for the stack's life: 0 after
    // that, and whenever the device took it.
    int DirectionRefusalToTell();

    // For the requests that start from now on.
    void SetTimeout(int ms) { framing_.SetTimeout(ms); }
    void SetRetries(int retries) { engine_.SetRetries(retries); }
    void Submit(const Request& request, RequestEngine::Done done) { engine_.Submit(request, std::move(done)); }
    void FailAll(Failure why) { engine_.FailAll(why); }

    int Port() const { return port_; }
    const PortSettings& Settings() const { return settings_; }
    // Its events: frames sent and received, replies.
    RequestEngine& Requests() { return engine_; }

    // The port's device went away; the port is closed by then, and the
    // request on the line ends as PortLost. Once per loss.
    Event<> Lost;

private:
    int port_;
    PortSettings settings_;
    direction::Control direction_;
    int directionRefusal_ = 0;
    bool directionRefusalTold_ = false;
    cComm comm_;
    FastFraming framing_;
    RequestEngine engine_;
};

}  // namespace engine
