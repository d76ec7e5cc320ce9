// The detection engine: walks ports 1 to 16 and, on each, a list of rates;
// opens the port, writes the probe its user gave it, waits for an answer and
// reports each candidate by events. It borrows its user's port object and
// response timer and advances on that timer's ticks and the port's OnComm.
// It makes no assumption about where among the timer's listeners it stands:
// every tick it handles starts by switching the timer off and ends with the
// timer set as the next step needs, and other listeners must leave the timer
// alone while a scan runs.
//
// An answer counts for a candidate only when it is signalled while that
// candidate's probe is awaited. The reply wait is 4.5 probe-times (at least
// 100 ms); when it ends with bytes of an answer already in but the port
// object not yet done waiting for silence, the wait is lengthened until the
// frame completes, so the answer is credited to the rate that produced it.
// An answer that pauses for longer than the frame gap is signalled in parts:
// each part restarts the 300 ms wait, and the tick that ends it takes every
// part at once, waiting on while bytes that came after the last signal are
// still coming to rest.
//
// When the scan ends (found or not) the timer goes back off with the
// interval it was lent with, and the port object's store is emptied: bytes
// left from the last candidate belong to no request its owner makes next.
//
// The owner destroys the engine when it is done with it: between ticks,
// inside AllOK, or from a handler that runs during one of the event-loop
// passes a tick makes (the window closing meanwhile); the tick then returns
// without touching the engine again. Destroying it stops the borrowed timer
// and stops listening to the timer and the port object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/timer.h"
#include "rtu/codec.h"
#include "serial/ccomm.h"

enum class ScanState {
    Idle,              // not started
    NextCandidateDue,  // the next tick tries the next port and rate (or ends the scan)
    AwaitingAnswer,    // the probe is out; the next tick ends its wait
    AnswerReceived,    // an answer came in; the next tick takes it
};

class cAutoComm {
public:
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 16;
    static constexpr int kInitialWaitMs = 300;
    static constexpr int kNextCandidateMs = 10;
    static constexpr int kMinReplyWaitMs = 100;
    static constexpr int kFrameCheckMs = 50;    // while an answer is still arriving
    static constexpr int kMaxFrameChecks = 40;  // gives up on a line that never falls silent

    explicit cAutoComm(EventPump& pump);
    ~cAutoComm();
    cAutoComm(const cAutoComm&) = delete;
    cAutoComm& operator=(const cAutoComm&) = delete;

    void InitComm(cComm& oFrmComm, Timer& oFrmTimer, const ByteArray& arrSendBuff);
    void StartAutoDetect();

    int32_t ComPort() const { return comPort_; }
    int32_t Baudrate() const;
    // The serial library's refusal of the candidate's port (a port another
    // program holds, one this user may not use); 0 when it opened.
    int OpenRefusal() const { return openRefusal_; }
    ScanState State() const { return state_; }
    // The state as a number: 0 idle, 1 next candidate due, 2 awaiting an
    // answer, 3 answer received.
    int DetectState() const { return static_cast<int>(state_); }

    // The reply wait for a probe of probeBytes at rate, before the floor.
    static int ReplyWaitMs(size_t probeBytes, int32_t rate);

    // Events; the receiver may destroy the engine inside AllOK.
    std::function<void(ByteArray& outData, bool& isContinue)> RecvData;
    std::function<void(int32_t CurCommPort, int32_t CurBaudrate)> StartDetect;
    std::function<void(int32_t CurCommPort, int32_t CurBaudrate, bool isOK)> EndDetect;
    std::function<void()> AllOK;

private:
    // True while the engine exists. The destructor clears it; a tick keeps
    // a copy so that, after an event-loop pass, it can tell whether it may
    // still touch the engine.
    using Presence = std::shared_ptr<bool>;

    void OnTick();
    void OnComm();
    void TakeNextCandidate();
    void WaitEnded();
    void AnswerReceived();
    void NextCandidateSoon();
    void RaiseAllOK();
    void ReturnBorrowed();
    void StopListening();
    bool PumpEvents();  // false when the engine was destroyed meanwhile

    EventPump& pump_;
    Presence alive_ = std::make_shared<bool>(true);
    ScanState state_ = ScanState::Idle;
    std::vector<int32_t> baudList_;
    int32_t baudIndex_ = -1;
    int32_t comPort_ = 0;
    int openRefusal_ = 0;
    ByteArray probeFrame_;
    int frameChecks_ = 0;
    int32_t signalledLen_ = 0;  // what the store held at the last answer signal

    cComm* oComm_ = nullptr;
    Timer* oTimer_ = nullptr;
    int lentInterval_ = 0;  // the timer's interval when it was lent
    int onCommId_ = 0;
    int tickId_ = 0;
};
