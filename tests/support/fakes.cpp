/*
 * Runs timers on a clock that moves only when a test moves it, and plays a serial library whose
 * ports live in maps keyed by port number. Calls that change a port or send on it are mostly
 * logged as text, which tests then search by prefix. A write can trigger onWrite, which may queue
 * bytes that the next read hands out, so a whole exchange runs on one thread without real waiting.
 */
#include "tests/support/fakes.h"

#include <algorithm>

#include "serial/global.h"

void VirtualTime::Remove(FakeTimer* t) { timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end()); }

// Picks the earliest enabled timer due by limit; on a tie the one added first wins, because the
// comparison is strict.
FakeTimer* VirtualTime::NextDue(uint64_t limit) {
    FakeTimer* next = nullptr;
    for (FakeTimer* t : timers_) {
        if (t->Enabled() && t->due <= limit && (!next || t->due < next->due))
            next = t;
    }
    return next;
}

// Steps from one due time to the next, so a handler sees the moment its timer was due. From 0,
// Advance(250) with a 100 ms timer ticks at 100 and 200, then leaves now at 250 and due at 300.
void VirtualTime::Advance(uint64_t ms) {
    const uint64_t target = now + ms;
    while (FakeTimer* t = NextDue(target)) {
        now = t->due;
        // Rescheduled before the tick, so that a handler's own stop or new interval stands. An
        // interval of 0 counts as 1 ms, or the loop would never get past this moment.
        t->due = now + static_cast<uint64_t>(t->Interval() > 0 ? t->Interval() : 1);
        t->Tick.Raise();
    }
    now = target;
}

void VirtualTime::RunDue() {
    std::vector<FakeTimer*> due;
    for (FakeTimer* t : timers_) {
        if (t->Enabled() && t->due <= now)
            due.push_back(t);
    }
    for (FakeTimer* t : due) {
        // An earlier handler may have destroyed, stopped or restarted this timer; the list is
        // searched first so that a dead pointer is never followed.
        if (std::find(timers_.begin(), timers_.end(), t) == timers_.end() || !t->Enabled() || t->due > now)
            continue;
        // Counted from now, so a timer several intervals late fires once and missed ticks are not
        // made up.
        t->due = now + static_cast<uint64_t>(t->Interval() > 0 ? t->Interval() : 1);
        t->Tick.Raise();
    }
}

std::vector<std::string> FakePComm::Writes() const {
    std::vector<std::string> writes;
    for (const auto& c : calls) {
        if (c.rfind("write ", 0) == 0)
            writes.push_back(c);
    }
    return writes;
}

// Matches plain text: "open 1" also counts "open 12".
int FakePComm::Count(const std::string& prefix) const {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

int FakePComm::sio_open(int port) {
    calls.push_back("open " + std::to_string(port));
    // A scripted refusal wins even over a port listed as openable.
    if (refusal.count(port))
        return refusal.at(port);
    if (std::find(openable.begin(), openable.end(), port) == openable.end() || isOpen[port])
        return pcomm::kBadPort;
    isOpen[port] = true;
    writeTimeout[port] = 0;
    return 0;
}

bool FakePComm::IsNetworkPort(int port) { return network.count(port) > 0; }

int FakePComm::sio_close(int port) {
    calls.push_back("close " + std::to_string(port));
    isOpen[port] = false;
    return 0;
}

int FakePComm::sio_ioctl(int port, int code, int mode) {
    calls.push_back("ioctl " + std::to_string(port) + " " + std::to_string(code) + " " + std::to_string(mode));
    if (port == failIoctl)
        return pcomm::kBadParameter;
    baud[port] = Global::CodeToBaud(code);
    return 0;
}

int FakePComm::sio_flowctrl(int port, int mode) {
    calls.push_back("flowctrl " + std::to_string(port) + " " + std::to_string(mode));
    return 0;
}

int FakePComm::sio_DTR(int port, int mode) {
    calls.push_back("DTR " + std::to_string(port) + " " + std::to_string(mode));
    return 0;
}

int FakePComm::sio_RTS(int port, int mode) {
    calls.push_back("RTS " + std::to_string(port) + " " + std::to_string(mode));
    return 0;
}

long FakePComm::sio_getbaud(int port) { return isOpen[port] ? baud[port] : pcomm::kNotOpen; }

int FakePComm::sio_SetWriteTimeouts(int port, uint32_t ms) {
    writeTimeout[port] = ms;
    return 0;
}

int FakePComm::sio_GetWriteTimeouts(int port, uint32_t& ms) {
    ms = writeTimeout[port];
    return 0;
}

int FakePComm::sio_read(int port, uint8_t* buffer, int length) {
    // Counted before the checks, so failed reads count too.
    ++reads;
    if (!isOpen[port])
        return pcomm::kNotOpen;
    if (gone[port])
        return pcomm::kDeviceGone;
    auto& q = input[port];
    int n = 0;
    while (n < length && !q.empty()) {
        buffer[n++] = q.front();
        q.pop_front();
    }
    return n;
}

int FakePComm::sio_write(int port, const uint8_t* buffer, int length) {
    const ByteArray bytes(buffer, buffer + length);
    calls.push_back("write " + std::to_string(port) + " " + rtu::GetHEXString(bytes));
    timeoutsDuringWrite.push_back(writeTimeout[port]);
    if (gone[port])
        return pcomm::kDeviceGone;
    // Runs before the write returns, so an answer delivered here is already waiting for the next
    // read.
    if (onWrite)
        onWrite(port, bytes);
    return length;
}

// The result is dereferenced unchecked, so the text must parse as hex bytes separated by spaces.
ByteArray Hex(const std::string& hex) { return *rtu::GetByteArrForHexString(hex, " "); }

ByteArray Framed(const std::string& hex) { return *rtu::FrameRequest(hex); }
