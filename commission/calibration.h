// Calibrating channels against reference temperatures: the offset that
// makes a channel read its reference, from the mean of a few readings, and
// the job that reads, writes and reads again to verify.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/event.h"
#include "commission/apply.h"
#include "commission/job.h"

namespace commission {

struct Reference {
    int channel;  // 1..8
    int tenths;   // the temperature the channel should read
};

struct ChannelPlan {
    int channel = 0;
    int reference = 0;           // tenths
    int currentOffset = 0;       // tenths
    std::optional<double> mean;  // tenths, over the readings; nothing when they gave none
    std::optional<int> newOffset;
    enum class Refused { None, NoReadings, SensorError, OffsetOutOfRange } refused = Refused::None;
    long wantedOffset = 0;  // tenths, with OffsetOutOfRange
    std::string refusal;    // why no offset is written, in English
};

// The mean of readings in tenths; nothing when there are none or one is a
// sensor error.
std::optional<double> MeanOf(const std::vector<uint16_t>& readings);

// new offset = current offset + (reference - mean of the readings), to the
// nearest tenth; refused when a reading is a sensor error or the offset
// falls outside the range this tool writes (-12.8 to 12.7).
ChannelPlan PlanChannel(int channel, int referenceTenths, int currentOffsetTenths,
                        const std::vector<uint16_t>& readings);

// A channel reads its reference when the mean after the change is this
// close to it: the module's own resolution.
constexpr double kVerifiedWithinTenths = 1.0;

struct ChannelResult {
    ChannelPlan plan;
    Row write;                        // Waiting when the plan refused
    std::optional<double> meanAfter;  // tenths
    bool verified = false;
};

class Calibration final : public TimedJob {
public:
    static constexpr int kDefaultSamples = 5;

    // timer is the calibration's own, between readings.
    Calibration(Submit submit, Timer& timer, uint8_t station);

    void Start(const std::vector<Reference>& references, int samples, int gapMs);

    // "" when every read went through; otherwise why the job stopped.
    const std::string& Problem() const { return problem_; }
    const std::vector<ChannelResult>& Results() const { return results_; }
    bool AllVerified() const;

    Event<> Finished;

private:
    void Waited() override { Sample(); }
    void Sample();
    void Sampled();
    void WriteNext();
    void Stop(const std::string& problem);

    uint8_t station_;
    int samples_ = kDefaultSamples;
    int gapMs_ = 0;
    bool verifying_ = false;
    std::vector<uint16_t> offsets_;
    std::vector<std::vector<uint16_t>> readings_;  // one block of eight per sample
    std::vector<ChannelResult> results_;
    size_t nextWrite_ = 0;
    std::string problem_;
};

}  // namespace commission
