// What each key of the configuration means: tables of the keys of [mqtt]
// (configmqtt.cpp), of [modbus_tcp] (configtcp.cpp) and of a bus's section
// (configbus.cpp), each key with the function that takes its value and
// gives "" or what is wrong with it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gateway/config.h"
#include "gateway/configtext.h"

namespace gateway::configkeys {

using MqttKey = std::string (*)(MqttConfig&, const std::string&);
const std::vector<std::pair<std::string, MqttKey>>& MqttKeys();

// A bus as read so far: the section's model applies at its end, to the
// stations that name none, since keys may come in any order.
struct BusDraft {
    BusConfig bus;
    int modelRow = 0;
    std::vector<int> ownModels;  // per station; -1 when it names none
};

using BusKey = std::string (*)(BusDraft&, const std::string&);
const std::vector<std::pair<std::string, BusKey>>& BusKeys();

using TcpKey = std::string (*)(ModbusTcpConfig&, const std::string&);
const std::vector<std::pair<std::string, TcpKey>>& TcpKeys();

using HttpKey = std::string (*)(HttpConfig&, const std::string&);
const std::vector<std::pair<std::string, HttpKey>>& HttpKeys();

// A listener's HOST:PORT with an IPv4 address, or [IPv6]:PORT; never a
// name, since what it stands for may change under a running service.
// examplePort is the one the message suggests. "" or what is wrong.
std::string ListenAt(const std::string& v, int examplePort, std::string& host, int& port);
// Addresses and CIDR ranges, space-separated, into allow.
std::string AllowAt(const std::string& v, AllowList& allow);

// The keys every server's section begins with, for Section (a
// ServerConfig): listen (its default port the message's example), allow,
// max_clients and idle_timeout_s.
template <typename Section>
std::vector<std::pair<std::string, std::string (*)(Section&, const std::string&)>> ServerKeys() {
    return {
        {"listen", [](Section& s, const std::string& v) { return ListenAt(v, Section().port, s.host, s.port); }},
        {"allow", [](Section& s, const std::string& v) { return AllowAt(v, s.allow); }},
        {"max_clients", [](Section& s, const std::string& v) { return configtext::WholeIn(v, 1, 256, s.maxClients); }},
        {"idle_timeout_s",
         [](Section& s, const std::string& v) { return configtext::WholeIn(v, 1, 86400, s.idleTimeoutS); }},
    };
}

template <typename Fn>
std::string KeyNames(const std::vector<std::pair<std::string, Fn>>& keys) {
    std::vector<std::string> names;
    for (const auto& k : keys)
        names.push_back(k.first);
    return configtext::Join(names);
}

template <typename Fn>
const Fn* Find(const std::vector<std::pair<std::string, Fn>>& keys, const std::string& key) {
    for (const auto& k : keys) {
        if (k.first == key)
            return &k.second;
    }
    return nullptr;
}

}  // namespace gateway::configkeys
