#include "gateway/bus.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <cstdlib>

#include "commission/apply.h"
#include "commission/settings.h"
#include "module/registers.h"
#include "serial/portmap.h"
#include "serial/portproblem.h"

namespace gateway {

namespace {

// "COMn" is a port number found the way every program of the tool finds
// it; anything else is the device path or serial server address itself.
bool IsComNumber(const std::string& port) { return port.rfind("COM", 0) == 0; }

int PortNumberOf(const std::string& port) { return IsComNumber(port) ? std::atoi(port.c_str() + 3) : 1; }

portmap::OverrideLookup DeviceOf(const std::string& port) {
    if (IsComNumber(port))
        return {};
    return [port](int) { return port; };
}

engine::Request IdentityRead(uint8_t station) {
    static_assert(reg::kHardwareId == reg::kModuleTemperature + 1, "one read brings both");
    return engine::Request::Read(station, reg::kModuleTemperature, 2);
}

}  // namespace

Bus::Bus(const MqttConfig& mqtt, const BusConfig& config, BusSink& sink, BusCounters& counters)
    : mqtt_(mqtt),
      config_(config),
      sink_(sink),
      counters_(counters),
      library_(DeviceOf(config.port)),
      line_(library_, clock_, framePoll_, PortNumberOf(config.port), config.timeoutMs, 0),
      schedule_(static_cast<int>(config.stations.size()), config.intervalMs),
      stations_(config.stations.size()) {
    line_.Requests().Sent.Listen([this](const ByteArray&) { ++counters_.requests; });
    line_.Requests().Replied.Listen([this](const engine::Reply& reply) { Count(reply); });
    line_.Lost.Listen([this] { PortLost(); });
    next_.Tick.Listen([this] {
        next_.SetEnabled(false);
        PollNext();
    });
    reopen_.SetInterval(kReopenMs);
    reopen_.Tick.Listen([this] { Open(); });
}

Bus::~Bus() {
    // What the cancelled requests' receivers do must not start new ones.
    stopping_ = true;
    line_.Close();
    counters_.portOpen = false;
}

void Bus::Start() { Open(); }

void Bus::Open() {
    line_.SetDirectionControl(config_.direction);
    const int refusal = line_.Open({static_cast<int32_t>(config_.baud), config_.stopIndex, config_.parityIndex});
    if (refusal == 0) {
        reopen_.SetEnabled(false);
        counters_.portOpen = true;
        sink_.Log(config_.name + ": " + config_.port + " open at " +
                  commission::LineText(config_.baud, config_.parityIndex, config_.stopIndex));
        if (const int why = line_.DirectionRefusalToTell())
            sink_.Log(config_.name + ": " + portmap::ResolveDevice(line_.Port(), DeviceOf(config_.port)) +
                      " does not take RS-485 direction control (" + direction::Refusal(why) + "); sending without it");
        lastRefusal_ = 0;
        PollNext();
        return;
    }
    if (refusal != lastRefusal_) {
        const std::string device = portmap::ResolveDevice(line_.Port(), DeviceOf(config_.port));
        sink_.Log(config_.name + ": cannot open " + config_.port +
                  (device == config_.port || device.empty() ? "" : " (" + device + ")") + ": " +
                  portproblem::OpenProblem(line_.Port(), device, refusal) + "; trying again every second");
        lastRefusal_ = refusal;
    }
    Unreachable();
}

// Heard while the port is being read: opening it again waits for the
// reopening timer rather than happening under the reader's feet.
void Bus::PortLost() {
    counters_.portOpen = false;
    next_.SetEnabled(false);
    sink_.Log(config_.name + ": " + config_.port + " went away; trying again every second");
    lastRefusal_ = 0;
    Unreachable();
}

// Every station offline, and the port tried again every second.
void Bus::Unreachable() {
    for (size_t i = 0; i < stations_.size(); ++i)
        SetOnline(static_cast<int>(i), stations_[i].availability.PortGone());
    reopen_.SetEnabled(true);
}

void Bus::PollNext() {
    if (polling_ || stopping_ || !line_.IsOpen())
        return;
    int64_t waitMs = 0;
    const auto index = schedule_.Next(NowMs(), waitMs);
    if (index) {
        Poll(*index);
        return;
    }
    next_.SetInterval(static_cast<int>(std::min<int64_t>(waitMs, 24 * 3600 * 1000)));
    next_.SetEnabled(true);
}

void Bus::Poll(int index) {
    polling_ = true;
    schedule_.Began(index, NowMs());
    const uint8_t address = static_cast<uint8_t>(config_.stations[static_cast<size_t>(index)].address);
    const int64_t takenMs = watch::SystemWallClockMs();
    line_.Submit(watch::TemperaturesRead(address), [this, index, address, takenMs](const engine::Reply& reply) {
        if (!reply.Ok()) {
            Missed(index, reply);
            return;
        }
        const auto sample = std::make_shared<watch::Sample>(watch::FromRegisters(takenMs, &reply.registers, nullptr));
        Station& s = stations_[static_cast<size_t>(index)];
        if (s.hardwareId && ++s.polls % kIdentityEvery != 0) {
            PublishState(index, *sample);
            return;
        }
        line_.Submit(IdentityRead(address), [this, index, sample](const engine::Reply& identity) {
            if (identity.Ok() && identity.registers.size() == 2) {
                Station& st = stations_[static_cast<size_t>(index)];
                st.moduleTenths = static_cast<int16_t>(identity.registers[0]);
                st.hardwareId = identity.registers[1];
            }
            PublishState(index, *sample);
        });
    });
}

void Bus::PublishState(int index, const watch::Sample& sample) {
    Station& s = stations_[static_cast<size_t>(index)];
    watch::Sample state = sample;
    state.tenths[watch::kModuleChannel] = s.moduleTenths;
    sink_.Publish(StateMessage(mqtt_, config_.stations[static_cast<size_t>(index)], state, s.hardwareId));
    Answered(index);
}

void Bus::Answered(int index) {
    SetOnline(index, stations_[static_cast<size_t>(index)].availability.Answered());
    polling_ = false;
    PollNext();
}

void Bus::Missed(int index, const engine::Reply& reply) {
    polling_ = false;
    // A port that went away is told once for every station by PortLost.
    if (reply.failure == engine::Failure::PortLost || reply.failure == engine::Failure::PortClosed ||
        reply.failure == engine::Failure::Cancelled)
        return;
    Station& s = stations_[static_cast<size_t>(index)];
    const auto change = s.availability.Missed();
    if (change) {
        // Whatever answers there next may be another module.
        s.hardwareId.reset();
        s.polls = 0;
        sink_.Log(Name(index) + ": " +
                  (reply.failure == engine::Failure::NoAnswer
                       ? "no answer within " + std::to_string(config_.timeoutMs) + " ms"
                       : engine::Describe(reply)) +
                  ", three polls in a row: offline");
    }
    SetOnline(index, change);
    PollNext();
}

void Bus::SetOnline(int index, std::optional<bool> change) {
    if (!change)
        return;
    int online = 0;
    for (const Station& s : stations_)
        online += s.availability.Online().value_or(false) ? 1 : 0;
    counters_.stationsOnline = online;
    if (*change)
        sink_.Log(Name(index) + ": online");
    sink_.Publish(StationAvailability(mqtt_, config_.stations[static_cast<size_t>(index)], *change));
}

void Bus::Count(const engine::Reply& reply) {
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

void Bus::Write(int index, const std::string& key, const std::string& payload, const WriteAsk& ask) {
    const StationConfig& station = config_.stations[static_cast<size_t>(index)];
    const commission::Setting& setting = commission::Settings()[static_cast<size_t>(ask.setting)];
    commission::WriteChecked(
        [this](const engine::Request& request, engine::RequestEngine::Done done) {
            line_.Submit(request, std::move(done));
        },
        static_cast<uint8_t>(station.address), setting.address, {ask.value},
        [this, index, key, payload, &station, &setting](const commission::Written& w) {
            using commission::Outcome;
            if (!w.answered && w.failed && w.failed->failure == engine::Failure::PortClosed)
                Finish(index, key, payload, WriteOutcome::Refused, "the bus's port is not open; nothing was sent");
            else if (w.outcome == Outcome::Taken)
                Finish(index, key, payload, WriteOutcome::Written,
                       setting.line ? "takes effect when the module restarts" : "");
            else if (w.outcome == Outcome::NotTaken && !w.readBack.empty())
                Finish(index, key, payload, WriteOutcome::Mismatch,
                       "read back as " + model::Text(setting, w.readBack.front(), station.modelRow));
            else
                Finish(index, key, payload,
                       w.outcome == Outcome::NotTaken ? WriteOutcome::NotTaken : WriteOutcome::Unknown, w.problem);
        });
}

void Bus::Forward(int /*station*/, const engine::Request& request, int /*cacheMs*/, engine::RequestEngine::Done done) {
    line_.Submit(request, std::move(done));
}

void Bus::Finish(int index, const std::string& key, const std::string& payload, WriteOutcome outcome,
                 const std::string& detail) {
    const Message result = ResultMessage(mqtt_, config_.stations[static_cast<size_t>(index)],
                                         watch::SystemWallClockMs(), key, payload, outcome, detail);
    sink_.Log(Name(index) + ": set " + key + " " + payload + ": " + result.payload);
    sink_.Publish(result);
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

void BusThread::Post(std::function<void(Bus&)> work) {
    QMutexLocker lock(&mutex_);
    if (!context_)
        return;
    QMetaObject::invokeMethod(
        context_,
        [this, work = std::move(work)] {
            if (bus_)
                work(*bus_);
        },
        Qt::QueuedConnection);
}

void BusThread::Stop() {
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
    bus.Start();
    exec();
    QMutexLocker lock(&mutex_);
    context_ = nullptr;
    bus_ = nullptr;
}

}  // namespace gateway
