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
    if (comm_.PortOpen())
        return pcomm::kBusy;
    settings_ = settings;
    switch (comm_.OpenComm(port_, settings.baud, settings.stopIndex, settings.parityIndex)) {
    case 0:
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

void LineStack::Close() {
    engine_.FailAll(Failure::Cancelled);
    comm_.CloseComm();
}

}  // namespace engine
