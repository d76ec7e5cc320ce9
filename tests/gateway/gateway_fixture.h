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
