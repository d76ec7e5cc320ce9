#include "detect/cautocomm.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

const char kCandidateRates[] = "300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200";

}  // namespace

cAutoComm::cAutoComm(EventPump& pump) : pump_(pump) {
    std::stringstream rates(kCandidateRates);
    std::string piece;
    while (std::getline(rates, piece, ','))
        baudList_.push_back(static_cast<int32_t>(std::atol(piece.c_str())));
}

cAutoComm::~cAutoComm() { StopListening(); }

void cAutoComm::StopListening() {
    if (oComm_)
        oComm_->OnComm.Unlisten(onCommId_);
    if (oTimer_)
        oTimer_->Tick.Unlisten(tickId_);
    oComm_ = nullptr;
    oTimer_ = nullptr;
}

void cAutoComm::Abandon() {
    if (oTimer_)
        oTimer_->SetEnabled(false);
    StopListening();
    if (ticksRunning_ > 0)
        abandoned_ = true;
    else
        delete this;
}

void cAutoComm::InitComm(cComm& oFrmComm, Timer& oFrmTimer, const ByteArray& arrSendBuff) {
    StopListening();
    oFrmComm.CloseComm();
    oFrmTimer.SetEnabled(false);
    oFrmTimer.SetInterval(kInitialWaitMs);
    oComm_ = &oFrmComm;
    onCommId_ = oFrmComm.OnComm.Listen([this] { OnComm(); });
    oTimer_ = &oFrmTimer;
    tickId_ = oFrmTimer.Tick.Listen([this] { OnTick(); });
    probeFrame_ = arrSendBuff;
    detectState_ = 0;
    comPort_ = 0;
    baudIndex_ = -1;
}

void cAutoComm::StartAutoDetect() {
    detectState_ = 1;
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
    pump_.DoEvents();
    return !abandoned_;
}

void cAutoComm::OnTick() {
    if (!oTimer_)
        return;
    ++ticksRunning_;
    oTimer_->SetEnabled(false);
    switch (detectState_) {
    case 1:
        TakeNextCandidate();
        break;
    case 2:
        WaitEnded();
        break;
    case 3:
        AnswerReceived();
        break;
    default:
        break;
    }
    // The engine may be gone here: after AllOK (its receiver may destroy it)
    // nothing below may touch a member. An abandoned engine deletes itself.
}

void cAutoComm::RaiseAllOK() {
    const auto allOk = AllOK;  // a copy: the receiver may destroy the engine
    --ticksRunning_;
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
    if (!PumpEvents()) {
        delete this;
        return;
    }
    oComm_->OpenComm(comPort_, Baudrate(), 0, 0);
    if (oComm_->PortOpen()) {
        // Whatever the store still holds belongs to no probe of this scan.
        if (oComm_->DataLen() > 0)
            oComm_->GetData();
        oComm_->SendData(probeFrame_);
        detectState_ = 2;
        frameChecks_ = 0;
        if (!PumpEvents()) {
            delete this;
            return;
        }
        if (detectState_ == 2) {
            oTimer_->SetInterval(ReplyWaitMs(probeFrame_.size(), Baudrate()));
            if (oTimer_->Interval() < kMinReplyWaitMs)
                oTimer_->SetInterval(kMinReplyWaitMs);
            oTimer_->SetEnabled(true);
        }
        --ticksRunning_;
        return;
    }
    if (EndDetect)
        EndDetect(comPort_, Baudrate(), false);
    baudIndex_ = upper;
    CommonTail();
    --ticksRunning_;
}

void cAutoComm::WaitEnded() {
    // An answer has begun but its end is not yet signalled: wait for it.
    if (oComm_->DataLen() > 0 && frameChecks_ < kMaxFrameChecks) {
        ++frameChecks_;
        oTimer_->SetInterval(kFrameCheckMs);
        oTimer_->SetEnabled(true);
        --ticksRunning_;
        return;
    }
    oComm_->CloseComm();
    oTimer_->SetEnabled(false);
    oTimer_->SetInterval(kNextCandidateMs);
    oTimer_->SetEnabled(true);
    detectState_ = 1;
    if (EndDetect)
        EndDetect(comPort_, Baudrate(), false);
    --ticksRunning_;
}

void cAutoComm::AnswerReceived() {
    rxData_ = oComm_->GetData();
    continueFlag_ = false;
    oComm_->CloseComm();
    if (RecvData)
        RecvData(rxData_, continueFlag_);
    if (EndDetect)
        EndDetect(comPort_, Baudrate(), true);
    if (!continueFlag_) {
        RaiseAllOK();
        return;
    }
    CommonTail();
    --ticksRunning_;
}

void cAutoComm::CommonTail() {
    oTimer_->SetEnabled(false);
    oTimer_->SetInterval(kNextCandidateMs);
    oTimer_->SetEnabled(true);
    detectState_ = 1;
}

void cAutoComm::OnComm() {
    // Only an answer to the probe now awaited counts; a signal at any other
    // time (stale bytes, a late frame) would credit the wrong candidate.
    if (detectState_ != 2 || !oComm_ || oComm_->DataLen() == 0) {
        if (oComm_ && oComm_->DataLen() > 0)
            oComm_->GetData();
        return;
    }
    oTimer_->SetEnabled(false);
    oTimer_->SetInterval(kInitialWaitMs);
    oTimer_->SetEnabled(true);
    detectState_ = 3;
}
