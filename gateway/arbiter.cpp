#include "gateway/arbiter.h"

namespace gateway {

Arbiter::Arbiter(int stations, int intervalMs)
    : schedule_(stations, intervalMs),
      pendingSets_(static_cast<size_t>(stations), 0),
      probeTaken_(static_cast<size_t>(stations), false) {}

// A station known to be offline would cost every set its full timeout, and
// a flood of sets would hold the bus for as long. Yet it may be back, and
// whoever sets it should not have to wait for its next scheduled probe: so
// one set goes out at once as its probe, and further ones are refused with
// "offline" until the station answers again or its next scheduled probe has
// gone out (or is due), after which one more may go as a probe. A dead
// station thus costs at most one set's timeouts per probe pause.
Arbiter::Verdict Arbiter::AddWrite(int station, uint64_t ticket, int64_t nowMs) {
    const auto i = static_cast<size_t>(station);
    if (pendingSets_[i] >= kPendingSets)
        return Verdict::Busy;
    if (schedule_.Offline(station)) {
        if (probeTaken_[i] && !schedule_.Due(station, nowMs))
            return Verdict::Offline;
        probeTaken_[i] = true;
    }
    ++pendingSets_[i];
    writes_.push_back({Kind::Write, station, ticket});
    return Verdict::Queued;
}

void Arbiter::AddForward(int station, uint64_t ticket) { forwards_.push_back({Kind::Forward, station, ticket}); }

std::optional<Arbiter::Job> Arbiter::Next(int64_t nowMs, int64_t& waitMs) {
    waitMs = 0;
    if (current_)
        return std::nullopt;
    int64_t pollWaitMs = 0;
    const auto poll = schedule_.Next(nowMs, pollWaitMs);
    const bool others = !writes_.empty() || !forwards_.empty();
    // Time given to polls alone is no credit for later. A debt stays,
    // though: a client that asks only once answered has nothing waiting
    // now, yet the polls its last request held up are owed their turn.
    if (!others && balanceMs_ > 0)
        balanceMs_ = 0;
    if (poll && (!others || balanceMs_ < 0)) {
        if (schedule_.Offline(*poll))
            probeTaken_[static_cast<size_t>(*poll)] = false;
        schedule_.Began(*poll, nowMs);
        return Begin({Kind::Poll, *poll, 0}, others, nowMs);
    }
    if (!others) {
        // Idle with every poll done: nobody is owed anything any more, so a
        // burst long ago does not hold up the next one.
        balanceMs_ = 0;
        waitMs = pollWaitMs;
        return std::nullopt;
    }
    const bool write = !writes_.empty() && (forwards_.empty() || writeTurn_);
    std::deque<Job>& from = write ? writes_ : forwards_;
    const Job job = from.front();
    from.pop_front();
    writeTurn_ = !write;
    return Begin(job, poll.has_value(), nowMs);
}

Arbiter::Job Arbiter::Begin(Job job, bool contended, int64_t nowMs) {
    current_ = job;
    currentBegan_ = nowMs;
    currentContended_ = contended;
    return job;
}

void Arbiter::Finished(int64_t nowMs) {
    if (!current_)
        return;
    const int64_t spent = nowMs - currentBegan_;
    if (currentContended_)
        balanceMs_ += current_->kind == Kind::Poll ? spent : -spent;
    if (current_->kind == Kind::Write)
        --pendingSets_[static_cast<size_t>(current_->station)];
    current_.reset();
}

void Arbiter::SetOnline(int station, bool online) {
    schedule_.SetOffline(station, !online);
    probeTaken_[static_cast<size_t>(station)] = false;
}

void Arbiter::Reopened(int64_t nowMs) { schedule_.AllDue(nowMs); }

std::vector<Arbiter::Job> Arbiter::DropWaiting() {
    std::vector<Job> dropped(writes_.begin(), writes_.end());
    dropped.insert(dropped.end(), forwards_.begin(), forwards_.end());
    for (const Job& job : writes_)
        --pendingSets_[static_cast<size_t>(job.station)];
    writes_.clear();
    forwards_.clear();
    balanceMs_ = 0;
    return dropped;
}

}  // namespace gateway
