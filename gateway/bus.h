// One bus of the gateway: its port, its request engine and the polling of
// its stations, each in the bus's own thread, so that a slow or unplugged
// bus never holds up another. What it learns goes out through the sink as
// messages to publish; a port that goes away is opened again every second
// until it comes back. What goes on the line next is the arbiter's choice:
// polls keep their cycle whatever writes and forwarded requests come.
#pragma once

#include <QMutex>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "engine/engine.h"
#include "engine/linestack.h"
#include "gateway/arbiter.h"
#include "gateway/availability.h"
#include "gateway/buslive.h"
#include "gateway/config.h"
#include "gateway/messages.h"
#include "gateway/publishpolicy.h"
#include "gateway/writes.h"
#include "qtcore/qtcoreplatform.h"
#include "serial/pcomm_posix.h"

namespace gateway {

// Called from the bus threads, so it must be thread-safe.
class BusSink {
public:
    virtual ~BusSink() = default;
    virtual void Publish(const Message& message) = 0;
    virtual void Log(const std::string& line) = 0;
};

// What a bus has done, read by the gateway's statistics from another thread.
struct BusCounters {
    std::atomic<uint64_t> requests{0};
    std::atomic<uint64_t> answers{0};  // any answer of the station asked, an exception included
    std::atomic<uint64_t> timeouts{0};
    std::atomic<uint64_t> crcErrors{0};
    std::atomic<bool> portOpen{false};
    std::atomic<int> stationsOnline{0};
    std::atomic<uint64_t> portLosses{0};  // times the open port went away
    std::atomic<bool> opened{false};      // opened, or tried and refused, at least once
    BusLive live;                         // the stations and the line now, stamped by the bus's thread
};

// Why a bus ends, which is what the sets still waiting on it are told.
enum class BusEnd {
    GatewayStopping,
    Restarted,  // a reload gave its section something new: a new bus takes its place
    Removed,    // a reload's file no longer has its section
};

class Bus {
public:
    static constexpr int kReopenMs = 1000;
    // The module temperature and the hardware ID are read at a station's
    // first answer and then with every tenth poll: they change slowly, and
    // leaving them out of the other polls keeps the bus's cycle short.
    static constexpr int kIdentityEvery = 10;

    Bus(const MqttConfig& mqtt, const BusConfig& config, BusSink& sink, BusCounters& counters);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Opens the port and begins polling.
    void Start();
    // Ends the bus for good: what is on the line is cancelled, and what
    // waits, or comes later, is told that nothing was sent, and why.
    void End(BusEnd why);
    // Writes a checked setting with read-back, as one job for its station;
    // the result is published. Refused at once (nothing sent) while the
    // port is not open, when the station has as many sets waiting as it
    // may, or when it is known to be offline and this set cannot be its
    // probe (see Arbiter::AddWrite).
    void Write(int station, const std::string& key, const std::string& payload, const WriteAsk& ask);
    // A request from another master (a Modbus TCP client) for a station of
    // this bus (its index), sent as it is, after the forwarded requests
    // before it; done hears the reply on the bus's thread: PortClosed at
    // once while the port is not open. A read of temperatures may be
    // answered from a poll younger than cacheMs (0: never). One that is no
    // longer wanted when its turn comes is not sent: done hears Cancelled.
    void Forward(int station, const engine::Request& request, int cacheMs,
                 std::shared_ptr<const std::atomic<bool>> wanted, engine::RequestEngine::Done done);

private:
    // Why a set was refused before it was sent.
    static constexpr const char* kPortNotOpen = "the bus's port is not open; nothing was sent";
    static const char* EndText(BusEnd why);

    struct Station {
        explicit Station(const BusConfig& bus) : publish(bus) {}
        Availability availability;
        PublishPolicy publish;
        std::optional<uint16_t> hardwareId;
        int16_t moduleTenths = watch::kMissed;
        int polls = 0;
        std::vector<uint16_t> temperatures;  // the last poll's registers
        int64_t temperaturesMs = 0;          // when they came, on NowMs's clock
    };
    struct PendingWrite {
        std::string key;
        std::string payload;
        WriteAsk ask;
    };
    struct PendingForward {
        engine::Request request;
        std::shared_ptr<const std::atomic<bool>> wanted;
        engine::RequestEngine::Done done;
    };

    // bus.cpp: the port, the turns on the line, availability.
    void Open();
    void PortLost();
    void Unreachable();
    void DropWaiting(const std::string& why);
    void Dispatch();
    void JobDone();
    void Heard(int index, const engine::Reply& reply);
    void Missed(int index, const engine::Reply& reply);
    void SetOnline(int index, std::optional<bool> change);
    void Count(const engine::Reply& reply);
    int64_t NowMs() const;
    std::string Name(int index) const;

    // busjobs.cpp: what each job does on the line.
    void Poll(int index);
    void PublishState(int index, const watch::Sample& sample);
    void RunWrite(int index, uint64_t ticket);
    void RunForward(int index, uint64_t ticket);
    void Finish(int index, const std::string& key, const std::string& payload, const std::string& id,
                WriteOutcome outcome, const std::string& detail);

    const MqttConfig& mqtt_;
    const BusConfig& config_;
    BusSink& sink_;
    BusCounters& counters_;
    PosixPComm library_;
    SystemClock clock_;
    QtTimer framePoll_;
    engine::LineStack line_;
    QtTimer next_;
    QtTimer reopen_;
    Arbiter arbiter_;
    std::vector<Station> stations_;
    std::map<uint64_t, PendingWrite> writes_;
    std::map<uint64_t, PendingForward> forwards_;
    uint64_t nextTicket_ = 1;
    bool stopping_ = false;
    const char* stoppingWhy_ = "";  // once stopping_: what sets that come are told
    int lastRefusal_ = 0;           // the last refusal logged, so a port that stays away is told once
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The thread a bus lives in, from Start to the thread's end. It holds its
// own copy of the configuration it runs with, so that a reload can replace
// the gateway's while the bus goes on.
class BusThread : public QThread {
public:
    // How often the thread shows it turns: one stuck anywhere stops it.
    static constexpr int kStampMs = 1000;

    BusThread(const MqttConfig& mqtt, const BusConfig& config, BusSink& sink, BusCounters& counters);
    ~BusThread() override;

    // Runs work on the bus's thread; dropped, and false, when the bus is
    // not running.
    bool Post(std::function<void(Bus&)> work);
    // Ends the bus and waits for its thread; the sets it still holds are
    // told why.
    void Stop(BusEnd why = BusEnd::GatewayStopping);

protected:
    void run() override;

private:
    const MqttConfig mqtt_;
    const BusConfig config_;
    BusSink& sink_;
    BusCounters& counters_;
    QMutex mutex_;
    QObject* context_ = nullptr;  // lives in the bus's thread while it runs
    Bus* bus_ = nullptr;
    std::atomic<BusEnd> endWhy_{BusEnd::GatewayStopping};  // set by Stop, read by the thread as it ends
};

}  // namespace gateway
