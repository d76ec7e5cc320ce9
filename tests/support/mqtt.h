// A real MQTT broker (mosquitto) on a free loopback port for end-to-end
// tests, and a subscriber that keeps every message it hears. The broker can
// be stopped and started again on the same port, as a plant's broker that
// restarts.
#pragma once

#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/pty.h"

// A port nothing listens at on 127.0.0.1 this moment.
inline int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

inline bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

class MosquittoBroker {
public:
    MosquittoBroker() : port_(FreeLoopbackPort()) {
        {
            QFile conf(dir_.filePath("mosquitto.conf"));
            if (conf.open(QIODevice::WriteOnly))
                conf.write(("listener " + std::to_string(port_) + " 127.0.0.1\nallow_anonymous true\n").c_str());
        }
        Start();
    }
    ~MosquittoBroker() { Stop(); }

    // Without persistence: a restarted broker has forgotten every retained
    // message, so only the gateway can bring them back.
    bool Start() {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // The broker lives in sbin, which a non-root PATH may leave out.
        QString program = QStandardPaths::findExecutable("mosquitto");
        if (program.isEmpty())
            program = QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/local/sbin"});
        process_.start(program, {"-c", dir_.filePath("mosquitto.conf")});
        return WaitUntil([&] { return Accepts(port_); }, 5000);
    }
    void Stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
        }
    }
    int Port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_;
};

// Subscribes to everything and keeps, per topic, every payload in order.
class Subscriber {
public:
    explicit Subscriber(int port) {
        mosquitto_lib_init();
        client_ = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(client_, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* me = static_cast<Subscriber*>(self);
            std::lock_guard<std::mutex> lock(me->mutex_);
            me->heard_[m->topic].push_back(
                std::string(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen)));
        });
        mosquitto_connect_callback_set(client_, [](mosquitto* c, void*, int rc) {
            if (rc == 0)
                mosquitto_subscribe(c, nullptr, "#", 1);
        });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<Subscriber*>(self)->subscribed_ = true;
        });
        mosquitto_connect(client_, "127.0.0.1", port, 30);
        mosquitto_loop_start(client_);
        WaitUntil([&] { return subscribed_.load(); }, 5000);
    }
    ~Subscriber() {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }

    void Send(const std::string& topic, const std::string& payload, bool retain = false) {
        mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain);
    }

    std::vector<std::string> All(const std::string& topic) {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_[topic];
    }
    size_t Count(const std::string& topic) { return All(topic).size(); }
    std::string Latest(const std::string& topic) {
        const auto all = All(topic);
        return all.empty() ? std::string() : all.back();
    }
    // Waits until the topic's latest payload is the one given.
    bool WaitLatest(const std::string& topic, const std::string& payload, int timeoutMs = 10000) {
        return WaitUntil([&] { return Latest(topic) == payload; }, timeoutMs);
    }
    // Waits until the topic has had more than count messages.
    bool WaitMore(const std::string& topic, size_t count, int timeoutMs = 10000) {
        return WaitUntil([&] { return Count(topic) > count; }, timeoutMs);
    }

private:
    mosquitto* client_ = nullptr;
    std::atomic<bool> subscribed_{false};
    std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> heard_;
};
