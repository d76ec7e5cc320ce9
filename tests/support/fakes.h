// Test doubles: virtual time with timers and a clock on it, a scripted serial
// library, recording message boxes and an in-memory settings store.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/seams.h"
#include "base/timer.h"
#include "rtu/codec.h"
#include "serial/pcomm.h"

class FakeTimer;

// Milliseconds since the test began; timers fire only when a test advances it.
class VirtualTime {
public:
    uint64_t now = 0;
    void Advance(uint64_t ms);
    // Fires every timer due by now once, as one pass of the event loop does.
    void RunDue();
    void Add(FakeTimer* t) { timers_.push_back(t); }
    void Remove(FakeTimer* t);

private:
    FakeTimer* NextDue(uint64_t limit);
    std::vector<FakeTimer*> timers_;
};

class FakeTimer : public Timer {
public:
    explicit FakeTimer(VirtualTime& vt) : vt_(vt) { vt_.Add(this); }
    ~FakeTimer() override { vt_.Remove(this); }
    void SetEnabled(bool on) override {
        enabled_ = on;
        if (on)
            due = vt_.now + static_cast<uint64_t>(interval_ > 0 ? interval_ : 1);
    }
    bool Enabled() const override { return enabled_; }
    void SetInterval(int ms) override {
        interval_ = ms;
        if (enabled_)
            SetEnabled(true);
    }
    int Interval() const override { return interval_; }
    uint64_t due = 0;

private:
    VirtualTime& vt_;
    bool enabled_ = false;
    int interval_ = 0;
};

class VirtualClock : public Clock {
public:
    VirtualClock(VirtualTime& vt, uint32_t start = 0) : vt_(vt), start_(start) {}
    uint32_t GetTickCount() override { return static_cast<uint32_t>(start_ + vt_.now); }
    // The wall clock runs on the same virtual time, from wallStartMs.
    int64_t WallClockMs() override { return wallStartMs + static_cast<int64_t>(vt_.now); }
    int64_t wallStartMs = 0;

private:
    VirtualTime& vt_;
    uint32_t start_;
};

class VirtualPump : public EventPump {
public:
    explicit VirtualPump(VirtualTime& vt) : vt_(vt) {}
    void DoEvents() override {
        ++passes;
        vt_.RunDue();
    }
    int passes = 0;

private:
    VirtualTime& vt_;
};

// Ports that open or not, with an input queue each; every call is logged.
class FakePComm : public PComm {
public:
    std::vector<int> openable;   // port numbers sio_open accepts
    std::map<int, int> refusal;  // what sio_open says of these instead
    std::set<int> network;       // ports that are network addresses
    std::map<int, std::deque<uint8_t>> input;
    std::vector<std::string> calls;  // "open 3", "ioctl 3 12 3", "write 3 01 03 ...", ...
    std::map<int, long> baud;
    std::map<int, uint32_t> writeTimeout;
    std::vector<uint32_t> timeoutsDuringWrite;
    std::map<int, bool> isOpen;
    int failIoctl = 0;         // a port whose line cannot be configured
    int reads = 0;             // sio_read calls, open or not
    std::map<int, bool> gone;  // ports whose device went away: reads and writes fail
    // Called for every write, e.g. to queue an answer.
    std::function<void(int port, const ByteArray& bytes)> onWrite;

    void Deliver(int port, const ByteArray& bytes) {
        input[port].insert(input[port].end(), bytes.begin(), bytes.end());
    }
    std::vector<std::string> Writes() const;
    int Count(const std::string& prefix) const;

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_SetWriteTimeouts(int port, uint32_t ms) override;
    int sio_GetWriteTimeouts(int port, uint32_t& ms) override;
    int sio_read(int port, uint8_t* buffer, int length) override;
    int sio_write(int port, const uint8_t* buffer, int length) override;
    bool IsNetworkPort(int port) override;
};

struct ShownBox {
    std::string text;
    std::string title;
    BoxIcon icon;
};

class RecordingBoxes : public MessageBoxes {
public:
    void Show(const std::string& text, const std::string& title, BoxIcon icon) override {
        shown.push_back({text, title, icon});
    }
    // Every question is recorded; it is answered from answers, front first,
    // and No once they run out, as the box's default.
    bool Ask(const std::string& text, const std::string& title) override {
        asked.push_back({text, title, BoxIcon::None});
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.erase(answers.begin());
        return yes;
    }
    std::vector<ShownBox> shown;
    std::vector<ShownBox> asked;
    std::vector<bool> answers;
};

class MemorySettings : public SettingsStore {
public:
    std::string GetSetting(const std::string& section, const std::string& key, const std::string& def) override {
        const auto it = values.find(section + "/" + key);
        return it == values.end() ? def : it->second;
    }
    void SaveSetting(const std::string& section, const std::string& key, const std::string& value) override {
        values[section + "/" + key] = value;
    }
    std::map<std::string, std::string> values;
};

// Bytes of a hex text with their CRC appended.
ByteArray Framed(const std::string& hex);
ByteArray Hex(const std::string& hex);
