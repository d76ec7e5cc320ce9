// What the tests of the gateway as a program stand on: a real mosquitto
// broker, simulated modules (one bus of three stations on a pseudo-terminal
// and one station behind a serial server on TCP) and the gateway started
// with a configuration of both.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "tests/support/cliprocess.h"
#include "tests/support/mqtt.h"
#include "tests/support/simprocess.h"

#ifndef TRM_GATEWAY_PATH
#error "TRM_GATEWAY_PATH must name the gateway executable"
#endif

namespace gatewaytest {

inline QJsonObject Json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

inline QJsonValue Channel(const std::string& state, int ch) { return Json(state)["temperatures"].toArray()[ch - 1]; }

// Writes text as the gateway's file in dir and starts the gateway on it,
// in gw; the port of its line that begins with listening (a server on port
// 0 says the one it took), 0 when none came.
inline int StartListening(const QTemporaryDir& dir, const std::string& text, const std::string& listening,
                          std::unique_ptr<CliRunning>& gw) {
    const QString path = dir.filePath("gateway.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(text.c_str());
    file.close();
    gw = std::make_unique<CliRunning>(TRM_GATEWAY_PATH, QStringList{"--config", path});
    if (!gw->WaitForErr(listening))
        return 0;
    return std::atoi(gw->Err().c_str() + gw->Err().find(listening) + listening.size());
}

// How many times part stands in text, overlapping ones included.
inline size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

inline constexpr const char* kBusStations[] = {"boiler", "kiln", "dryer"};

class Gateway : public ::testing::Test {
protected:
    // The serial server first: the pseudo-terminal's simulator leaves its
    // runtime folder in the environment, where the gateway finds COMn.
    SimProcess remote{{"--tcp", "127.0.0.1:0", "--addr", "5", "--id", "777", "--temp", "1=40.5"}};
    SimProcess bus{{"--also-station", "2-3", "--temp", "1=20.5", "--sensor-error", "8"}};
    MosquittoBroker broker;
    QTemporaryDir dir;

    std::string Config(const std::string& mqttExtra = "", const std::string& busExtra = "") {
        const std::string text = "[mqtt]\nport = " + std::to_string(broker.Port()) +
                                 "\nclient_id = test-gateway\nstats_interval = 1\n" + mqttExtra +
                                 "\n[bench]\nport = " + bus.Com().toStdString() +
                                 "\ninterval = 0.2\ntimeout = 100\nmodel = K\n"
                                 "stations = 1:boiler 2:kiln 3:dryer\n" +
                                 busExtra + "\n[remote]\nport = " + remote.Announced() +
                                 "\ninterval = 0.2\ntimeout = 200\nstations = 5:kiln2\n";
        const QString path = dir.filePath("gateway.conf");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.c_str());
        return path.toStdString();
    }

    std::unique_ptr<CliRunning> Start(const std::string& config) {
        return std::make_unique<CliRunning>(TRM_GATEWAY_PATH, QStringList{"--config", QString::fromStdString(config)});
    }

    static bool AllOnline(Subscriber& sub) {
        for (const char* s : {"boiler", "kiln", "dryer", "kiln2"}) {
            if (!sub.WaitLatest(std::string("trm4820/") + s + "/availability", "online"))
                return false;
        }
        return true;
    }
};

}  // namespace gatewaytest
