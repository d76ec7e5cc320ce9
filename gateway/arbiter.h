// What goes on a bus's line next, one job at a time: a poll of a station,
// a checked write with its read-back (one job, so that two writes of one
// setting never interleave), or a request another master forwarded. While
// polls are due and other jobs wait, polls get at least half of the line's
// time, so a flood of writes or forwarded requests slows the polling at
// most twofold and never stops it; writes and forwarded requests take turns
// with the rest, each kind first come, first served. Pure: time comes in as
// an argument, so the choices can be checked on virtual time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "gateway/schedule.h"

namespace gateway {

class Arbiter {
public:
    // Sets a station may have waiting or on the line; one more is busy.
    static constexpr int kPendingSets = 4;

    enum class Kind { Poll, Write, Forward };
    struct Job {
        Kind kind = Kind::Poll;
        int station = 0;
        uint64_t ticket = 0;  // the write's or forwarded request's own number
    };
    enum class Verdict { Queued, Busy, Offline };

    Arbiter(int stations, int intervalMs);

    // A write for a station: busy past kPendingSets; for a station known to
    // be offline, queued only as its probe (one at once, then one after each
    // scheduled probe), offline otherwise.
    Verdict AddWrite(int station, uint64_t ticket, int64_t nowMs);
    // Always queued: whoever forwards bounds its own requests, and the
    // station, offline or not, may be back.
    void AddForward(int station, uint64_t ticket);

    // The job to begin now; nothing while one is on the line or none is
    // due, with how long until a poll is in waitMs (0: wait for a job to
    // end or come).
    std::optional<Job> Next(int64_t nowMs, int64_t& waitMs);
    void Finished(int64_t nowMs);

    // What the bus learnt of a station's availability.
    void SetOnline(int station, bool online);
    // The port opened again: every station is polled at once.
    void Reopened(int64_t nowMs);
    // The port is gone: the writes and forwarded requests still waiting,
    // which will never be sent, oldest first.
    std::vector<Job> DropWaiting();

    bool Offline(int station) const { return schedule_.Offline(station); }

private:
    Job Begin(Job job, bool contended, int64_t nowMs);

    PollSchedule schedule_;
    std::deque<Job> writes_;
    std::deque<Job> forwards_;
    std::vector<int> pendingSets_;  // per station, waiting or on the line
    std::vector<bool> probeTaken_;  // an offline station's set went out as its probe
    std::optional<Job> current_;
    int64_t currentBegan_ = 0;
    bool currentContended_ = false;  // began while both polls and other jobs were waiting
    bool writeTurn_ = true;
    // Line time given to polls minus that given to other jobs, counted only
    // while both kinds wait: another job goes only while it is not below 0.
    // Credit is dropped whenever no other job waits, a debt only when the
    // line falls idle; so a debt never exceeds one job's time.
    int64_t balanceMs_ = 0;
};

}  // namespace gateway
