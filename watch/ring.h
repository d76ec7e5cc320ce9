// The samples of a watch, oldest first, in a ring of fixed capacity: once
// full, each new sample replaces the oldest. Kept as a time and nine 16-bit
// values each (26 bytes a sample), so a week at one sample a second fits in
// about 16 MB. Every run of 32 samples also keeps its lowest and highest
// value per channel, so that the extent of a long stretch is found from
// those summaries instead of from every sample in it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "watch/sample.h"

namespace watch {

// What a stretch of samples holds of one channel.
struct Extent {
    bool any = false;  // a value fell in it
    int16_t min = 0;
    int16_t max = 0;
    bool sensorError = false;
    bool missed = false;

    void Add(int16_t tenths);
    void Add(const Extent& other);
};

class SampleRing {
public:
    static constexpr size_t kWeekAtOneSecond = 7 * 24 * 3600;
    static constexpr size_t kBlock = 32;

    // The capacity is rounded up to whole runs of kBlock.
    explicit SampleRing(size_t capacity = kWeekAtOneSecond);

    // Times are expected not to go backwards; a sample older than the newest
    // is stored with the newest one's time, so the ring stays ordered.
    void Push(const Sample& sample);
    void Clear();

    size_t Size() const { return size_; }
    size_t Capacity() const { return times_.size(); }
    bool Empty() const { return size_ == 0; }

    // i from 0 (oldest) to Size() - 1 (newest).
    int64_t TimeAt(size_t i) const { return times_[Slot(i)]; }
    int16_t ValueAt(size_t i, int channel) const { return values_[Slot(i) * kValues + static_cast<size_t>(channel)]; }
    Sample At(size_t i) const;

    // The index of the first sample at or after timeMs (Size() when none).
    size_t LowerBound(int64_t timeMs) const;

    using Extents = std::array<Extent, kValues>;
    // What the samples from first up to end hold, channel by channel.
    Extents ExtentsOf(size_t first, size_t end) const;

private:
    // The slot of sample i. Runs of kBlock begin at slots that are
    // multiples of kBlock, since the capacity is one.
    size_t Slot(size_t i) const {
        const size_t slot = start_ + i;
        return slot < times_.size() ? slot : slot - times_.size();
    }
    void AddRaw(Extents& into, size_t first, size_t end) const;

    std::vector<int64_t> times_;
    std::vector<int16_t> values_;  // kValues per slot
    std::vector<Extent> blocks_;   // kValues per run of kBlock slots
    size_t start_ = 0;             // the oldest sample's slot
    size_t size_ = 0;
};

}  // namespace watch
