/*
 * Turns polled reads of one numbered port into frames. OpenComm configures the port and starts the
 * lent timer, whose ticks reach PollTick; it gathers bytes in rxBuffer_ and raises OnComm once the
 * line falls silent, after which the owner collects the frame with GetData. SendData writes
 * directly, and a failed read or write other than kNotOpen ends in Lose. InitObject must come
 * before OpenComm, or nothing is polled.
 */
#include "serial/ccomm.h"

#include <cmath>

#include "serial/global.h"

cComm::cComm(PComm& library, Clock& clock)
    : lib_(library), clock_(clock), readChunk_(kReadChunkSize, 0), rxBuffer_(kRxBufferSize, 0) {
    // BaudToCode and CodeToBaud search these tables, so they must be filled before a port is
    // opened.
    Global::InitLineTables();
}

// The timer belongs to the owner and must still exist here; its listener captures this, so it has
// to be removed.
cComm::~cComm() {
    if (pollTimer_) {
        pollTimer_->SetEnabled(false);
        pollTimer_->Tick.Unlisten(pollListener_);
    }
    CloseComm();
}

void cComm::InitObject(Timer& timer) {
    if (pollTimer_)
        pollTimer_->Tick.Unlisten(pollListener_);
    // Polling stays off until OpenComm succeeds.
    timer.SetEnabled(false);
    timer.SetInterval(kPollIntervalMs);
    pollTimer_ = &timer;
    pollListener_ = timer.Tick.Listen([this] { PollTick(); });
}

int32_t cComm::GetComPortList(std::vector<int32_t>& outComPortList) {
    outComPortList.assign(kMaxPorts, 0);
    listRefusals_.clear();
    int32_t count = 0;
    for (int n = 1; n <= kMaxPorts; ++n) {
        const int result = ProbePort(n);
        if (result == 0)
            outComPortList[count++] = n;
        else if (result != pcomm::kBadPort)
            listRefusals_.push_back({n, result});
    }
    return count;
}

int cComm::ProbePort(int32_t port) {
    if (lib_.IsNetworkPort(port))
        return 0;
    const int result = lib_.sio_open(port);
    // Closes after a refused open too, so the port ends up closed either way.
    lib_.sio_close(port);
    return result;
}

// A StopBit or Parity outside the listed values keeps the code of the previous call.
int32_t cComm::OpenComm(int32_t ComPort, int32_t Baudrate, int32_t StopBit, int32_t Parity) {
    if (portOpen_)
        return 2;
    portNo_ = ComPort;
    baudCode_ = static_cast<int16_t>(Global::BaudToCode(Baudrate));
    if (StopBit == 0)
        stopBitsCode_ = Global::kStopBits1;
    else if (StopBit == 1)
        stopBitsCode_ = Global::kStopBits2;
    if (Parity == 0)
        parityCode_ = Global::kParityNone;
    else if (Parity == 1)
        parityCode_ = Global::kParityOdd;
    else if (Parity == 2)
        parityCode_ = Global::kParityEven;
    // Checked after baudCode_ is stored, so Baudrate gives 0 after an unknown rate.
    if (baudCode_ == -1)
        return 3;

    if (pollTimer_)
        pollTimer_->SetEnabled(false);
    lastRefusal_ = lib_.sio_open(portNo_);
    if (lastRefusal_ == 0)
        lastRefusal_ = ConfigurePort();
    // sio_open may have succeeded before ConfigurePort failed, hence the close.
    if (lastRefusal_ != 0) {
        lib_.sio_close(portNo_);
        return 1;
    }
    portOpen_ = true;
    lost_ = false;
    ++openings_;
    if (pollTimer_)
        pollTimer_->SetEnabled(true);
    return 0;
}

// Eight data bits, no flow control, DTR and RTS on.
int cComm::ConfigurePort() {
    int result = 0;
    if ((result = lib_.sio_ioctl(portNo_, baudCode_, parityCode_ | Global::kDataBits8 | stopBitsCode_)) != 0 ||
        (result = lib_.sio_flowctrl(portNo_, 0)) != 0 || (result = lib_.sio_DTR(portNo_, 1)) != 0 ||
        (result = lib_.sio_RTS(portNo_, 1)) != 0)
        return result;

    // Three byte-times, with a floor of 100 ms.
    const long baud = lib_.sio_getbaud(portNo_);
    // At 9600 baud 0.1 rounds to 0, is raised to 1, tripled to 3, then lifted to 100.
    double t = baud >= 1 ? std::nearbyint(1000.0 / static_cast<double>(baud)) : 1.0;
    if (t < 1)
        t = 1;
    t *= 3;
    if (t < 100)
        t = 100;
    lib_.sio_SetWriteTimeouts(portNo_, static_cast<uint32_t>(t));
    return 0;
}

// Leaves the poll timer running; PollTick treats kNotOpen as no bytes.
void cComm::CloseComm() {
    lib_.sio_close(portNo_);
    portOpen_ = false;
    lost_ = false;
}

// State is settled before OnLost is raised, so a listener sees a closed port and may reopen it.
// Bytes not yet collected are discarded.
void cComm::Lose() {
    if (!portOpen_)
        return;
    if (pollTimer_)
        pollTimer_->SetEnabled(false);
    lib_.sio_close(portNo_);
    portOpen_ = false;
    lost_ = true;
    dataLen_ = 0;
    rxIdle_ = true;
    OnLost.Raise();
}

bool cComm::SendData(const ByteArray& arrData) {
    uint32_t saved = 0;
    lib_.sio_GetWriteTimeouts(portNo_, saved);
    // Room for 512 byte-times at the port's rate.
    const long baud = lib_.sio_getbaud(portNo_);
    double t = baud >= 1 ? 1000.0 / static_cast<double>(baud) : 1.0;
    if (t < 1)
        t = 1;
    // 9600 baud gives 1 * 512 = 512 ms; 300 baud gives 3.33 * 512, about 1707 ms.
    t = t * 256 * 2;
    lib_.sio_SetWriteTimeouts(portNo_, static_cast<uint32_t>(std::nearbyint(t)));
    const int written = lib_.sio_write(portNo_, arrData.data(), static_cast<int>(arrData.size()));
    // Restored before the result is judged, so failed writes also get the old timeout back.
    lib_.sio_SetWriteTimeouts(portNo_, saved);
    if (written < 0 && written != pcomm::kNotOpen) {
        Lose();
        return false;
    }
    if (written != static_cast<int>(arrData.size()))
        return false;
    OnSend.Raise(arrData);
    return true;
}

int32_t cComm::Baudrate() const { return baudCode_ < 0 ? 0 : Global::CodeToBaud(baudCode_); }

int cComm::BitsPerCharacter() const {
    // 8N1 gives 1 + 8 + 0 + 1 = 10; parity and two stop bits give 12.
    return 1 + 8 + (parityCode_ == Global::kParityNone ? 0 : 1) + (stopBitsCode_ == Global::kStopBits2 ? 2 : 1);
}

int cComm::ReadNow(uint8_t* buffer, int length) {
    const int n = lib_.sio_read(portNo_, buffer, length);
    if (n < 0 && n != pcomm::kNotOpen)
        Lose();
    return n;
}

ByteArray cComm::GetData() {
    int32_t m = dataLen_ - 1;
    if (m < 0)
        m = 0;
    ByteArray result(rxBuffer_.begin(), rxBuffer_.begin() + m + 1);
    // Without this reset the next frame would be appended to this one; read DataLen before
    // calling.
    dataLen_ = 0;
    return result;
}

void cComm::PollTick() {
    if (pollHeld_)
        return;
    const int n = lib_.sio_read(portNo_, readChunk_.data(), kReadChunkSize);
    if (n < 0 && n != pcomm::kNotOpen) {
        Lose();
        return;
    }
    if (n > 0) {
        // Bytes past the end of the store are dropped; the frame still
        // counts as active so that it ends with the line's silence.
        const int room = kRxBufferSize - dataLen_;
        const int kept = n < room ? n : room;
        for (int i = 0; i < kept; ++i)
            rxBuffer_[dataLen_++] = readChunk_[i];
        rxIdle_ = false;
        lastRxTick_ = clock_.GetTickCount();
    }
    if (rxIdle_)
        return;
    const uint32_t elapsed = clock_.GetTickCount() - lastRxTick_;  // wraps mod 2^32
    // With ticks exactly 50 ms apart, silence of 50 and 100 does not pass; the third silent tick,
    // at 150, ends the frame.
    if (elapsed > kFrameGapMs) {
        // Set before raising, so each frame is announced once.
        rxIdle_ = true;
        OnComm.Raise();
    }
}
