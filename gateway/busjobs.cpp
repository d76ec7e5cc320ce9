// What each of a bus's jobs does on the line: a poll, a checked write with
// its read-back, a forwarded request. Each ends with JobDone, which lets the
// arbiter choose the next.
#include "commission/apply.h"
#include "commission/settings.h"
#include "gateway/bus.h"
#include "gateway/forwardcache.h"
#include "module/registers.h"

namespace gateway {

namespace {

engine::Request IdentityRead(uint8_t station) {
    static_assert(reg::kHardwareId == reg::kModuleTemperature + 1, "one read brings both");
    return engine::Request::Read(station, reg::kModuleTemperature, 2);
}

}  // namespace

// Sends the identity request from the first reply's callback, so both reads belong to one job.
// Each path through the callbacks reaches JobDone exactly once, here or at the end of
// PublishState; a path added here must do the same, or the next job is not chosen.
void Bus::Poll(int index) {
    const uint8_t address = static_cast<uint8_t>(config_.stations[static_cast<size_t>(index)].address);
    line_.Submit(watch::TemperaturesRead(address), [this, index, address](const engine::Reply& reply) {
        if (!reply.Ok()) {
            Missed(index, reply);
            JobDone();
            return;
        }
        // The state's time is when its answer came, not when the poll was
        // asked for.
        const auto sample = std::make_shared<watch::Sample>(
            watch::FromRegisters(watch::SystemWallClockMs(), &reply.registers, nullptr));
        Station& s = stations_[static_cast<size_t>(index)];
        s.temperatures = reply.registers;
        s.temperaturesMs = NowMs();
        // While no hardware ID is known the count is left alone and the identity is read after
        // each answered poll. Once it is known, the next nine polls count 1 to 9 and publish at
        // once; the tenth gives 10 % 10 == 0 and goes on to the identity.
        if (s.hardwareId && ++s.polls % kIdentityEvery != 0) {
            PublishState(index, *sample);
            return;
        }
        line_.Submit(IdentityRead(address), [this, index, sample](const engine::Reply& identity) {
            // The port went (or the bus is ending) meanwhile: every station
            // has been told offline, and this reading must not bring the
            // station back.
            if (SignOf(identity.failure) == Sign::Nothing || !line_.IsOpen()) {
                JobDone();
                return;
            }
            // A failed identity read keeps the earlier values: the temperatures did come, so the
            // state is still handed on and the station still counts as answering.
            if (identity.Ok() && identity.registers.size() == 2) {
                Station& st = stations_[static_cast<size_t>(index)];
                st.moduleTenths = static_cast<int16_t>(identity.registers[0]);
                st.hardwareId = identity.registers[1];
            }
            PublishState(index, *sample);
        });
    });
}

// Fills in the module temperature from the last identity read, since this poll may not have
// fetched it. The live view gets each reading, the sink only those the station's policy wants.
// Ends the job itself, so callers return without calling JobDone.
void Bus::PublishState(int index, const watch::Sample& sample) {
    Station& s = stations_[static_cast<size_t>(index)];
    watch::Sample state = sample;
    state.tenths[watch::kModuleChannel] = s.moduleTenths;
    counters_.live.Reading(static_cast<size_t>(index), state);
    if (s.publish.Wanted(state, s.hardwareId, NowMs()))
        sink_.Publish(StateMessage(mqtt_, config_.stations[static_cast<size_t>(index)], state, s.hardwareId));
    // Online after the state, so that whoever waits for "online" finds one.
    SetOnline(index, s.availability.Answered());
    JobDone();
}

void Bus::Write(int index, const std::string& key, const std::string& payload, const WriteAsk& ask) {
    if (stopping_ || !line_.IsOpen()) {
        Finish(index, key, payload, ask.id, WriteOutcome::Refused, stopping_ ? stoppingWhy_ : kPortNotOpen);
        return;
    }
    const uint64_t ticket = nextTicket_++;
    switch (arbiter_.AddWrite(index, ticket, NowMs())) {
    case Arbiter::Verdict::Busy:
        Finish(index, key, payload, ask.id, WriteOutcome::Busy,
               "the station has " + std::to_string(Arbiter::kPendingSets) + " sets waiting; nothing was sent");
        return;
    case Arbiter::Verdict::Offline:
        Finish(index, key, payload, ask.id, WriteOutcome::Offline, "the station is not answering; nothing was sent");
        return;
    case Arbiter::Verdict::Queued:
        // Stored before Dispatch, which may choose this very ticket: RunWrite finds the set only
        // through writes_.
        writes_[ticket] = {key, payload, ask};
        Dispatch();
        return;
    }
}

void Bus::RunWrite(int index, uint64_t ticket) {
    const auto found = writes_.find(ticket);
    if (found == writes_.end()) {
        JobDone();
        return;
    }
    // Taken out of the map before anything is sent, so whatever goes through the waiting sets
    // later cannot report this one a second time.
    const PendingWrite write = std::move(found->second);
    writes_.erase(found);
    const StationConfig& station = config_.stations[static_cast<size_t>(index)];
    const commission::Setting& setting = commission::Settings()[static_cast<size_t>(write.ask.setting)];
    // WriteChecked calls the first lambda for each request it needs, and each reply passes through
    // Heard before WriteChecked judges it. The last lambda holds station and setting by reference,
    // so both must outlive the exchange.
    commission::WriteChecked(
        [this, index](const engine::Request& request, engine::RequestEngine::Done done) {
            line_.Submit(request, [this, index, done = std::move(done)](const engine::Reply& reply) {
                Heard(index, reply);
                done(reply);
            });
        },
        static_cast<uint8_t>(station.address), setting.address, {write.ask.value},
        [this, index, key = write.key, payload = write.payload, id = write.ask.id, &station,
         &setting](const commission::Written& w) {
            using commission::Outcome;
            // The order of the tests matters. A port that closed before any answer is told as a
            // refusal, whatever the outcome says. NotTaken with a value read back becomes Mismatch
            // and shows that value; without one it stays NotTaken, and what is left is Unknown.
            if (!w.answered && w.failed && w.failed->failure == engine::Failure::PortClosed)
                Finish(index, key, payload, id, WriteOutcome::Refused, kPortNotOpen);
            else if (w.outcome == Outcome::Taken)
                Finish(index, key, payload, id, WriteOutcome::Written,
                       setting.line ? "takes effect when the module restarts" : "");
            else if (w.outcome == Outcome::NotTaken && !w.readBack.empty())
                Finish(index, key, payload, id, WriteOutcome::Mismatch,
                       "read back as " + model::Text(setting, w.readBack.front(), station.modelRow));
            else
                Finish(index, key, payload, id,
                       w.outcome == Outcome::NotTaken ? WriteOutcome::NotTaken : WriteOutcome::Unknown, w.problem);
            JobDone();
        });
}

// Calls done before it returns when the port is closed or the cache answers, so the caller must be
// ready for the reply by then. Otherwise the request waits under a ticket, as a set does.
void Bus::Forward(int station, const engine::Request& request, int cacheMs,
                  std::shared_ptr<const std::atomic<bool>> wanted, engine::RequestEngine::Done done) {
    if (!line_.IsOpen()) {
        engine::Reply closed;
        closed.failure = engine::Failure::PortClosed;
        done(closed);
        return;
    }
    const Station& s = stations_[static_cast<size_t>(station)];
    // Until a first poll is answered there is nothing to serve and temperaturesMs means nothing.
    // Later the age is a plain difference: a poll at 12000 and a request at 12300 give 300 ms.
    if (!s.temperatures.empty()) {
        if (const auto cached = CachedTemperatures(request, s.temperatures, NowMs() - s.temperaturesMs, cacheMs)) {
            done(*cached);
            return;
        }
    }
    const uint64_t ticket = nextTicket_++;
    forwards_[ticket] = {request, std::move(wanted), std::move(done)};
    arbiter_.AddForward(station, ticket);
    Dispatch();
}

void Bus::RunForward(int index, uint64_t ticket) {
    const auto found = forwards_.find(ticket);
    if (found == forwards_.end()) {
        JobDone();
        return;
    }
    PendingForward forward = std::move(found->second);
    forwards_.erase(found);
    // Whoever asked has gone: the answer would reach no one, and the line's
    // time is the polls' and the other clients'.
    if (forward.wanted && !forward.wanted->load()) {
        engine::Reply cancelled;
        cancelled.failure = engine::Failure::Cancelled;
        forward.done(cancelled);
        JobDone();
        return;
    }
    line_.Submit(forward.request, [this, index, done = std::move(forward.done)](const engine::Reply& reply) {
        Heard(index, reply);
        done(reply);
        JobDone();
    });
}

void Bus::Finish(int index, const std::string& key, const std::string& payload, const std::string& id,
                 WriteOutcome outcome, const std::string& detail) {
    const Message result = ResultMessage(mqtt_, config_.stations[static_cast<size_t>(index)],
                                         watch::SystemWallClockMs(), key, payload, outcome, detail, id);
    sink_.Log(Name(index) + ": set " + key + " " + payload + ": " + result.payload);
    sink_.Publish(result);
}

}  // namespace gateway
