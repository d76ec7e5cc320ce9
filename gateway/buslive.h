// What a bus knows now of its stations and its line, kept for readers on
// other threads (the metrics and the status page): written by the bus's
// thread as polls come back, read as a copy under a mutex that is held only
// for that copy, so a reader never waits on the line.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gateway/steady.h"
#include "watch/sample.h"

namespace gateway {

// How long answers took, from the request's last byte sent to the answer
// read, in the buckets of kAnswerBuckets (seconds; the last is +Inf).
struct AnswerTimes {
    // A register read at 9600 baud takes about 30 ms on the wire, at
    // 115200 about 3 ms; a timeout is 100 ms or more.
    static constexpr std::array<double, 12> kBounds = {0.005, 0.01, 0.02, 0.03, 0.05, 0.075,
                                                       0.1,   0.15, 0.2,  0.3,  0.5,  1.0};
    std::array<uint64_t, kBounds.size() + 1> counts{};  // not cumulative; the last is above every bound
    double sumSeconds = 0;
    uint64_t count = 0;

    void Add(double seconds);
};

struct StationLive {
    std::optional<bool> online;            // nothing until the first answer or the third miss
    std::optional<watch::Sample> reading;  // the last poll's, kept while offline; marker values kept
    int64_t lastAnswerMs = 0;              // wall clock; 0: never answered
    std::string lastError;                 // the last miss, as the log told it; "" none
};

class BusLive {
public:
    void Resize(size_t stations);

    // The bus's thread.
    void Online(size_t station, bool online);
    void Reading(size_t station, const watch::Sample& sample);
    void Answered(size_t station, int64_t wallMs);
    void Error(size_t station, const std::string& text);
    void Sent();
    void Replied(bool answered);
    void PortProblem(const std::string& text);
    void Stamp() { progressMs_ = SteadyMs(); }

    // Any thread.
    std::vector<StationLive> Stations() const;
    AnswerTimes Times() const;
    std::string PortProblemText() const;
    int64_t ProgressMs() const { return progressMs_; }

private:
    StationLive* At(size_t station);

    mutable std::mutex mutex_;
    std::vector<StationLive> stations_;
    AnswerTimes times_;
    std::string portProblem_;
    std::optional<std::chrono::steady_clock::time_point> sentAt_;  // nothing when no request is out
    std::atomic<int64_t> progressMs_{SteadyMs()};
};

}  // namespace gateway
