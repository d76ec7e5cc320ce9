// RS-485 direction control: who switches the transceiver between sending
// and listening. "kernel" lets the driver do it with the polarity it was
// configured with (RTS high while sending when it has none); "rts" and
// "rts_inverted" name the polarity: RTS high, or low, while sending. The
// delays hold the line driven before the first bit and after the last.
#pragma once

#include <optional>
#include <string>

namespace direction {

enum class Mode { Off, Kernel, Rts, RtsInverted };

struct Control {
    Mode mode = Mode::Off;
    int delayBeforeMs = 0;
    int delayAfterMs = 0;
};

inline bool operator==(const Control& a, const Control& b) {
    return a.mode == b.mode && a.delayBeforeMs == b.delayBeforeMs && a.delayAfterMs == b.delayAfterMs;
}
inline bool operator!=(const Control& a, const Control& b) { return !(a == b); }

constexpr int kMaxDelayMs = 1000;

// The key's words: "off", "kernel", "rts", "rts_inverted".
std::optional<Mode> ModeOf(const std::string& word);

// Why a device did not take direction control, for people: the serial
// library's result.
std::string Refusal(int result);

}  // namespace direction
