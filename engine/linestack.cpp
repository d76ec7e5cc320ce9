/*
 * Joins port, framing and engine into one line that is opened, reopened and closed as a whole.
 * Open turns the port's result into a library code, 0 for success, and remembers separately
 * whether direction control was refused.
 */
#include "engine/linestack.h"

namespace engine {

LineStack::LineStack(PComm& library, Clock& clock, Timer& poll, int port, int timeoutMs, int retries,
                     FastFraming::Pause pause)
    : port_(port),
      comm_(library, clock),
      framing_(comm_, poll, clock, timeoutMs, std::move(pause)),
      engine_(framing_, retries) {
    comm_.OnLost.Listen([this] { Lost.Raise(); });
}

int LineStack::Open(const PortSettings& settings) {
    // Refused before settings_ is touched, so the open port's settings stay on record.
    if (comm_.PortOpen())
        return pcomm::kBusy;
    settings_ = settings;
    switch (comm_.OpenComm(port_, settings.baud, settings.stopIndex, settings.parityIndex)) {
    case 0:
        // A device that cannot switch the transceiver is still a line: a
        // converter with its own direction control needs none.
        directionRefusal_ = direction_.mode == direction::Mode::Off ? 0 : comm_.SetDirectionControl(direction_);
        return 0;
    case 3:
        return pcomm::kBadParameter;
    default:
        return comm_.LastRefusal();
    }
}

int LineStack::Reopen(const PortSettings& settings) {
    Close();
    return Open(settings);
}

int LineStack::DirectionRefusalToTell() {
    if (directionRefusal_ == 0 || directionRefusalTold_)
        return 0;
    directionRefusalTold_ = true;
    return directionRefusal_;
}

void LineStack::Close() {
    // Failed first, so that pending requests end as Cancelled and their receivers run before the
    // port is closed.
    engine_.FailAll(Failure::Cancelled);
    comm_.CloseComm();
}

}  // namespace engine
