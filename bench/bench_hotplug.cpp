// Adapters that come and go, against the simulator on Qt's offscreen
// platform:
//   bench_hotplug idle SECONDS   CPU of the window over SECONDS after its open port was unplugged
//   bench_hotplug plug ROUNDS    from plugging in to the port listed, and from replugging the
//                                open port's adapter to the port open again
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "measure.h"
#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"

namespace {

int IdleAfterUnplug(int seconds) {
    SimProcess sim({});
    RealWindowRig rig;
    frmMain& w = rig.Load(true);
    if (sim.Port() <= 0 || !rig.Open(sim.Port()) || !sim.Command("unplug")) {
        std::fprintf(stderr, "bench_hotplug: the simulator's port did not open\n");
        return 1;
    }
    if (!WaitUntil([&] { return !w.Comm().PortOpen(); }, 2000)) {
        std::fprintf(stderr, "bench_hotplug: the unplug went unnoticed\n");
        return 1;
    }
    const double before = CpuSeconds();
    RunEventLoopFor(seconds * 1000);
    const double used = CpuSeconds() - before;
    std::printf("window CPU over %d s after the open port was unplugged: %.3f s, %.3f %% of a core\n", seconds, used,
                100.0 * used / seconds);
    return 0;
}

struct Spread {
    double median, worst;
};

Spread Of(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

int PlugTimes(int rounds) {
    SimProcess sim({});
    RealWindowRig rig;
    frmMain& w = rig.Load(true);
    QComboBox* ports = w.List("ComboPort");
    const QString entry = sim.Com();
    if (sim.Port() <= 0 || !WaitUntil([&] { return ports->findText(entry) >= 0; }, 3000)) {
        std::fprintf(stderr, "bench_hotplug: the simulator's port was never listed\n");
        return 1;
    }
    std::vector<double> listed, reopened;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        // Not open: a new adapter appears in the list.
        sim.Command("unplug");
        WaitUntil([&] { return ports->findText(entry) < 0; }, 3000);
        t.start();
        sim.Command("plug");
        if (!WaitUntil([&] { return ports->findText(entry) >= 0; }, 5000))
            return 1;
        listed.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        // Open: the same adapter comes back and is reopened.
        if (!rig.Open(sim.Port()))
            return 1;
        sim.Command("unplug");
        WaitUntil([&] { return !w.Comm().PortOpen(); }, 3000);
        RunEventLoopFor(1500);  // out long enough for the list to drop it
        t.start();
        sim.Command("plug");
        if (!WaitUntil([&] { return w.Comm().PortOpen(); }, 5000))
            return 1;
        reopened.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        w.Button("cmdClosePort")->click();
    }
    const Spread l = Of(listed), r = Of(reopened);
    std::printf("plug to listed, %d rounds: median %.0f ms, worst %.0f ms\n", rounds, l.median, l.worst);
    std::printf("replug to reopened, %d rounds: median %.0f ms, worst %.0f ms\n", rounds, r.median, r.worst);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int n = argc > 2 ? std::atoi(argv[2]) : 0;
    if (argc == 3 && std::strcmp(argv[1], "idle") == 0 && n > 0)
        return IdleAfterUnplug(n);
    if (argc == 3 && std::strcmp(argv[1], "plug") == 0 && n > 0)
        return PlugTimes(n);
    std::fprintf(stderr, "usage: bench_hotplug idle SECONDS | plug ROUNDS\n");
    return 2;
}
