#include "gateway/bus.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>

#include "commission/apply.h"
#include "gateway/busport.h"
#include "serial/portmap.h"
#include "serial/portproblem.h"

namespace gateway {

Bus::Bus(const MqttConfig& mqtt, const BusConfig& config, BusSink& sink, BusCounters& counters)
    : mqtt_(mqtt),
      config_(config),
      sink_(sink),
      counters_(counters),
      library_(DeviceOf(config.port)),
      line_(library_, clock_, framePoll_, PortNumberOf(config.port), config.timeoutMs, 0),
      arbiter_(static_cast<int>(config.stations.size()), config.intervalMs),
      stations_(config.stations.size(), Station(config)) {
    counters_.live.Resize(config.stations.size());
    line_.Requests().Sent.Listen([this](const ByteArray&) {
        ++counters_.requests;
        counters_.live.Sent();
    });
    line_.Requests().Replied.Listen([this](const engine::Reply& reply) { Count(reply); });
    line_.Lost.Listen([this] { PortLost(); });
    next_.Tick.Listen([this] {
        next_.SetEnabled(false);
        Dispatch();
    });
    reopen_.SetInterval(kReopenMs);
    reopen_.Tick.Listen([this] { Open(); });
}

Bus::~Bus() { End(BusEnd::GatewayStopping); }

void Bus::Start() { Open(); }

// What the cancelled requests' receivers do must not start new ones. Sets
// still waiting are answered, since whoever set them waits for a result.
void Bus::End(BusEnd why) {
    if (stopping_)
        return;
    stopping_ = true;
    stoppingWhy_ = EndText(why);
    line_.Close();
    counters_.portOpen = false;
    reopen_.SetEnabled(false);
    DropWaiting(stoppingWhy_);
}

// A set refused by a reload is the caller's to send again once the new bus
// runs; one refused by a stop waits for the gateway to come back.
const char* Bus::EndText(BusEnd why) {
    switch (why) {
    case BusEnd::GatewayStopping:
        break;
    case BusEnd::Restarted:
        return "the bus was started again by a reload; nothing was sent";
    case BusEnd::Removed:
        return "the bus was taken out of the configuration by a reload; nothing was sent";
    }
    return "the gateway is stopping; nothing was sent";
}

void Bus::Open() {
    line_.SetDirectionControl(config_.direction);
    const int refusal = line_.Open({static_cast<int32_t>(config_.baud), config_.stopIndex, config_.parityIndex});
    if (refusal == 0) {
        reopen_.SetEnabled(false);
        counters_.portOpen = true;
        sink_.Log(config_.name + ": " + config_.port + " open at " +
                  commission::LineText(config_.baud, config_.parityIndex, config_.stopIndex));
        if (const int why = line_.DirectionRefusalToTell())
            sink_.Log(config_.name + ": " + ResolvedDevice(config_.port) + " does not take RS-485 direction control (" +
                      direction::Refusal(why) + "); sending without it");
        lastRefusal_ = 0;
        counters_.live.PortProblem("");
        counters_.opened = true;
        arbiter_.Reopened(NowMs());
        Dispatch();
        return;
    }
    if (refusal != lastRefusal_) {
        const std::string device = ResolvedDevice(config_.port);
        sink_.Log(config_.name + ": cannot open " + config_.port +
                  (device == config_.port || device.empty() ? "" : " (" + device + ")") + ": " +
                  portproblem::OpenProblem(line_.Port(), device, refusal) + "; trying again every second");
        lastRefusal_ = refusal;
        counters_.live.PortProblem(portproblem::OpenProblem(line_.Port(), device, refusal));
    }
    counters_.opened = true;
    Unreachable();
}

// Heard while the port is being read: opening it again waits for the
// reopening timer rather than happening under the reader's feet.
void Bus::PortLost() {
    counters_.portOpen = false;
    ++counters_.portLosses;
    counters_.live.PortProblem("went away");
    next_.SetEnabled(false);
    sink_.Log(config_.name + ": " + config_.port + " went away; trying again every second");
    lastRefusal_ = 0;
    Unreachable();
}

// Every station offline, what waits told that it was not sent, and the port
// tried again every second.
void Bus::Unreachable() {
    for (size_t i = 0; i < stations_.size(); ++i) {
        counters_.live.Error(i, "the bus's port is not open");
        SetOnline(static_cast<int>(i), stations_[i].availability.PortGone());
    }
    DropWaiting(kPortNotOpen);
    reopen_.SetEnabled(true);
}

void Bus::DropWaiting(const std::string& why) {
    for (const Arbiter::Job& job : arbiter_.DropWaiting()) {
        if (job.kind == Arbiter::Kind::Write) {
            const auto w = writes_.find(job.ticket);
            if (w == writes_.end())
                continue;
            const PendingWrite write = std::move(w->second);
            writes_.erase(w);
            Finish(job.station, write.key, write.payload, write.ask.id, WriteOutcome::Refused, why);
        } else if (job.kind == Arbiter::Kind::Forward) {
            const auto f = forwards_.find(job.ticket);
            if (f == forwards_.end())
                continue;
            const engine::RequestEngine::Done done = std::move(f->second.done);
            forwards_.erase(f);
            engine::Reply closed;
            closed.failure = engine::Failure::PortClosed;
            done(closed);
        }
    }
}

// One job at a time: the next begins when the last has ended, or when the
// next poll falls due.
void Bus::Dispatch() {
    if (stopping_ || !line_.IsOpen())
        return;
    int64_t waitMs = 0;
    const auto job = arbiter_.Next(NowMs(), waitMs);
    if (!job) {
        if (waitMs > 0) {
            next_.SetInterval(static_cast<int>(std::min<int64_t>(waitMs, 24 * 3600 * 1000)));
            next_.SetEnabled(true);
        }
        return;
    }
    next_.SetEnabled(false);
    switch (job->kind) {
    case Arbiter::Kind::Poll:
        Poll(job->station);
        break;
    case Arbiter::Kind::Write:
        RunWrite(job->station, job->ticket);
        break;
    case Arbiter::Kind::Forward:
        RunForward(job->station, job->ticket);
        break;
    }
}

void Bus::JobDone() {
    arbiter_.Finished(NowMs());
    Dispatch();
}

// The station's own answer to a write or a forwarded request, an exception
// included, shows it is there; anything else from the line is a miss (see
// SignOf).
void Bus::Heard(int index, const engine::Reply& reply) {
    switch (SignOf(reply.failure)) {
    case Sign::Answered:
        counters_.live.Answered(static_cast<size_t>(index), watch::SystemWallClockMs());
        SetOnline(index, stations_[static_cast<size_t>(index)].availability.Answered());
        return;
    case Sign::Missed:
        Missed(index, reply);
        return;
    case Sign::Nothing:
        return;
    }
}

// A poll that brought no reading, or a request with no answer. What the port
// did is told once for every station by PortLost.
void Bus::Missed(int index, const engine::Reply& reply) {
    if (SignOf(reply.failure) == Sign::Nothing)
        return;
    Station& s = stations_[static_cast<size_t>(index)];
    const std::string what = reply.failure == engine::Failure::NoAnswer
                                 ? "no answer within " + std::to_string(config_.timeoutMs) + " ms"
                                 : engine::Describe(reply);
    counters_.live.Error(static_cast<size_t>(index), what);
    const auto change = s.availability.Missed();
    if (change) {
        // Whatever answers there next may be another module.
        s.hardwareId.reset();
        s.polls = 0;
        sink_.Log(Name(index) + ": " + what + ", three requests in a row: offline");
    }
    SetOnline(index, change);
}

void Bus::SetOnline(int index, std::optional<bool> change) {
    if (!change)
        return;
    arbiter_.SetOnline(index, *change);
    counters_.live.Online(static_cast<size_t>(index), *change);
    if (!*change) {
        Station& s = stations_[static_cast<size_t>(index)];
        s.publish.Forget();
        // A station that stopped answering has no reading to answer a
        // forwarded read with, however young the last one is.
        s.temperatures.clear();
    }
    int online = 0;
    for (const Station& s : stations_)
        online += s.availability.Online().value_or(false) ? 1 : 0;
    counters_.stationsOnline = online;
    if (*change)
        sink_.Log(Name(index) + ": online");
    sink_.Publish(StationAvailability(mqtt_, config_.stations[static_cast<size_t>(index)], *change));
}

void Bus::Count(const engine::Reply& reply) {
    counters_.live.Replied(reply.failure == engine::Failure::None || reply.failure == engine::Failure::Exception);
    switch (reply.failure) {
    case engine::Failure::None:
    case engine::Failure::Exception:
        ++counters_.answers;
        break;
    case engine::Failure::NoAnswer:
        ++counters_.timeouts;
        break;
    case engine::Failure::BadCrc:
        ++counters_.crcErrors;
        break;
    default:
        break;
    }
}

int64_t Bus::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

std::string Bus::Name(int index) const {
    const StationConfig& s = config_.stations[static_cast<size_t>(index)];
    return config_.name + "/" + s.name + " (station " + std::to_string(s.address) + ")";
}

BusThread::BusThread(const MqttConfig& mqtt, const BusConfig& config, BusSink& sink, BusCounters& counters)
    : mqtt_(mqtt), config_(config), sink_(sink), counters_(counters) {}

BusThread::~BusThread() { Stop(); }

bool BusThread::Post(std::function<void(Bus&)> work) {
    QMutexLocker lock(&mutex_);
    if (!context_)
        return false;
    QMetaObject::invokeMethod(
        context_,
        [this, work = std::move(work)] {
            if (bus_)
                work(*bus_);
        },
        Qt::QueuedConnection);
    return true;
}

void BusThread::Stop(BusEnd why) {
    endWhy_ = why;
    quit();
    wait();
}

void BusThread::run() {
    QObject context;
    Bus bus(mqtt_, config_, sink_, counters_);
    {
        QMutexLocker lock(&mutex_);
        context_ = &context;
        bus_ = &bus;
    }
    QTimer stamp;
    QObject::connect(&stamp, &QTimer::timeout, [this] { counters_.live.Stamp(); });
    stamp.start(kStampMs);
    counters_.live.Stamp();
    bus.Start();
    exec();
    {
        QMutexLocker lock(&mutex_);
        context_ = nullptr;  // nothing more is posted
    }
    // Sets posted before that still get their result, before the gateway's
    // last words go to the broker.
    bus.End(endWhy_);
    QCoreApplication::sendPostedEvents(&context);
    QMutexLocker lock(&mutex_);
    bus_ = nullptr;
}

}  // namespace gateway
