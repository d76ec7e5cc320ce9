// The module simulator as a child process, for end-to-end tests. Each test
// gets its own runtime folder, so published ports never collide.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "tests/support/pty.h"

#ifndef TRM_SIM_PATH
#error "TRM_SIM_PATH must name the simulator executable"
#endif

class SimProcess {
public:
    explicit SimProcess(QStringList args) {
        setenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit().constData(), 1);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(TRM_SIM_PATH, args << "--quiet");
        announced_ = ReadLine(3000);
        // "COM<n> -> <device>"
        if (announced_.rfind("COM", 0) == 0)
            port_ = std::atoi(announced_.c_str() + 3);
    }
    ~SimProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(2000);
        }
    }
    int Port() const { return port_; }
    // The port's name as the tool lists it, and as the command line takes it.
    QString Com() const { return "COM" + QString::number(port_); }
    QStringList PortArgs() const { return {"--port", Com()}; }
    // The first line the simulator printed: where the tool finds it.
    const std::string& Announced() const { return announced_; }

    // Sends a control command and waits for its acknowledgement; other
    // lines printed meanwhile (a new device after "plug") are passed over.
    bool Command(const std::string& line) {
        process_.write((line + "\n").c_str());
        for (int i = 0; i < 5; ++i) {
            const std::string reply = ReadLine(3000);
            if (reply == "ok " + line)
                return true;
            if (reply.empty() || reply == "error " + line)
                return false;
        }
        return false;
    }
    std::string ReadLine(int timeoutMs) {
        WaitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, timeoutMs);
        return process_.readLine().trimmed().toStdString();
    }
    QProcess& Process() { return process_; }

private:
    QTemporaryDir runtime_;
    QProcess process_;
    int port_ = 0;
    std::string announced_;
};
