#include "detect/cautocomm.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

const char kCandidateRates[] = "300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200";

}  // namespace

cAutoComm::cAutoComm(EventPump& pump) : pump_(pump) {
    std::stringstream rates(kCandidateRates);
    std::string piece;
    while (std::getline(rates, piece, ','))
        baudList_.push_back(static_cast<int32_t>(std::atol(piece.c_str())));
}

cAutoComm::~cAutoComm() {
    *alive_ = false;
    // While a scan runs the timer's ticks are the engine's alone: nobody
    // else would switch it off.
    if (oTimer_)
        oTimer_->SetEnabled(false);
    StopListening();
}

void cAutoComm::StopListening() {
    if (oComm_)
        oComm_->OnComm.Unlisten(onCommId_);
    if (oTimer_)
        oTimer_->Tick.Unlisten(tickId_);
    oComm_ = nullptr;
    oTimer_ = nullptr;
}

void cAutoComm::InitComm(cComm& oFrmComm, Timer& oFrmTimer, const ByteArray& arrSendBuff) {
    StopListening();
    oFrmComm.CloseComm();
    oFrmTimer.SetEnabled(false);
    lentInterval_ = oFrmTimer.Interval();
    oFrmTimer.SetInterval(kInitialWaitMs);
    oComm_ = &oFrmComm;
    onCommId_ = oFrmComm.OnComm.Listen([this] { OnComm(); });
    oTimer_ = &oFrmTimer;
    tickId_ = oFrmTimer.Tick.Listen([this] { OnTick(); });
    probeFrame_ = arrSendBuff;
    state_ = ScanState::Idle;
    comPort_ = 0;
    baudIndex_ = -1;
}

void cAutoComm::StartAutoDetect() {
    state_ = ScanState::NextCandidateDue;
    comPort_ = 0;
    baudIndex_ = -1;
    if (oTimer_)
        oTimer_->SetEnabled(true);
}

int32_t cAutoComm::Baudrate() const {
    if (baudIndex_ < 0 || baudIndex_ >= static_cast<int32_t>(baudList_.size()))
        return 0;
    return baudList_[static_cast<size_t>(baudIndex_)];
}

int cAutoComm::ReplyWaitMs(size_t probeBytes, int32_t rate) {
    const double bits = static_cast<double>(probeBytes) * 10;
    return static_cast<int>(std::nearbyint(bits / rate * 4.5 * 1000));
}

bool cAutoComm::PumpEvents() {
    const Presence alive = alive_;  // outlives the engine
    pump_.DoEvents();
    return *alive;  // no member from here on: the engine may be gone
}

void cAutoComm::OnTick() {
    if (!oTimer_)
        return;
    // Whichever listener of the timer heard this tick first, the engine
    // alone decides when the next one comes.
    oTimer_->SetEnabled(false);
    switch (state_) {
    case ScanState::NextCandidateDue:
        TakeNextCandidate();
        break;
    case ScanState::AwaitingAnswer:
        WaitEnded();
        break;
    case ScanState::AnswerReceived:
        AnswerReceived();
        break;
    case ScanState::Idle:
        break;
    }
    // The engine may be gone here (destroyed inside AllOK or during an
    // event-loop pass): nothing below may touch a member.
}

void cAutoComm::ReturnBorrowed() {
    oTimer_->SetEnabled(false);
    oTimer_->SetInterval(lentInterval_);
    if (oComm_->DataLen() > 0)
        oComm_->GetData();
}

void cAutoComm::RaiseAllOK() {
    ReturnBorrowed();
    const auto allOk = AllOK;  // a copy: the receiver may destroy the engine
    if (allOk)
        allOk();
}

void cAutoComm::TakeNextCandidate() {
    const int32_t upper = static_cast<int32_t>(baudList_.size()) - 1;
    if (baudIndex_ == upper || comPort_ == 0) {
        baudIndex_ = -1;
        ++comPort_;
        if (comPort_ > kLastPort) {
            RaiseAllOK();
            return;
        }
    }
    ++baudIndex_;
    if (StartDetect)
        StartDetect(comPort_, Baudrate());
    oComm_->CloseComm();
    if (!PumpEvents())
        return;
    openRefusal_ = oComm_->OpenComm(comPort_, Baudrate(), 0, 0) == 1 ? oComm_->LastRefusal() : 0;
    if (oComm_->PortOpen()) {
        // Whatever the store still holds belongs to no probe of this scan.
        if (oComm_->DataLen() > 0)
            oComm_->GetData();
        oComm_->SendData(probeFrame_);
        state_ = ScanState::AwaitingAnswer;
        frameChecks_ = 0;
        if (!PumpEvents())
            return;
        if (state_ == ScanState::AwaitingAnswer) {
            oTimer_->SetInterval(ReplyWaitMs(probeFrame_.size(), Baudrate()));
            if (oTimer_->Interval() < kMinReplyWaitMs)
                oTimer_->SetInterval(kMinReplyWaitMs);
            oTimer_->SetEnabled(true);
        }
        return;
    }
    if (EndDetect)
        EndDetect(comPort_, Baudrate(), false);
    baudIndex_ = upper;
    NextCandidateSoon();
}

void cAutoComm::WaitEnded() {
    // An answer has begun but its end is not yet signalled: wait for it.
    if (oComm_->DataLen() > 0 && frameChecks_ < kMaxFrameChecks) {
        ++frameChecks_;
        oTimer_->SetInterval(kFrameCheckMs);
        oTimer_->SetEnabled(true);
        return;
    }
    oComm_->CloseComm();
    NextCandidateSoon();
    if (EndDetect)
        EndDetect(comPort_, Baudrate(), false);
}

void cAutoComm::AnswerReceived() {
    // Bytes came after the last signal and have not yet come to rest: the
    // answer is still arriving, and its end will be signalled.
    if (oComm_->DataLen() > signalledLen_ && frameChecks_ < kMaxFrameChecks) {
        ++frameChecks_;
        oTimer_->SetInterval(kFrameCheckMs);
        oTimer_->SetEnabled(true);
        return;
    }
    ByteArray answer = oComm_->GetData();
    bool isContinue = false;
    oComm_->CloseComm();
    if (RecvData)
        RecvData(answer, isContinue);
    if (EndDetect)
        EndDetect(comPort_, Baudrate(), true);
    if (!isContinue) {
        RaiseAllOK();
        return;
    }
    NextCandidateSoon();
}

void cAutoComm::NextCandidateSoon() {
    oTimer_->SetEnabled(false);
    oTimer_->SetInterval(kNextCandidateMs);
    oTimer_->SetEnabled(true);
    state_ = ScanState::NextCandidateDue;
}

void cAutoComm::OnComm() {
    // Only an answer to the probe now awaited counts; a signal at any other
    // time (stale bytes, a late frame) would credit the wrong candidate.
    // Once an answer has been signalled, a further signal is its rest after
    // a pause: it stays in the store to be taken with the rest, and the
    // wait starts again, as for the window's own requests.
    const bool awaited =
        state_ == ScanState::AwaitingAnswer || (state_ == ScanState::AnswerReceived && frameChecks_ < kMaxFrameChecks);
    if (!awaited || !oComm_ || oComm_->DataLen() == 0) {
        if (oComm_ && oComm_->DataLen() > 0 && state_ != ScanState::AnswerReceived)
            oComm_->GetData();
        return;
    }
    if (state_ == ScanState::AnswerReceived)
        ++frameChecks_;
    signalledLen_ = oComm_->DataLen();
    oTimer_->SetEnabled(false);
    oTimer_->SetInterval(kInitialWaitMs);
    oTimer_->SetEnabled(true);
    state_ = ScanState::AnswerReceived;
}
