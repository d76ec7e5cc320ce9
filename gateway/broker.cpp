#include "gateway/broker.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace gateway {

namespace {

void InitLibrary() {
    static const int once = mosquitto_lib_init();
    (void)once;
}

std::string Where(const MqttConfig& mqtt) { return mqtt.host + ":" + std::to_string(mqtt.port); }

constexpr const char* kTryingAgain = "; trying again, polling goes on";

// "5 min", "90 s", "0.5 s".
std::string Duration(int64_t ms) {
    if (ms >= 60000 && ms % 60000 == 0)
        return std::to_string(ms / 60000) + " min";
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
}

// Whether the socket's TCP handshake ended: until it does, it has no peer.
bool PeerKnown(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    return fd >= 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

}  // namespace

Broker::Broker(const MqttConfig& mqtt, std::vector<std::string> subscriptions, Received received, Log log,
               BrokerTimes times)
    : mqtt_(mqtt),
      subscriptions_(std::move(subscriptions)),
      received_(std::move(received)),
      log_(std::move(log)),
      times_(times),
      fight_(times.fight) {
    InitLibrary();
    client_ = mosquitto_new(mqtt_.clientId.c_str(), true, this);
}

Broker::~Broker() {
    if (thread_.joinable())
        Finish({}, 0);
    if (client_)
        mosquitto_destroy(client_);
}

bool Broker::Start(std::string& why) {
    if (!client_) {
        why = "cannot make an MQTT client (out of memory?)";
        return false;
    }
    mosquitto_threaded_set(client_, true);
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_callback_set(client_, &Broker::OnConnect);
    mosquitto_disconnect_callback_set(client_, &Broker::OnDisconnect);
    mosquitto_message_callback_set(client_, &Broker::OnMessage);
    mosquitto_publish_callback_set(client_, &Broker::OnPublish);
    mosquitto_log_callback_set(client_, &Broker::OnLog);
    if (!mqtt_.username.empty() &&
        mosquitto_username_pw_set(client_, mqtt_.username.c_str(),
                                  mqtt_.passwordFile.empty() ? nullptr : mqtt_.password.c_str()) != MOSQ_ERR_SUCCESS) {
        why = "the MQTT client does not take this user name";
        return false;
    }
    if (!mqtt_.caFile.empty()) {
        // The gateway's own TLS context, so that a refused handshake can be
        // told by its reason.
        tls_ = TlsContext::Make(mqtt_, why);
        if (!tls_)
            return false;
        mosquitto_int_option(client_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        const int rc = mosquitto_void_option(client_, MOSQ_OPT_SSL_CTX, tls_->Context());
        if (rc != MOSQ_ERR_SUCCESS) {
            why = std::string("the MQTT client does not take a TLS context: ") + mosquitto_strerror(rc);
            return false;
        }
        if (mqtt_.tlsInsecure)
            log_("tls_insecure = true: the broker's certificate is not checked against the host " + mqtt_.host +
                 "; anyone holding a certificate of the CA can stand in for the broker");
    }
    const Message will = GatewayAvailability(mqtt_, false);
    mosquitto_will_set(client_, will.topic.c_str(), static_cast<int>(will.payload.size()), will.payload.data(),
                       will.qos, will.retain);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Message online = GatewayAvailability(mqtt_, true);
        retained_[online.topic] = online;
    }
    Stamp();
    thread_ = std::thread([this] { Run(); });
    return true;
}

void Broker::Publish(const Message& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    Keep(message);
}

// An empty retained message clears the topic on the broker: once sent it
// is forgotten here too, or the table would grow with every topic ever
// cleared. Kept until then, so that a broker away at the time still hears it.
std::optional<int> Broker::Keep(const Message& message) {
    if (message.retain)
        retained_[message.topic] = message;
    if (!connected_)
        return std::nullopt;
    const auto mid = Send(message);
    if (mid && message.retain && message.payload.empty())
        retained_.erase(message.topic);
    return mid;
}

void Broker::Resend(const std::function<bool(const std::string& topic)>& wanted) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connected_)
        return;
    for (const auto& [topic, message] : retained_) {
        if (wanted(topic))
            Send(message);
    }
}

void Broker::Finish(const std::vector<Message>& last, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (const Message& m : last) {
        if (const auto mid = Keep(m))
            unacknowledged_.insert(*mid);
    }
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return unacknowledged_.empty(); });
    stopping_ = true;
    mosquitto_disconnect(client_);
    lock.unlock();
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// Connects, serves the connection until it drops, and tries again after a
// pause that doubles with every failure and starts again at the first once
// a connection is made, unless another client with the same id took it.
void Broker::Run() {
    int64_t pauseMs = times_.firstRetryMs;
    bool first = true;
    for (;;) {
        int connectionsBefore = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
            connectionsBefore = connections_;
        }
        Attempt(first);
        first = false;
        std::unique_lock<std::mutex> lock(mutex_);
        connected_ = false;
        up_ = false;
        if (stopping_)
            return;
        if (connections_ != connectionsBefore && !takenOver_)
            pauseMs = times_.firstRetryMs;
        const int64_t waitMs = takenOver_ ? AfterTakeover(pauseMs) : pauseMs;
        takenOver_ = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            Stamp();
            changed_.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + std::chrono::seconds(1)));
        }
        pauseMs = std::min(pauseMs * 2, times_.longestRetryMs);
    }
}

// Under mutex_.
int64_t Broker::AfterTakeover(int64_t pauseMs) {
    const ClientIdFight::Step step = fight_.TakenOver(SteadyMs());
    conflict_ = fight_.Conflict();
    if (step == ClientIdFight::Step::None)
        return pauseMs;
    if (step == ClientIdFight::Step::Begins)
        log_("another client uses client id " + mqtt_.clientId + ": the broker at " + Where(mqtt_) +
             " gave the session to it twice within " + Duration(fight_.Times().windowMs) +
             "; not taking it back: retrying in " + Duration(fight_.PauseMs()) +
             ", then less often, until a connection lasts " + Duration(fight_.Times().lastsMs) +
             ". Give each gateway its own client_id");
    return fight_.PauseMs();
}

void Broker::Attempt(bool first) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answered_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(errorMutex_);
        libraryError_.clear();
    }
    if (tls_)
        tls_->Begin();
    Stamp();
    AttemptFacts facts;
    // Without waiting for the TCP handshake, which the loop below finishes:
    // a broker whose network drops the packets would otherwise hold this
    // thread, and the gateway's end, until the kernel gives up (about two
    // minutes). Only the name lookup blocks.
    connectingSinceMs_ = SteadyMs();
    facts.rc = first ? mosquitto_connect_async(client_, mqtt_.host.c_str(), mqtt_.port, kKeepAliveS)
                     : mosquitto_reconnect_async(client_);
    facts.error = errno;
    connectingSinceMs_ = 0;
    if (facts.rc == MOSQ_ERR_SUCCESS) {
        const int64_t giveUpMs = SteadyMs() + kConnackTimeoutS * 1000;
        while ((facts.rc = mosquitto_loop(client_, 500, 1)) == MOSQ_ERR_SUCCESS) {
            Stamp();
            std::lock_guard<std::mutex> lock(mutex_);
            if (connected_ && fight_.Lasted(connectedAtMs_, SteadyMs())) {
                conflict_ = false;
                log_("the connection to the broker at " + Where(mqtt_) + " as " + mqtt_.clientId + " has lasted " +
                     Duration(fight_.Times().lastsMs) + ": no other client uses the client id now");
            }
            if (answered_)
                continue;
            if (stopping_)
                break;  // a connection not made yet has nothing to say goodbye to
            if (SteadyMs() > giveUpMs) {
                facts.connackTimedOut = true;
                facts.tcpConnected = PeerKnown(mosquitto_socket(client_));
                break;
            }
        }
        facts.error = errno;
        if (facts.connackTimedOut)
            mosquitto_disconnect(client_);
    }
    Stamp();
    std::unique_lock<std::mutex> lock(mutex_);
    // A CONNACK has been told by OnConnect, a lost connection by
    // OnDisconnect.
    if (answered_ || stopping_)
        return;
    facts.where = Where(mqtt_);
    facts.host = mqtt_.host;
    facts.tls = tls_ != nullptr;
    facts.clientCertificate = !mqtt_.certFile.empty();
    facts.connackTimeoutS = kConnackTimeoutS;
    if (tls_) {
        facts.verifyFailure = tls_->VerifyFailure();
        facts.handshakeDone = tls_->HandshakeDone();
    }
    lock.unlock();
    {
        std::lock_guard<std::mutex> errorLock(errorMutex_);
        facts.libraryError = libraryError_;
    }
    Tell(DescribeFailure(facts) + kTryingAgain);
}

void Broker::Stamp() { progressMs_ = SteadyMs(); }

bool Broker::Connected() const { return up_; }

bool Broker::ClientIdConflict() const { return conflict_; }

int64_t Broker::ProgressMs() const {
    // The library's connect blocks in the host name's lookup, which a
    // resolver that does not answer holds for its timeouts: that is waiting,
    // not hanging.
    const int64_t since = connectingSinceMs_;
    if (since != 0)
        return SteadyMs() - since < kConnectCallMs ? SteadyMs() : since;
    return progressMs_;
}

void Broker::OnLog(mosquitto*, void* self, int level, const char* text) {
    if ((level & MOSQ_LOG_ERR) == 0 || !text)
        return;
    auto* broker = static_cast<Broker*>(self);
    // Not mutex_: the library may log from a call made under it.
    std::lock_guard<std::mutex> lock(broker->errorMutex_);
    // OpenSSL's first error is the reason; what follows it is its trail.
    if (broker->libraryError_.empty() ||
        (broker->libraryError_.rfind("OpenSSL", 0) != 0 && std::string(text).rfind("OpenSSL", 0) == 0))
        broker->libraryError_ = text;
}

void Broker::OnConnect(mosquitto*, void* self, int rc) {
    auto* broker = static_cast<Broker*>(self);
    {
        std::lock_guard<std::mutex> lock(broker->mutex_);
        broker->answered_ = true;
    }
    if (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == CONNACK_REFUSED_PROTOCOL_VERSION) {
        // Tried again in 3.1.1 at the next attempt.
        mosquitto_int_option(broker->client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        broker->Tell("the broker at " + Where(broker->mqtt_) +
                     " does not speak MQTT 5; speaking 3.1.1, in which a set published with the retain flag "
                     "cannot always be told from another");
        return;
    }
    if (rc != 0) {
        broker->Tell("the broker at " + Where(broker->mqtt_) +
                     " refused the connection: " + mosquitto_reason_string(rc) + kTryingAgain);
        return;
    }
    broker->Welcome();
}

void Broker::Welcome() {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = true;
    up_ = true;
    connectedAtMs_ = SteadyMs();
    for (const std::string& topic : subscriptions_) {
        if (mosquitto_subscribe_v5(client_, nullptr, topic.c_str(), 1, MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr) !=
            MOSQ_ERR_SUCCESS)
            mosquitto_subscribe(client_, nullptr, topic.c_str(), 1);
    }
    // Availability first, so that a late subscriber never sees a fresh
    // state under an old "offline".
    const Message online = GatewayAvailability(mqtt_, true);
    Send(online);
    for (const auto& [topic, message] : retained_) {
        if (topic != online.topic)
            Send(message);
    }
    for (auto it = retained_.begin(); it != retained_.end();)
        it = it->second.payload.empty() ? retained_.erase(it) : std::next(it);
    const bool again = connections_++ > 0;
    lastTold_.clear();
    log_(std::string(again ? "connected again" : "connected") + " to the broker at " + Where(mqtt_) + " as " +
         mqtt_.clientId);
}

void Broker::OnDisconnect(mosquitto*, void* self, int rc) {
    auto* broker = static_cast<Broker*>(self);
    const std::string where = Where(broker->mqtt_);
    std::string pushedOff;
    {
        std::lock_guard<std::mutex> lock(broker->mutex_);
        const bool wasConnected = broker->connected_;
        broker->connected_ = false;
        broker->up_ = false;
        // A connection the broker refused has been told already.
        if (broker->stopping_ || rc == 0 || !wasConnected)
            return;
        const int64_t livedMs = SteadyMs() - broker->connectedAtMs_;
        // A broker that says why (MQTT 5, 0x8E), and one that only closes
        // the connection soon after taking it, as mosquitto 2.0 does when
        // another client comes with the same id.
        if (rc == MQTT_RC_SESSION_TAKEN_OVER)
            pushedOff = "another client with the same client id (" + broker->mqtt_.clientId +
                        ") took over the session at " + where;
        else if (rc == MOSQ_ERR_CONN_LOST && livedMs < broker->times_.pushedOffWithinMs)
            pushedOff = "the broker at " + where + " closed the connection " + std::to_string(livedMs / 1000) +
                        " s after taking it, as it does when another client with the same client id (" +
                        broker->mqtt_.clientId + ") takes over";
        broker->takenOver_ = !pushedOff.empty();
        if (pushedOff.empty()) {
            broker->takeoverTold_ = false;
        } else {
            if (broker->takeoverTold_)
                return;
            broker->takeoverTold_ = true;
        }
    }
    if (!pushedOff.empty())
        broker->Tell(pushedOff + "; trying again after a growing pause: give each gateway its own client_id");
    else
        broker->Tell("lost the broker at " + where + kTryingAgain);
}

void Broker::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* broker = static_cast<Broker*>(self);
    const std::string payload(static_cast<const char*>(message->payload), static_cast<size_t>(message->payloadlen));
    broker->received_(message->topic, payload, message->retain);
}

void Broker::OnPublish(mosquitto*, void* self, int mid) {
    auto* broker = static_cast<Broker*>(self);
    {
        std::lock_guard<std::mutex> lock(broker->mutex_);
        broker->unacknowledged_.erase(mid);
    }
    broker->changed_.notify_all();
}

std::optional<int> Broker::Send(const Message& message) {
    int mid = 0;
    const int rc = mosquitto_publish(client_, &mid, message.topic.c_str(), static_cast<int>(message.payload.size()),
                                     message.payload.data(), message.qos, message.retain);
    if (rc != MOSQ_ERR_SUCCESS)
        return std::nullopt;
    return mid;
}

void Broker::Tell(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (line == lastTold_)
            return;
        lastTold_ = line;
    }
    log_(line);
}

}  // namespace gateway
