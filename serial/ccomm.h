// The serial port object: one numbered port through the serial library,
// reception polled on a timer its owner lends it, and a frame that ends when
// the line has been silent for more than FrameGapMs. Knows nothing of the
// protocol on the line.
#pragma once

#include <cstdint>
#include <vector>

#include "rtu/codec.h"
#include "serial/clock.h"
#include "serial/event.h"
#include "serial/pcomm.h"
#include "serial/timer.h"

class cComm {
public:
    static constexpr int kReadChunkSize = 1024;
    static constexpr int kRxBufferSize = 20480;
    static constexpr int kPollIntervalMs = 50;
    static constexpr int kMaxPorts = 100;

    cComm(PComm& library, Clock& clock);
    ~cComm();
    cComm(const cComm&) = delete;
    cComm& operator=(const cComm&) = delete;

    void InitObject(Timer& timer);
    int32_t GetComPortList(std::vector<int32_t>& outComPortList);
    // 0 open; 1 the library refused; 2 a port is already open; 3 unknown rate.
    int32_t OpenComm(int32_t ComPort, int32_t Baudrate, int32_t StopBit, int32_t Parity);
    void CloseComm();
    void SendData(const ByteArray& arrData);
    ByteArray GetData();

    int32_t DataLen() const { return dataLen_; }
    bool PortOpen() const { return portOpen_; }
    int32_t PortNo() const { return portNo_; }

    Event<> OnComm;
    Event<const ByteArray&> OnSend;

private:
    void PollTick();
    bool ConfigurePort();

    PComm& lib_;
    Clock& clock_;

    std::vector<uint8_t> readChunk_;
    uint32_t lastRxTick_ = 0;
    bool rxIdle_ = true;
    int32_t frameGapMs_ = 100;
    std::vector<uint8_t> rxBuffer_;
    int32_t dataLen_ = 0;
    bool portOpen_ = false;
    int32_t portNo_ = 1;
    int16_t baudCode_ = 12;
    int16_t parityCode_ = 0;
    int16_t dataBitsCode_ = 3;
    int16_t stopBitsCode_ = 0;
    int16_t hwFlow_ = 0;
    int16_t swFlow_ = 0;
    int16_t dtrState_ = 1;
    int16_t rtsState_ = 1;
    Timer* pollTimer_ = nullptr;
    int pollListener_ = 0;
};
