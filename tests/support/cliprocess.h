// The command line as a child process, for end-to-end tests, and a settings
// file for it to read.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>
#include <string>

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
