// The command line as a child process, for end-to-end tests, and a settings
// file for it to read.
#pragma once

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/pty.h"

#ifndef TRM_CLI_PATH
#error "TRM_CLI_PATH must name the command line executable"
#endif

struct CliRun {
    int exitCode = -1;
    std::string out, err;
};

// What the child differs in from this process; empty parts change nothing.
struct CliEnv {
    QString configHome;                // XDG_CONFIG_HOME: where its settings file is
    QString locale;                    // LC_ALL
    std::function<void()> childSetup;  // runs in the child before the program starts

    static CliEnv Config(const QString& home) {
        CliEnv e;
        e.configHome = home;
        return e;
    }
    static CliEnv Locale(const QString& name) {
        CliEnv e;
        e.locale = name;
        return e;
    }
};

inline CliRun Cli(const QStringList& args, const CliEnv& how = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!how.configHome.isEmpty())
        env.insert("XDG_CONFIG_HOME", how.configHome);
    if (!how.locale.isEmpty())
        env.insert("LC_ALL", how.locale);
    p.setProcessEnvironment(env);
    if (how.childSetup)
        p.setChildProcessModifier(how.childSetup);
    p.start(TRM_CLI_PATH, args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// The settings file the program finds under configHome, holding text.
inline QString WriteSettings(const QTemporaryDir& configHome, const std::string& text) {
    QDir(configHome.path()).mkpath("trm4820");
    const QString path = configHome.path() + "/trm4820/trm4820.conf";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.c_str());
    return path;
}

// The command line running on its own while the test acts on it. What it
// printed so far is kept, so a test can wait for a line and read on.
class CliRunning {
public:
    explicit CliRunning(const QStringList& args) : CliRunning(TRM_CLI_PATH, args) {}
    // Another of the tool's programs, run the same way.
    CliRunning(const QString& program, const QStringList& args) {
        process_.start(program, args);
        process_.waitForStarted(5000);
    }
    ~CliRunning() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    // Waits until done() holds or the program ended; whether done() holds.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
        WaitUntil([&] { return done() || process_.state() == QProcess::NotRunning; }, timeoutMs);
        return done();
    }
    // Waits until standard output (or error) holds text.
    bool WaitForOut(const std::string& text, int timeoutMs = 10000) {
        return WaitFor([&] { return Out().find(text) != std::string::npos; }, timeoutMs);
    }
    bool WaitForErr(const std::string& text, int timeoutMs = 10000) {
        return WaitFor([&] { return Err().find(text) != std::string::npos; }, timeoutMs);
    }
    void Signal(int signo) { ::kill(static_cast<pid_t>(process_.processId()), signo); }
    // Whether it ended within timeoutMs on its own, not by a signal.
    bool Ended(int timeoutMs) {
        return WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs) &&
               process_.exitStatus() == QProcess::NormalExit;
    }
    int ExitCode() const { return process_.exitCode(); }
    const std::string& Out() {
        out_ += process_.readAllStandardOutput().toStdString();
        return out_;
    }
    const std::string& Err() {
        err_ += process_.readAllStandardError().toStdString();
        return err_;
    }

private:
    QProcess process_;
    std::string out_, err_;
};

// A program's output as lines, without their ends; a last line without its
// end is left out.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    return lines;
}
