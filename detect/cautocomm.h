// The detection engine: walks ports 1 to 16 and, on each, a list of rates;
// opens the port, writes the probe its user gave it, waits for an answer and
// reports each candidate by events. It borrows its user's port object and
// response timer and advances on that timer's ticks and the port's OnComm.
//
// An answer counts for a candidate only when it is signalled while that
// candidate's probe is awaited. The reply wait is 4.5 probe-times (at least
// 100 ms); when it ends with bytes of an answer already in but the port
// object not yet done waiting for silence, the wait is lengthened until the
// frame completes, so the answer is credited to the rate that produced it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtu/codec.h"
#include "serial/ccomm.h"
#include "base/timer.h"

class cAutoComm {
public:
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 16;
    static constexpr int kInitialWaitMs = 300;
    static constexpr int kNextCandidateMs = 10;
    static constexpr int kMinReplyWaitMs = 100;
    static constexpr int kFrameCheckMs = 50;   // while an answer is still arriving
    static constexpr int kMaxFrameChecks = 40;  // gives up on a line that never falls silent

    explicit cAutoComm(EventPump& pump);
    ~cAutoComm();
    cAutoComm(const cAutoComm&) = delete;
    cAutoComm& operator=(const cAutoComm&) = delete;

    void InitComm(cComm& oFrmComm, Timer& oFrmTimer, const ByteArray& arrSendBuff);
    void StartAutoDetect();

    // For an owner that must go away while a tick of the engine is still
    // running (the window closing inside one of its event-loop passes): the
    // engine stops listening at once and deletes itself when that tick
    // unwinds, or right away when no tick is running.
    void Abandon();

    int32_t ComPort() const { return comPort_; }
    int32_t Baudrate() const;

    // The reply wait for a probe of probeBytes at rate, before the floor.
    static int ReplyWaitMs(size_t probeBytes, int32_t rate);

    // The frame codec, offered to the engine's user.
    static void GetCRC(const ByteArray& data, int16_t nums, uint8_t& crcL, uint8_t& crcH) {
        rtu::GetCRC(data, nums, crcL, crcH);
    }
    static bool CheckCRC(const ByteArray& data, int16_t nums) { return rtu::CheckCRC(data, nums); }
    static std::string GetHEXString(const ByteArray& data) { return rtu::GetHEXString(data); }
    static std::optional<ByteArray> GetByteArrForHexString(const std::string& text, const std::string& delimiter) {
        return rtu::GetByteArrForHexString(text, delimiter);
    }

    // Events; the receiver may destroy the engine inside AllOK.
    std::function<void(ByteArray& outData, bool& isContinue)> RecvData;
    std::function<void(int32_t CurCommPort, int32_t CurBaudrate)> StartDetect;
    std::function<void(int32_t CurCommPort, int32_t CurBaudrate, bool isOK)> EndDetect;
    std::function<void()> AllOK;

    int DetectState() const { return detectState_; }

private:
    void OnTick();
    void OnComm();
    void TakeNextCandidate();
    void WaitEnded();
    void AnswerReceived();
    void CommonTail();
    void RaiseAllOK();
    void StopListening();
    bool PumpEvents();  // false when abandoned meanwhile

    EventPump& pump_;
    int detectState_ = 0;
    std::vector<int32_t> baudList_;
    int32_t baudIndex_ = -1;
    int32_t comPort_ = 0;
    ByteArray probeFrame_;
    ByteArray rxData_;
    bool continueFlag_ = false;
    int frameChecks_ = 0;

    cComm* oComm_ = nullptr;
    Timer* oTimer_ = nullptr;
    int onCommId_ = 0;
    int tickId_ = 0;
    int ticksRunning_ = 0;
    bool abandoned_ = false;
};
