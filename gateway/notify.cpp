#include "gateway/notify.h"

#include <chrono>
#include <systemd/sd-daemon.h>

namespace gateway {

// The monotonic time tells systemd which reload this is (Type=notify-reload
// wants it; Type=notify takes it as well).
void Notifier::Reloading() {
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    Send("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(now));
}

void SystemdNotifier::Send(const std::string& state) { sd_notify(0, state.c_str()); }

uint64_t SystemdNotifier::WatchdogUsec() {
    uint64_t usec = 0;
    return sd_watchdog_enabled(0, &usec) > 0 ? usec : 0;
}

}  // namespace gateway
