// Samples per second of trm4820-cli watch --interval 0 against the simulator
// at 9600 baud, beside what the line itself allows: per sample, the two
// requests (8 bytes each) and their answers (21 and 7 bytes) at 10 bits a
// byte, and the module's turnaround before each answer; and the floor a
// master on a real line has, which adds 3.5 characters of silence after each
// answer before the next request. The simulator answers a request as a line
// would: its turnaround after the request's last byte would have arrived,
// then byte by byte. The command line's CPU time (user and system) is
// printed with it.
//   bench_watch [samples] [turnaround_ms]
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "measure.h"
#include "tests/support/cliprocess.h"
#include "tests/support/simprocess.h"

namespace {

constexpr int kBaud = 9600;
constexpr int kBitsPerByte = 10;  // start, 8 data, stop
constexpr int kRequestBytes = 8 + 8;
constexpr int kAnswerBytes = 21 + 7;  // eight registers, then one

// CPU time of the children waited for so far, in ms.
double ChildrenCpuMs() {
    struct rusage u = {};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    const int turnaroundMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 5;

    SimProcess sim({"--baud", QString::number(kBaud), "--turnaround", QString::number(turnaroundMs)});
    if (sim.Port() <= 0) {
        std::fprintf(stderr, "bench_watch: the simulator did not start\n");
        return 1;
    }
    const double cpuBefore = ChildrenCpuMs();
    QElapsedTimer wall;
    wall.start();
    const CliRun run = Cli(sim.PortArgs() << "--json"
                                          << "watch"
                                          << "--interval"
                                          << "0"
                                          << "--count" << QString::number(samples));
    const double wallS = static_cast<double>(wall.elapsed()) / 1000.0;
    const double cliCpuMs = ChildrenCpuMs() - cpuBefore;
    const std::vector<int64_t> times = JsonSampleTimes(run.out);
    if (run.exitCode != 0 || static_cast<int>(times.size()) != samples || times.back() <= times.front()) {
        std::fprintf(stderr, "bench_watch: the watch failed (exit %d, %zu samples): %s\n", run.exitCode, times.size(),
                     run.err.c_str());
        return 1;
    }
    // From the first sample's start to the last one's: the program's start-up
    // and the last sample's own time are left out.
    const double perSampleMs = static_cast<double>(times.back() - times.front()) / (samples - 1);
    const double rate = 1000.0 / perSampleMs;

    const double byteMs = 1000.0 * kBitsPerByte / kBaud;
    const double limitMs = (kRequestBytes + kAnswerBytes) * byteMs + 2 * turnaroundMs;
    const double limit = 1000.0 / limitMs;
    const double floorMs = limitMs + 2 * 3.5 * byteMs;
    const bool missed = run.err.find("missed answers") != std::string::npos;

    std::printf("samples:                       %d at %d baud, turnaround %d ms%s\n", samples, kBaud, turnaroundMs,
                missed ? " (some answers missed)" : "");
    std::printf("watch --interval 0:            %.2f samples/s (%.2f ms a sample; %.1f s with start-up)\n", rate,
                perSampleMs, wallS);
    std::printf("line's limit:                  %.2f samples/s (%d bytes x %.3f ms + 2 x %d ms = %.2f ms)\n", limit,
                kRequestBytes + kAnswerBytes, byteMs, turnaroundMs, limitMs);
    std::printf("the watch's own time:          %.2f ms a sample\n", perSampleMs - limitMs);
    std::printf("ratio:                         %.1f %%\n", 100.0 * rate / limit);
    std::printf("floor with 3.5 characters of silence after each answer: %.2f ms a sample; measured / floor %.3f\n",
                floorMs, perSampleMs / floorMs);
    std::printf("trm4820-cli CPU (user + system): %.0f ms over %.1f s, %.2f %% of one core, %.3f ms a sample\n",
                cliCpuMs, wallS, cliCpuMs / (wallS * 10.0), cliCpuMs / samples);
    return 0;
}
