#include "watch/health.h"

namespace watch {

namespace {

// A read's values that did not come: the read's failure, the other read's
// when this one claims success, else no answer.
ReadEnd Missing(const ReadEnd& read, const ReadEnd& other) {
    if (!read.Ok())
        return read;
    if (!other.Ok())
        return other;
    return {engine::Failure::NoAnswer, 0};
}

bool NoTemperatures(const Sample& sample) {
    for (int c = 0; c < kChannels; ++c) {
        if (sample.Channel(c) != kMissed)
            return false;
    }
    return true;
}

}  // namespace

std::vector<HealthChange> Health::Update(const Sample& sample, ReadEnd temperatures, ReadEnd module) {
    // A lost port is closed by its owner: it is still the port that was
    // lost, until it is opened again.
    for (ReadEnd* read : {&temperatures, &module}) {
        if (read->failure == engine::Failure::PortClosed && line_.failure == engine::Failure::PortLost)
            *read = line_;
    }
    if (NoTemperatures(sample))
        temperatures = Missing(temperatures, module);
    if (sample.Channel(kModuleChannel) == kMissed)
        module = Missing(module, temperatures);

    std::vector<HealthChange> changes;
    // The eight temperatures come first and in one read: the module answers
    // while that read is answered, whatever became of the second.
    const ReadEnd line = temperatures;
    if (line.failure != engine::Failure::Cancelled && line != line_) {
        HealthChange change;
        change.timeMs = sample.timeMs;
        change.line = line;
        change.was = line_;
        changes.push_back(change);
        line_ = line;
    }
    for (int c = 0; c < kValues; ++c) {
        const auto i = static_cast<size_t>(c);
        const int16_t v = sample.Channel(c);
        const ReadEnd& read = c == kModuleChannel ? module : temperatures;
        if (v == kMissed && read.failure == engine::Failure::Cancelled)
            continue;  // dropped by its owner: the channel stands as it stood
        heard_[i] = true;
        reads_[i] = read;
        if (v == kMissed) {
            if (reads_[i].Ok())
                reads_[i] = {engine::Failure::NoAnswer, 0};
            continue;  // says nothing of the sensor
        }
        if (!reads_[i].Ok())
            reads_[i] = {};  // the value came, so its read did
        const bool error = v == kSensorError;
        if (error != sensorErrors_[i]) {
            HealthChange change;
            change.timeMs = sample.timeMs;
            change.channel = c;
            change.sensorError = error;
            change.tenths = v;
            changes.push_back(change);
            sensorErrors_[i] = error;
        }
    }
    return changes;
}

}  // namespace watch
