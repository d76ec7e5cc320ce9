// What the benchmarks measure with: this process's CPU time and resident
// size, the event loop left to itself for a while, as in the running tool,
// and the times the command line gives its samples.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double ResidentMiB() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

inline void RunEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The sample times that the command line's JSON lines (`watch --json`)
// carry, in ms since the epoch.
inline std::vector<int64_t> JsonSampleTimes(const std::string& out) {
    std::vector<int64_t> times;
    size_t from = 0;
    for (size_t nl; (nl = out.find('\n', from)) != std::string::npos; from = nl + 1) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(out.substr(from, nl - from))).object();
        const QDateTime t = QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs);
        if (t.isValid())
            times.push_back(t.toMSecsSinceEpoch());
    }
    return times;
}
