/*
 * Shifts the offsets of channels so that their mean readings meet given references, then measures
 * again to see whether they do. Start reads the present offsets, Sample repeats a block read of
 * the temperatures until there are enough, and Sampled uses them. On the first pass Sampled plans
 * the offsets and WriteNext writes them one by one; on the second, marked by verifying_, it judges
 * the outcome. Plans, writes and verdicts gather in results_, and the job ends by raising
 * Finished, with problem_ set when it stopped early.
 */
#include "commission/calibration.h"

#include <cmath>

#include "module/numbers.h"
#include "module/registers.h"

namespace commission {

namespace {

// Rounds to a whole tenth for display only; comparisons use the unrounded mean.
std::string Degrees(double tenths) { return numbers::TenthsText(numbers::RoundToInt32(tenths).value_or(0)); }

}  // namespace

std::optional<double> MeanOf(const std::vector<uint16_t>& readings) {
    if (readings.empty())
        return std::nullopt;
    double sum = 0;
    for (uint16_t r : readings) {
        if (reg::IsSensorError(r))
            return std::nullopt;
        // Registers hold signed tenths: 0xFFF6 is -10, and without the cast it would enter the sum
        // as 65526.
        sum += static_cast<int16_t>(r);
    }
    return sum / static_cast<double>(readings.size());
}

ChannelPlan PlanChannel(int channel, int referenceTenths, int currentOffsetTenths,
                        const std::vector<uint16_t>& readings) {
    ChannelPlan plan;
    plan.channel = channel;
    plan.reference = referenceTenths;
    plan.currentOffset = currentOffsetTenths;
    const std::string ch = "CH" + std::to_string(channel);
    // Told apart here because MeanOf returns nothing both for no readings and for a sensor error.
    if (readings.empty()) {
        plan.refused = ChannelPlan::Refused::NoReadings;
        plan.refusal = ch + ": no readings";
        return plan;
    }
    const auto mean = MeanOf(readings);
    if (!mean) {
        plan.refused = ChannelPlan::Refused::SensorError;
        plan.refusal = ch + " shows a sensor error; check its sensor and wiring before calibrating";
        return plan;
    }
    plan.mean = mean;
    // The readings are taken to include the current offset, so the correction is added to it. With
    // reference 1000, readings 1003, 1003 and 1004 and a current offset of 5, the mean is 1003.33,
    // the correction -3 and the new offset 2.
    const auto correction = numbers::RoundToInt32(referenceTenths - *mean);
    const long wanted = static_cast<long>(currentOffsetTenths) + correction.value_or(0);
    // Both limits are themselves allowed. A refused plan keeps its mean but has no newOffset,
    // which is what makes WriteNext pass the channel over.
    if (wanted < model::kLowestOffsetTenths || wanted > model::kHighestOffsetTenths) {
        plan.refused = ChannelPlan::Refused::OffsetOutOfRange;
        plan.wantedOffset = wanted;
        plan.refusal = ch + " reads " + Degrees(*mean) + " against " + numbers::TenthsText(referenceTenths) +
                       ": the offset would be " + numbers::TenthsText(static_cast<int>(wanted)) + ", outside " +
                       model::OffsetRangeText() + ". Check the sensor, its type and the reference";
        return plan;
    }
    plan.newOffset = static_cast<int>(wanted);
    return plan;
}

Calibration::Calibration(Submit submit, Timer& timer, uint8_t station)
    : TimedJob(std::move(submit), timer), station_(station) {}

bool Calibration::AllVerified() const {
    // A channel whose plan was refused or whose write was not taken was never verified, so it
    // makes this false as well.
    if (!problem_.empty())
        return false;
    for (const auto& r : results_) {
        if (!r.verified)
            return false;
    }
    return true;
}

// Channels must be 1 to 8, since they index the blocks read from the module. Results and readings
// of an earlier run are dropped, and at least one sample is taken.
void Calibration::Start(const std::vector<Reference>& references, int samples, int gapMs) {
    samples_ = std::max(samples, 1);
    gapMs_ = std::max(gapMs, 0);
    verifying_ = false;
    problem_.clear();
    results_.clear();
    readings_.clear();
    for (const auto& ref : references) {
        ChannelResult r;
        r.plan.channel = ref.channel;
        r.plan.reference = ref.tenths;
        results_.push_back(r);
    }
    Send(engine::Request::Read(station_, reg::kOffset1, reg::kChannels), [this](const engine::Reply& reply) {
        if (!reply.Ok())
            return Stop("cannot read the offsets: " + engine::Describe(reply));
        offsets_ = reply.registers;
        Sample();
    });
}

void Calibration::Sample() {
    Send(engine::Request::Read(station_, reg::kTemperature1, reg::kChannels), [this](const engine::Reply& reply) {
        if (!reply.Ok())
            return Stop("cannot read the temperatures: " + engine::Describe(reply));
        readings_.push_back(reply.registers);
        // The gap runs from an answer to the next request, and none follows the last sample: three
        // samples take two waits. Waited then calls Sample again.
        if (static_cast<int>(readings_.size()) < samples_) {
            Wait(gapMs_);
            return;
        }
        Sampled();
    });
}

void Calibration::Sampled() {
    const auto readingsOf = [this](int channel) {
        std::vector<uint16_t> values;
        // Takes one channel's column out of the blocks; channel 3 is at index 2 of each.
        for (const auto& block : readings_)
            values.push_back(block[static_cast<size_t>(channel - 1)]);
        return values;
    };
    if (verifying_) {
        for (auto& r : results_) {
            if (r.write.outcome != Outcome::Taken)
                continue;
            const int channel = r.plan.channel;
            r.meanAfter = MeanOf(readingsOf(channel));
            // Compared unrounded and with the limit included: against reference 1000 a mean of
            // 1001.0 passes and 1001.2 does not. A failed check sets the problem text but leaves
            // the write's outcome Taken.
            r.verified = r.meanAfter && std::fabs(*r.meanAfter - r.plan.reference) <= kVerifiedWithinTenths;
            if (!r.verified)
                r.write.problem = r.meanAfter
                                      ? "CH" + std::to_string(channel) + " reads " + Degrees(*r.meanAfter) +
                                            " after the change, not " + numbers::TenthsText(r.plan.reference)
                                      : "CH" + std::to_string(channel) + " shows a sensor error after the change";
        }
        Finished.Raise();
        return;
    }
    for (auto& r : results_) {
        const int channel = r.plan.channel;
        const int current = static_cast<int16_t>(offsets_[static_cast<size_t>(channel - 1)]);
        r.plan = PlanChannel(channel, r.plan.reference, current, readingsOf(channel));
        if (r.plan.newOffset) {
            const int index = IndexOfKey("offset_ch" + std::to_string(channel));
            // Both offsets go back to register form, so -3 is written as 0xFFFD.
            r.write.change = {index, static_cast<uint16_t>(current), static_cast<uint16_t>(*r.plan.newOffset)};
        }
    }
    nextWrite_ = 0;
    WriteNext();
}

void Calibration::WriteNext() {
    while (nextWrite_ < results_.size() && !results_[nextWrite_].plan.newOffset)
        ++nextWrite_;
    if (nextWrite_ == results_.size()) {
        bool anyTaken = false;
        for (const auto& r : results_)
            anyTaken = anyTaken || r.write.outcome == Outcome::Taken;
        // With no offset changed there is nothing to measure again.
        if (!anyTaken) {
            Finished.Raise();
            return;
        }
        // The flag sends the next Sampled to the verdict, and the old readings must go first, or
        // they would count towards the samples and the new mean.
        verifying_ = true;
        readings_.clear();
        Sample();
        return;
    }
    const Row& row = results_[nextWrite_].write;
    WriteChecked([this](const engine::Request& request, engine::RequestEngine::Done done) { Send(request, done); },
                 station_, Settings()[static_cast<size_t>(row.change.index)].address, {row.change.to},
                 [this](const Written& written) {
                     Row& row = results_[nextWrite_].write;
                     row.Settle(written);
                     // A refused write, or one read back otherwise, lets the next channel proceed.
                     // Unknown leaves open which offset the module holds, so the job stops,
                     // without verifying channels already written.
                     if (row.outcome == Outcome::Unknown)
                         return Stop(written.answered ? row.problem
                                                      : "the offset write of CH" +
                                                            std::to_string(results_[nextWrite_].plan.channel) +
                                                            " got no answer: " + row.problem);
                     ++nextWrite_;
                     WriteNext();
                 });
}

void Calibration::Stop(const std::string& problem) {
    // Set before Finished is raised, so that listeners see why; results gathered so far are kept.
    problem_ = problem;
    Finished.Raise();
}

}  // namespace commission
