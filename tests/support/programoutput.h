// What a program printed on standard output, with standard error after it;
// "timed out" when it did not end in time (it is then killed).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

inline std::string ProgramOutput(const QString& program, const QStringList& args, int timeoutMs = 60000) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return "timed out";
    }
    return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}
