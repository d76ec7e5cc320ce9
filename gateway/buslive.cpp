/*
 * Keeps the present picture of one bus: its stations, its port problem and how long answers took.
 * The bus reports events through the setters, and readers get copies made under the same mutex, so
 * they never see a half-written entry. Resize has to come first, since events for an index beyond
 * the list are dropped.
 */
#include "gateway/buslive.h"

#include <chrono>

namespace gateway {

void AnswerTimes::Add(double seconds) {
    size_t bucket = 0;
    // A time equal to a bound stays in that bound's bucket; one above the last bound lands in
    // counts[kBounds.size()].
    while (bucket < kBounds.size() && seconds > kBounds[bucket])
        ++bucket;
    ++counts[bucket];
    sumSeconds += seconds;
    ++count;
}

void BusLive::Resize(size_t stations) {
    std::lock_guard<std::mutex> lock(mutex_);
    stations_.resize(stations);
}

// The caller must hold the mutex for as long as it uses the pointer.
StationLive* BusLive::At(size_t station) { return station < stations_.size() ? &stations_[station] : nullptr; }

void BusLive::Online(size_t station, bool online) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (StationLive* s = At(station))
        s->online = online;
}

void BusLive::Reading(size_t station, const watch::Sample& sample) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (StationLive* s = At(station)) {
        s->reading = sample;
        s->lastAnswerMs = sample.timeMs;
    }
}

void BusLive::Answered(size_t station, int64_t wallMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (StationLive* s = At(station))
        s->lastAnswerMs = wallMs;
}

void BusLive::Error(size_t station, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (StationLive* s = At(station))
        s->lastError = text;
}

void BusLive::Sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    sentAt_ = std::chrono::steady_clock::now();
}

// Only answers are timed: a timeout's time is the bus's timeout.
void BusLive::Replied(bool answered) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (answered && sentAt_)
        times_.Add(std::chrono::duration<double>(std::chrono::steady_clock::now() - *sentAt_).count());
    // Cleared after a failure too, so a later reply is never timed from an older request.
    sentAt_.reset();
}

void BusLive::PortProblem(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    portProblem_ = text;
}

std::vector<StationLive> BusLive::Stations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stations_;
}

AnswerTimes BusLive::Times() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
}

std::string BusLive::PortProblemText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return portProblem_;
}

}  // namespace gateway
