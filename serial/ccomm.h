// The serial port object: one numbered port through the serial library,
// reception polled on a timer its owner lends it, and a frame that ends when
// the line has been silent for more than FrameGapMs. Knows nothing of the
// protocol on the line.
#pragma once

#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "base/event.h"
#include "base/timer.h"
#include "rtu/codec.h"
#include "serial/pcomm.h"

class cComm {
public:
    static constexpr int kReadChunkSize = 1024;
    static constexpr int kRxBufferSize = 20480;
    static constexpr int kPollIntervalMs = 50;
    static constexpr int kMaxPorts = 100;
    static constexpr uint32_t kFrameGapMs = 100;

    cComm(PComm& library, Clock& clock);
    ~cComm();
    cComm(const cComm&) = delete;
    cComm& operator=(const cComm&) = delete;

    void InitObject(Timer& timer);
    // The ports that open, in outComPortList's first entries; network ports
    // are listed without connecting.
    int32_t GetComPortList(std::vector<int32_t>& outComPortList);
    // The ports the last GetComPortList found something at but could not
    // open: port number and the library's refusal.
    struct Refusal {
        int32_t port;
        int result;
    };
    const std::vector<Refusal>& ListRefusals() const { return listRefusals_; }
    // 0 when the port opens (a network port counts as opening: it is never
    // connected to unasked), else the library's refusal. Leaves it closed.
    int ProbePort(int32_t port);
    // 0 open; 1 the library refused (LastRefusal says why); 2 a port is
    // already open; 3 unknown rate.
    int32_t OpenComm(int32_t ComPort, int32_t Baudrate, int32_t StopBit, int32_t Parity);
    // The library's result that made the last OpenComm return 1.
    int LastRefusal() const { return lastRefusal_; }
    void CloseComm();
    // True when the whole frame was written. A device that has gone loses
    // the port (OnLost); a frame not written is never announced on OnSend.
    bool SendData(const ByteArray& arrData);
    ByteArray GetData();
    // What the line holds this moment, outside the poll: for an owner that
    // ends frames its own way. The library's result: a count, or negative.
    // A device that has gone loses the port (OnLost), as in the poll.
    int ReadNow(uint8_t* buffer, int length);
    // While held, the poll leaves the line to an owner that reads it with
    // ReadNow, so that no byte of the frame it ends goes to the poll's store.
    void HoldPoll(bool held) { pollHeld_ = held; }
    // The clock the port times its bytes by.
    Clock& TimeSource() const { return clock_; }

    int32_t DataLen() const { return dataLen_; }
    // The tick counter now, and when the poll last found bytes on the line:
    // they came within the poll interval before it.
    uint32_t TickNow() const { return clock_.GetTickCount(); }
    uint32_t LastRxTick() const { return lastRxTick_; }
    bool PortOpen() const { return portOpen_; }
    // The port was closed because its device went away, and has not been
    // opened or closed since.
    bool Lost() const { return lost_; }
    int32_t PortNo() const { return portNo_; }
    // The rate of the last OpenComm in baud; 0 when it named no known rate.
    int32_t Baudrate() const;
    // Bits a character takes on the line at the last OpenComm's settings:
    // start, eight data bits, parity if any, one or two stop bits.
    int BitsPerCharacter() const;
    // The open port's descriptor to wait on, or -1 (see PComm::Descriptor).
    int Descriptor() const { return portOpen_ ? lib_.Descriptor(portNo_) : -1; }
    // How many times a port was opened: a descriptor of another opening is
    // another device, whatever its number.
    uint32_t Openings() const { return openings_; }
    // 0, or the library's refusal (pcomm::kNotOffered: the device cannot).
    int SetDirectionControl(const direction::Control& control) {
        return portOpen_ ? lib_.SetDirectionControl(portNo_, control) : pcomm::kNotOpen;
    }

    Event<> OnComm;
    Event<const ByteArray&> OnSend;
    // Once per loss, after the port has been closed.
    Event<> OnLost;

private:
    void PollTick();
    void Lose();
    int ConfigurePort();  // 0, or the library's refusal

    PComm& lib_;
    Clock& clock_;

    std::vector<uint8_t> readChunk_;
    uint32_t lastRxTick_ = 0;
    bool rxIdle_ = true;
    std::vector<uint8_t> rxBuffer_;
    int32_t dataLen_ = 0;
    bool portOpen_ = false;
    bool lost_ = false;
    std::vector<Refusal> listRefusals_;
    int32_t portNo_ = 1;
    int16_t baudCode_ = 12;
    int16_t parityCode_ = 0;
    int16_t stopBitsCode_ = 0;
    int lastRefusal_ = 0;
    uint32_t openings_ = 0;
    Timer* pollTimer_ = nullptr;
    int pollListener_ = 0;
    bool pollHeld_ = false;
};
