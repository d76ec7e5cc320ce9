// Resource figures of the real window on Qt's offscreen platform:
//   bench_resources startup          process start to main window loaded
//   bench_resources idle SECONDS     CPU time with a port open and no traffic, and with none open
//   bench_resources memory CYCLES    resident size and heap after start, after 100,000
//                                    monitor lines, and after CYCLES reads of all eight
//                                    temperatures against the simulator
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/shell/module1.h"
#include "measure.h"
#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"

namespace {

double HeapMiB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// Milliseconds since this process started, from its start time in /proc.
double SinceProcessStartMs() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22)
            startTicks = std::stoull(field);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs - static_cast<double>(startTicks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int Startup() {
    RealWindowRig window;
    window.Load(true);  // watching the ports, as the program does
    const double ms = SinceProcessStartMs();
    std::printf("process start to main window loaded (100 port numbers probed, %d openable): %.0f ms\n",
                window.w->List("ComboPort")->count(), ms);
    return 0;
}

int Idle(int seconds) {
    SimProcess sim({"--quiet"});
    {
        RealWindowRig window;
        window.Load(true);  // watching the ports, as the program does
        if (!window.Open(sim.Port()))
            return 1;
        const double before = CpuSeconds();
        RunEventLoopFor(seconds * 1000);
        std::printf("idle %d s, port open, no traffic: %.3f s CPU (%.2f%%)\n", seconds, CpuSeconds() - before,
                    100.0 * (CpuSeconds() - before) / seconds);
    }
    RealWindowRig window;
    window.Load(true);  // watching the ports, as the program does
    const double before = CpuSeconds();
    RunEventLoopFor(seconds * 1000);
    std::printf("idle %d s, no port open:          %.3f s CPU (%.2f%%)\n", seconds, CpuSeconds() - before,
                100.0 * (CpuSeconds() - before) / seconds);
    return 0;
}

int Memory(int cycles) {
    SimProcess sim({"--quiet", "--drift", "1"});
    RealWindowRig window;
    frmMain& w = window.Load();
    std::printf("after start:                 RSS %.1f MiB, heap %.1f MiB\n", ResidentMiB(), HeapMiB());
    for (int i = 0; i < 100000; ++i)
        w.AppendMonitor("接收: \r\n01 03 10 00 EB 00 FA FF FB F8 00 00 00 00 01 7F FF 80 00 12 34");
    std::printf("after 100,000 monitor lines: RSS %.1f MiB, heap %.1f MiB\n", ResidentMiB(), HeapMiB());
    w.Button("Command23")->click();
    QCoreApplication::processEvents();
    const double heapBefore = HeapMiB();
    if (!window.Open(sim.Port()))
        return 1;
    int answered = 0;
    for (int i = 0; i < cycles; ++i) {
        w.Button("Command12")->click();
        if (WaitUntil([&] { return w.Box("CH8")->text() != " "; }, 3000))
            ++answered;
    }
    std::printf("after %d read cycles (%d answered): RSS %.1f MiB, heap %.1f MiB\n", cycles, answered, ResidentMiB(),
                HeapMiB());
    w.Button("Command23")->click();
    QCoreApplication::processEvents();
    std::printf("heap growth over the cycles, monitor cleared: %.3f MiB\n", HeapMiB() - heapBefore);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Module1::MapFonts();
    const std::string mode = argc > 1 ? argv[1] : "";
    const int n = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "startup")
        return Startup();
    if (mode == "idle")
        return Idle(n > 0 ? n : 60);
    if (mode == "memory")
        return Memory(n > 0 ? n : 1000);
    std::fprintf(stderr, "usage: bench_resources startup | idle [SECONDS] | memory [CYCLES]\n");
    return 2;
}
