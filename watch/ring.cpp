#include "watch/ring.h"

#include <algorithm>

namespace watch {

void Extent::Add(int16_t tenths) {
    if (tenths == kSensorError) {
        sensorError = true;
    } else if (tenths == kMissed) {
        missed = true;
    } else if (!any) {
        any = true;
        min = max = tenths;
    } else {
        min = std::min(min, tenths);
        max = std::max(max, tenths);
    }
}

void Extent::Add(const Extent& other) {
    sensorError |= other.sensorError;
    missed |= other.missed;
    if (!other.any)
        return;
    min = any ? std::min(min, other.min) : other.min;
    max = any ? std::max(max, other.max) : other.max;
    any = true;
}

namespace {

size_t WholeBlocks(size_t capacity) {
    const size_t b = SampleRing::kBlock;
    return (std::max<size_t>(capacity, 1) + b - 1) / b * b;
}

}  // namespace

SampleRing::SampleRing(size_t capacity)
    : times_(WholeBlocks(capacity)), values_(times_.size() * kValues), blocks_(times_.size() / kBlock * kValues) {}

void SampleRing::Push(const Sample& sample) {
    const int64_t newest = size_ > 0 ? TimeAt(size_ - 1) : sample.timeMs;
    const bool full = size_ == times_.size();
    const size_t slot = full ? start_ : Slot(size_);
    times_[slot] = std::max(sample.timeMs, newest);
    std::copy(sample.tenths.begin(), sample.tenths.end(), values_.begin() + static_cast<ptrdiff_t>(slot * kValues));
    // A run's summary starts afresh with its first sample; the samples it
    // summarised before are the ones being overwritten now.
    Extent* block = &blocks_[slot / kBlock * kValues];
    for (size_t c = 0; c < kValues; ++c) {
        if (slot % kBlock == 0)
            block[c] = Extent();
        block[c].Add(sample.tenths[c]);
    }
    if (full)
        start_ = Slot(1);
    else
        ++size_;
}

void SampleRing::Clear() {
    start_ = 0;
    size_ = 0;
}

Sample SampleRing::At(size_t i) const {
    Sample s;
    s.timeMs = TimeAt(i);
    for (int c = 0; c < kValues; ++c)
        s.tenths[static_cast<size_t>(c)] = ValueAt(i, c);
    return s;
}

size_t SampleRing::LowerBound(int64_t timeMs) const {
    size_t low = 0, high = size_;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (TimeAt(mid) < timeMs)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void SampleRing::AddRaw(Extents& into, size_t first, size_t end) const {
    for (size_t i = first; i < end; ++i) {
        const int16_t* values = &values_[Slot(i) * kValues];
        for (size_t c = 0; c < kValues; ++c)
            into[c].Add(values[c]);
    }
}

// Whole runs inside the stretch come from their summaries, the ragged ends
// sample by sample. A run whose first samples were overwritten is never
// whole inside the stretch, so its summary is never used for what remains.
SampleRing::Extents SampleRing::ExtentsOf(size_t first, size_t end) const {
    Extents e;
    end = std::min(end, size_);
    if (first >= end)
        return e;
    // Positions counted from the start of the run the oldest sample is in.
    const size_t lead = start_ % kBlock;
    const size_t wholeFrom = (first + lead + kBlock - 1) / kBlock * kBlock;
    const size_t wholeTo = (end + lead) / kBlock * kBlock;
    if (wholeFrom >= wholeTo) {
        AddRaw(e, first, end);
        return e;
    }
    AddRaw(e, first, wholeFrom - lead);
    for (size_t p = wholeFrom; p < wholeTo; p += kBlock) {
        const Extent* block = &blocks_[Slot(p - lead) / kBlock * kValues];
        for (size_t c = 0; c < kValues; ++c)
            e[c].Add(block[c]);
    }
    AddRaw(e, wholeTo - lead, end);
    return e;
}

}  // namespace watch
