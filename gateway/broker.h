// The gateway's one connection to the MQTT broker, over libmosquitto, kept
// up by a thread of its own: a broker that is down or restarts is tried
// again with a growing pause (1 s up to 30 s) while polling goes on. The
// latest retained message of every topic is kept (one per topic, so memory
// stays bounded however long the broker is away) and sent again after each
// reconnection: a broker that lost its retained messages gets them back.
// A last will marks the gateway offline should it die. It speaks MQTT 5, so
// that a message published with the retain flag is told as such even when
// it comes to a subscription already made (MQTT 3.1.1 clears the flag then);
// a broker that speaks only 3.1.1 is spoken to in 3.1.1. Each failure is
// told once, with its reason, until something changes; a broker that does
// not take the TCP connection, or takes it and never answers CONNECT, is
// given up on after kConnackTimeoutS, and the end never waits on it. Another
// client taking the session over with the same client id is told once, and
// the pause keeps growing; a second takeover within a minute is another
// client using the id, told loudly once and answered with a long pause
// (ClientIdFight), so that two gateways sharing an id stop taking the
// session from each other.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gateway/brokerfailure.h"
#include "gateway/brokertls.h"
#include "gateway/config.h"
#include "gateway/messages.h"
#include "gateway/steady.h"

struct mosquitto;
struct mosquitto_message;

namespace gateway {

// How long the connection waits between attempts, and when it takes a lost
// connection for a takeover: fields, so that a test can shorten them.
struct BrokerTimes {
    int64_t firstRetryMs = 1000;
    int64_t longestRetryMs = 30000;
    // A connection the broker closes sooner than this after taking it is
    // taken to have been pushed off by another client with the same id: a
    // broker of MQTT 3.1.1, and mosquitto 2.0, close it without a reason.
    int64_t pushedOffWithinMs = 60000;
    FightTimes fight;
};

class Broker {
public:
    static constexpr int kKeepAliveS = 30;
    static constexpr int kConnackTimeoutS = 10;
    // How long one connect call may block in the host name's lookup before
    // the thread counts as stuck: well past the resolver's own limits.
    static constexpr int64_t kConnectCallMs = 180000;

    // retained: published with the retain flag, or kept by the broker and
    // handed to a new subscription.
    using Received = std::function<void(const std::string& topic, const std::string& payload, bool retained)>;
    using Log = std::function<void(const std::string& line)>;

    // received hears every message on the topics subscribed to, on the
    // connection's thread.
    Broker(const MqttConfig& mqtt, std::vector<std::string> subscriptions, Received received, Log log,
           BrokerTimes times = {});
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // Begins connecting in the background; false, with the reason, when the
    // client cannot even be set up (a TLS file it cannot use).
    bool Start(std::string& why);
    // Thread-safe. A message that is not retained is sent only while
    // connected: statistics and results are of their moment.
    void Publish(const Message& message);
    // Thread-safe. Sends again, while connected, the retained messages kept
    // whose topic wanted takes: for a subscriber that lost them (Home
    // Assistant starting again).
    void Resend(const std::function<bool(const std::string& topic)>& wanted);
    // Publishes these last messages, waits until the broker has them (at
    // most timeoutMs), disconnects and ends the connection's thread.
    void Finish(const std::vector<Message>& last, int timeoutMs);
    // Thread-safe: whether the broker accepted the connection and it is up.
    bool Connected() const;
    // Steady-clock milliseconds of the connection thread's last turn, while
    // connected or waiting to try again: a value that stops moving is a hung
    // thread.
    int64_t ProgressMs() const;
    // Thread-safe: whether another client uses this client id, so that the
    // gateway has stopped taking the session back and waits long between
    // attempts.
    bool ClientIdConflict() const;

private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

    void Run();
    // One attempt: connects and serves the connection until it ends.
    void Attempt(bool first);
    void Stamp();
    void Welcome();
    // Under mutex_: keeps a retained message and sends it while connected;
    // the id of what was sent.
    std::optional<int> Keep(const Message& message);
    // Under mutex_: hands the message to the library; its message id, or
    // nothing when the library refused it.
    std::optional<int> Send(const Message& message);
    void Tell(const std::string& line);  // once until something else is told
    // After an attempt the broker's session was taken from: the pause
    // before the next, the conflict's own when there is one.
    int64_t AfterTakeover(int64_t pauseMs);

    MqttConfig mqtt_;
    std::vector<std::string> subscriptions_;
    Received received_;
    Log log_;
    mosquitto* client_ = nullptr;
    std::unique_ptr<TlsContext> tls_;
    std::thread thread_;
    const BrokerTimes times_;
    std::atomic<bool> up_{false};
    std::atomic<bool> conflict_{false};
    std::atomic<int64_t> progressMs_{0};
    std::atomic<int64_t> connectingSinceMs_{0};  // while in the library's connect; 0 otherwise
    std::mutex errorMutex_;                      // guards libraryError_
    std::string libraryError_;                   // the first error the library logged in this attempt

    std::mutex mutex_;  // guards what follows
    std::map<std::string, Message> retained_;
    bool connected_ = false;
    bool stopping_ = false;
    int connections_ = 0;           // made so far
    std::set<int> unacknowledged_;  // the last messages' ids
    std::condition_variable changed_;
    std::string lastTold_;
    // Of the attempt under way.
    bool answered_ = false;  // a CONNACK came, accepting or refusing
    int64_t connectedAtMs_ = 0;
    bool takenOver_ = false;
    bool takeoverTold_ = false;
    ClientIdFight fight_;
};

}  // namespace gateway
