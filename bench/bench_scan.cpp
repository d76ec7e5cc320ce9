// Wall time of a full detection scan with one virtual port (the simulator,
// told to stay silent) and no module answering, next to the sum of the waits
// the scan prescribes for it.
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

#include "app/shell/module1.h"
#include "detect/cautocomm.h"
#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Module1::MapFonts();

    SimProcess sim({"--fault", "silent"});
    if (sim.Port() <= 0) {
        std::fprintf(stderr, "bench_scan: the simulator did not start\n");
        return 1;
    }
    // Every other number leads nowhere, whatever devices this machine has.
    const int simPort = sim.Port();
    RealWindowRig rig(std::make_unique<PosixPComm>(
        [simPort](int port) { return port == simPort ? std::string() : std::string("/nonexistent"); }));
    frmMain& w = rig.Load();

    const int rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
    long prescribedMs = cAutoComm::kInitialWaitMs;
    for (int port = cAutoComm::kFirstPort; port <= cAutoComm::kLastPort; ++port) {
        if (port == simPort) {
            for (int rate : rates)
                prescribedMs +=
                    std::max(cAutoComm::kMinReplyWaitMs, cAutoComm::ReplyWaitMs(8, rate)) + cAutoComm::kNextCandidateMs;
        }
        prescribedMs += cAutoComm::kNextCandidateMs;  // a rate or port that does not open
    }

    QElapsedTimer t;
    t.start();
    w.Button("Command1")->click();
    WaitUntil([&] { return !w.Detecting(); }, 60000);
    const double wallMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::printf("full scan, one virtual port (COM%d), no answer: %.0f ms wall time\n", simPort, wallMs);
    std::printf("sum of the prescribed waits:                    %ld ms\n", prescribedMs);
    return 0;
}
