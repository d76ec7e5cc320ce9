// Time from the simulator's last answer byte to the value showing in its
// control, over many channel-1 reads at 9600 baud, and what is left of it
// after the waits the design prescribes (a frame gap of more than 100 ms, up
// to one 50 ms poll, and the 300 ms response timer).
//   bench_latency [requests]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/shell/module1.h"
#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double NowUs() {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Module1::MapFonts();
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    SimProcess sim({"--stamp", "--baud", "9600"});
    if (sim.Port() <= 0) {
        std::fprintf(stderr, "bench_latency: the simulator did not start\n");
        return 1;
    }
    RealWindowRig rig;
    frmMain& w = rig.Load();
    if (!rig.Open(sim.Port())) {
        std::fprintf(stderr, "bench_latency: cannot open COM%d\n", sim.Port());
        return 1;
    }

    std::vector<double> latencyMs;
    for (int i = 0; i < requests; ++i) {
        w.Button("Command8")->click();
        double shownUs = 0;
        WaitUntil(
            [&] {
                if (w.Box("CH1")->text() == " ")
                    return false;
                shownUs = NowUs();
                return true;
            },
            3000);
        const std::string stamp = sim.ReadLine(1000);
        if (shownUs == 0 || stamp.rfind("sent ", 0) != 0) {
            std::fprintf(stderr, "request %d: no answer\n", i);
            continue;
        }
        latencyMs.push_back((shownUs - std::atof(stamp.c_str() + 5)) / 1000.0);
    }
    const double median = Median(latencyMs);
    std::printf("requests answered:                    %zu of %d at 9600 baud\n", latencyMs.size(), requests);
    std::printf("median last byte -> value shown:       %.1f ms\n", median);
    // The gap is seen at a poll: more than 100 ms after the poll that read the
    // last chunk means the third poll, 150 ms on; that read itself comes up to
    // one poll after the byte. So the design alone waits 450 to 500 ms.
    std::printf("minus 100 + 50 + 300 ms of waits:      %.1f ms\n", median - 450);
    std::printf("design's own span on a 50 ms poll:     450 to 500 ms\n");
    return latencyMs.empty() ? 1 : 0;
}
