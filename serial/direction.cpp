/*
 * Turns a setting's word into a direction mode, and a serial library result into a short phrase
 * for people.
 */
#include "serial/direction.h"

#include "serial/pcomm.h"

namespace direction {

std::optional<Mode> ModeOf(const std::string& word) {
    if (word == "off")
        return Mode::Off;
    if (word == "kernel")
        return Mode::Kernel;
    if (word == "rts")
        return Mode::Rts;
    if (word == "rts_inverted")
        return Mode::RtsInverted;
    // The match is exact, so "RTS" or an empty word gives no mode, which stays distinct from a
    // valid "off".
    return std::nullopt;
}

std::string Refusal(int result) {
    switch (result) {
    case pcomm::kNotOffered:
        return "its driver offers no RS-485 mode";
    case pcomm::kNoPermission:
        return "not permitted";
    case pcomm::kNotOpen:
        return "the port is not open";
    case pcomm::kDeviceGone:
        return "the device has gone";
    default:
        return "the system refused it";
    }
}

}  // namespace direction
