#include "engine/pipeline.h"

// The give-up timer as the quick frame end sees it: the same switch and
// interval, its ticks handed on by the pipeline while a quick request is on
// the line. A request is the one or the other, so the two never want the
// timer at once.
class RequestPipeline::LentTimer : public Timer {
public:
    explicit LentTimer(Timer& timer) : timer_(timer) {}
    void SetEnabled(bool on) override { timer_.SetEnabled(on); }
    bool Enabled() const override { return timer_.Enabled(); }
    void SetInterval(int ms) override { timer_.SetInterval(ms); }
    int Interval() const override { return timer_.Interval(); }
    std::unique_ptr<ReadyWatch> NewReadyWatch() override { return timer_.NewReadyWatch(); }

private:
    Timer& timer_;
};

RequestPipeline::RequestPipeline(cComm& comm, Timer& timer1, Timer& giveUp, Shell shell,
                                 engine::FastFraming::Pause pause)
    : comm_(comm), timer1_(timer1), giveUp_(giveUp), shell_(std::move(shell)) {
    lent_ = std::make_unique<LentTimer>(giveUp_);
    fast_ = std::make_unique<engine::FastFraming>(comm_, *lent_, comm_.TimeSource(), kGiveUpMs, std::move(pause));
    fast_->FrameEnded = [this](const ByteArray& bytes) {
        QuickEnded();
        endedAnswerTime_ = fast_->EndedAnswerTime();
        if (FrameEnded)
            FrameEnded(bytes);
    };
    fast_->Failed = [this](engine::Failure why) {
        QuickEnded();
        if (Failed)
            Failed(why);
    };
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
    giveUpId_ = giveUp_.Tick.Listen([this] { GiveUpTick(); });
}

RequestPipeline::~RequestPipeline() {
    comm_.OnComm.Unlisten(onCommId_);
    comm_.OnLost.Unlisten(lostId_);
    timer1_.Tick.Unlisten(tickId_);
    giveUp_.SetEnabled(false);
    giveUp_.Tick.Unlisten(giveUpId_);
    engine_.reset();
    fast_.reset();
    comm_.HoldPoll(false);
}

void RequestPipeline::GiveUpTick() {
    if (quickWaiting_) {
        lent_->Tick.Raise();
        return;
    }
    giveUp_.SetEnabled(false);
    if (Failed)
        Failed(engine::Failure::NoAnswer);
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
            quick_ = false;
        });
    return true;
}

void RequestPipeline::Submit(const engine::Request& request, engine::RequestEngine::Done done, bool logged) {
    engine_->Submit(
        request,
        [this, done = std::move(done), logged](const engine::Reply& reply) {
            if (logged)
                LogReceived(reply.answer);
            if (done)
                done(reply);
        },
        [this, logged] {
            PendingCmd = 0;
            quiet_ = !logged;
            quick_ = true;
        });
}

void RequestPipeline::DropRequests() { engine_->FailAll(engine::Failure::Cancelled); }

engine::Failure RequestPipeline::Transmit(const ByteArray& frame) {
    if (quick_)
        return TransmitQuick(frame);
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
    // Right after a quick answer the module still needs the silence that
    // tells it where this frame begins.
    fast_->KeepSilence();
    transmitting_ = true;
    const bool written = comm_.SendData(frame);
    transmitting_ = false;
    if (!written)
        return comm_.PortOpen() ? engine::Failure::NoAnswer : engine::Failure::PortLost;
    requestEndMs_ = RequestEndMs(comm_.TickNow(), frame.size(), comm_.Baudrate());
    giveUp_.SetInterval(kGiveUpMs);  // the quick frame end may have left its own
    giveUp_.SetEnabled(true);
    return engine::Failure::None;
}

// The quick frame end reads the line itself: what the poll took before
// belongs to no answer, nor does a response timer its end started, and the
// poll keeps off the line until the answer has ended.
engine::Failure RequestPipeline::TransmitQuick(const ByteArray& frame) {
    if (comm_.DataLen() > 0)
        comm_.GetData();
    timer1_.SetEnabled(false);
    giveUp_.SetEnabled(false);
    comm_.HoldPoll(true);
    quickWaiting_ = true;
    transmitting_ = true;
    const engine::Failure refused = fast_->Transmit(frame);
    transmitting_ = false;
    if (refused != engine::Failure::None)
        QuickEnded();
    return refused;
}

void RequestPipeline::QuickEnded() {
    quickWaiting_ = false;
    comm_.HoldPoll(false);
}

// A request awaiting its answer fails now; those behind it fail as they
// come to the line. The window tells the user once, from the port object.
void RequestPipeline::PortLost() {
    // While a quick answer is awaited only its framing reads the line, and
    // it tells the loss it saw itself.
    if (quickWaiting_)
        return;
    if (PendingCmd != kDetecting)
        timer1_.SetEnabled(false);
    const bool awaiting = giveUp_.Enabled();
    giveUp_.SetEnabled(false);
    if (awaiting && !transmitting_ && Failed)
        Failed(engine::Failure::PortLost);
}

void RequestPipeline::StopWaiting() {
    fast_->StopWaiting();
    QuickEnded();
    quick_ = false;
    giveUp_.SetEnabled(false);
}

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
    LogReceived(reply.answer);
}

// A request's answer is logged after its decoding, whether it was taken or
// not: the bytes of one that failed come before the line that says why, so
// that a bad CRC or a garbled answer can be read for what it was.
void RequestPipeline::LogReceived(const ByteArray& frame) {
    if (AllowMonitor && !frame.empty())
        shell_.appendMonitor(shell_.receivedPrefix + "\r\n" + rtu::GetHEXString(frame));
}

// Bytes nobody asked for are logged only when they pass the CRC test:
// noise on an idle line leaves no trace.
void RequestPipeline::LogAnswer(const ByteArray& frame) {
    if (rtu::CheckCRC(frame, static_cast<int16_t>(frame.size())))
        LogReceived(frame);
}
