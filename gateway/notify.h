// What the gateway tells the service manager (systemd's notify protocol):
// ready, reloading, stopping, a status line and the watchdog's keep-alive.
// An interface, so that what decides when to tell can be checked without
// systemd; SystemdNotifier speaks through libsystemd's sd_notify, which does
// nothing when the gateway was not started with NOTIFY_SOCKET.
#pragma once

#include <cstdint>
#include <string>

namespace gateway {

class Notifier {
public:
    virtual ~Notifier() = default;

    // One or more NAME=VALUE lines.
    virtual void Send(const std::string& state) = 0;
    // The watchdog period the service manager set for this process, in
    // microseconds; 0 when it set none.
    virtual uint64_t WatchdogUsec() = 0;

    void Ready() { Send("READY=1"); }
    // Before the configuration is read again; Ready when done.
    void Reloading();
    void Stopping() { Send("STOPPING=1"); }
    void Status(const std::string& line) { Send("STATUS=" + line); }
    void Watchdog() { Send("WATCHDOG=1"); }
};

class SystemdNotifier : public Notifier {
public:
    void Send(const std::string& state) override;
    uint64_t WatchdogUsec() override;
};

}  // namespace gateway
