#include "engine/pipeline.h"

RequestPipeline::RequestPipeline(cComm& comm, Timer& timer1, Timer& giveUp, Shell shell)
    : comm_(comm), timer1_(timer1), giveUp_(giveUp), shell_(std::move(shell)) {
    engine_ = std::make_unique<engine::RequestEngine>(*this);
    engine_->Sent.Listen([this](const ByteArray& frame) {
        if (AllowMonitor && !quiet_)
            shell_.appendMonitor(shell_.sentPrefix + "\r\n" + rtu::GetHEXString(frame));
    });
    engine_->Unsolicited.Listen([this](const ByteArray& frame) { LogAnswer(frame); });
    onCommId_ = comm_.OnComm.Listen([this] { oComm_OnComm(); });
    lostId_ = comm_.OnLost.Listen([this] { PortLost(); });
    tickId_ = timer1_.Tick.Listen([this] { Timer1_Tick(); });
    giveUp_.SetEnabled(false);
    giveUp_.SetInterval(kGiveUpMs);
    giveUpId_ = giveUp_.Tick.Listen([this] {
        giveUp_.SetEnabled(false);
        if (Failed)
            Failed(engine::Failure::NoAnswer);
    });
}

RequestPipeline::~RequestPipeline() {
    comm_.OnComm.Unlisten(onCommId_);
    comm_.OnLost.Unlisten(lostId_);
    timer1_.Tick.Unlisten(tickId_);
    giveUp_.SetEnabled(false);
    giveUp_.Tick.Unlisten(giveUpId_);
    engine_.reset();
}

bool RequestPipeline::SendCommand(const std::string& text) { return SendCommand(text, PendingCmd); }

bool RequestPipeline::SendCommand(const std::string& text, int32_t code, Ended ended) {
    const auto body = rtu::GetByteArrForHexString(text, " ");
    const auto request = body ? engine::Decode(*body) : std::nullopt;
    if (!request)
        return false;
    engine_->Submit(
        *request,
        [this, request = *request, ended = std::move(ended)](const engine::Reply& reply) {
            Answered(reply);
            if (ended && reply.failure != engine::Failure::PortClosed && reply.failure != engine::Failure::Cancelled)
                ended(request, reply);
        },
        [this, code] {
            PendingCmd = code;
            quiet_ = false;
        });
    return true;
}

void RequestPipeline::Submit(const engine::Request& request, engine::RequestEngine::Done done, bool logged) {
    engine_->Submit(
        request,
        [this, done = std::move(done), logged](const engine::Reply& reply) {
            if (logged && !reply.answer.empty())
                LogAnswer(reply.answer);
            if (done)
                done(reply);
        },
        [this, logged] {
            PendingCmd = 0;
            quiet_ = !logged;
        });
}

void RequestPipeline::DropRequests() { engine_->FailAll(engine::Failure::Cancelled); }

engine::Failure RequestPipeline::Transmit(const ByteArray& frame) {
    if (!comm_.PortOpen())
        return comm_.Lost() ? engine::Failure::PortLost : engine::Failure::PortClosed;
    // Whatever came before the request (the rest of an answer given up on)
    // belongs to no answer of ours, and neither does the response timer its
    // end started: left running, it would take the answer before it is
    // whole wherever the answer takes longer than 300 ms on the line.
    if (comm_.DataLen() > 0)
        comm_.GetData();
    if (PendingCmd != kDetecting)
        timer1_.SetEnabled(false);
    transmitting_ = true;
    const bool written = comm_.SendData(frame);
    transmitting_ = false;
    if (!written)
        return comm_.PortOpen() ? engine::Failure::NoAnswer : engine::Failure::PortLost;
    requestEndMs_ = RequestEndMs(comm_.TickNow(), frame.size(), comm_.Baudrate());
    giveUp_.SetEnabled(true);
    return engine::Failure::None;
}

// A request awaiting its answer fails now; those behind it fail as they
// come to the line. The window tells the user once, from the port object.
void RequestPipeline::PortLost() {
    if (PendingCmd != kDetecting)
        timer1_.SetEnabled(false);
    const bool awaiting = giveUp_.Enabled();
    giveUp_.SetEnabled(false);
    if (awaiting && !transmitting_ && Failed)
        Failed(engine::Failure::PortLost);
}

void RequestPipeline::StopWaiting() { giveUp_.SetEnabled(false); }

void RequestPipeline::oComm_OnComm() {
    if (PendingCmd == kDetecting)
        return;
    // The end of bytes drained before a write: there is nothing to take,
    // and a response timer started now would cut short the answer that is
    // on its way.
    if (comm_.DataLen() == 0)
        return;
    timer1_.SetEnabled(false);
    timer1_.SetEnabled(true);
    if (giveUp_.Enabled())
        giveUp_.SetEnabled(true);  // an answer is coming to rest: its wait starts anew
}

// While a scan has the timer, its ticks are the detection engine's alone:
// this handler leaves the timer as the detection engine set it, whichever of
// the two hears a tick first.
void RequestPipeline::Timer1_Tick() {
    if (PendingCmd == kDetecting)
        return;
    timer1_.SetEnabled(false);
    ProcessResponse();
}

void RequestPipeline::ProcessResponse() {
    RxFrame = comm_.GetData();
    if (RxFrame.size() < 2)
        return;
    // The module's own time, not the 100 ms of silence and 300 ms of wait
    // that end the frame here; known to the port's poll interval only.
    const auto ms = static_cast<int32_t>(comm_.LastRxTick() - requestEndMs_);
    endedAnswerTime_ = engine::AnswerTime{ms > 0 ? ms : 0, cComm::kPollIntervalMs};
    if (FrameEnded)
        FrameEnded(RxFrame);
}

void RequestPipeline::Answered(const engine::Reply& reply) {
    switch (reply.failure) {
    case engine::Failure::PortClosed:
        shell_.portClosedMessage("串口未打开!");
        return;
    case engine::Failure::Cancelled:
    case engine::Failure::PortLost:
        return;
    case engine::Failure::None:
        // PendingCmd is this request's code, set when it went out.
        shell_.decode(reply.answer, PendingCmd);
        break;
    default:
        break;
    }
    LogAnswer(reply.answer);
}

// Every frame that passes the CRC test is logged, after its decoding; a
// frame that does not leaves no trace.
void RequestPipeline::LogAnswer(const ByteArray& frame) {
    if (!rtu::CheckCRC(frame, static_cast<int16_t>(frame.size())))
        return;
    if (AllowMonitor)
        shell_.appendMonitor(shell_.receivedPrefix + "\r\n" + rtu::GetHEXString(frame));
}
