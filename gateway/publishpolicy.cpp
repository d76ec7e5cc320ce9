/*
 * Compares each reading with the last one published, not the last one seen, and remembers a
 * reading only when it answers true.
 */
#include "gateway/publishpolicy.h"

#include <cstdlib>

namespace gateway {

bool PublishPolicy::Wanted(const watch::Sample& sample, std::optional<uint16_t> hardwareId, int64_t nowMs) {
    // last_ is tested before Changed, which dereferences it.
    if (onChange_ && last_ && nowMs - lastMs_ < heartbeatMs_ && !Changed(sample, hardwareId))
        return false;
    last_ = sample;
    lastHardwareId_ = hardwareId;
    lastMs_ = nowMs;
    return true;
}

// With a deadband of 500, going from 200 to 205 tenths gives 5 x 100 = 500 and stays quiet; 206 is
// published.
bool PublishPolicy::Changed(const watch::Sample& sample, std::optional<uint16_t> hardwareId) const {
    if (hardwareId != lastHardwareId_)
        return true;
    for (int ch = 0; ch < watch::kValues; ++ch) {  // the module temperature too
        const int16_t was = last_->Channel(ch);
        const int16_t is = sample.Channel(ch);
        if (!watch::IsValue(was) || !watch::IsValue(is)) {
            if (was != is)
                return true;
            continue;
        }
        // Tenths of a degree against thousandths.
        if (std::abs(is - was) * 100 > deadbandMilli_)
            return true;
    }
    return false;
}

}  // namespace gateway
