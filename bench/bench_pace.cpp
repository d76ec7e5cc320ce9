// The window's own requests at the line's pace, beside the command line's,
// against the simulator at 9600 baud on a pseudo-terminal:
//  - a trend sample (the eight temperatures, then the module's), polled back
//    to back by the trend window's poller through the main window's
//    pipeline, beside `trm4820-cli watch --interval 0`; and the same two
//    requests ended by the window's button timing (100 ms of silence and
//    300 ms), as every request of the window was before;
//  - a five-setting apply (the settings read, each write read back), as
//    the commissioning window runs it through the main window's pipeline,
//    beside `trm4820-cli profile apply` of the same profile on a fresh
//    module each run.
//   bench_pace [samples] [runs]
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/module1.h"
#include "commission/profile.h"
#include "commission/run.h"
#include "measure.h"
#include "module/catalogue.h"
#include "tests/support/cliprocess.h"
#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"
#include "watch/poller.h"
#include "watch/sample.h"

namespace {

constexpr int kTurnaroundMs = 5;

QStringList SimArgs() { return {"--baud", "9600", "--turnaround", QString::number(kTurnaroundMs), "--model", "K"}; }

double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// Mean time between the first and the last of the sample times, in ms.
double PerSampleMs(const std::vector<int64_t>& times) {
    if (times.size() < 2)
        return 0;
    return static_cast<double>(times.back() - times.front()) / static_cast<double>(times.size() - 1);
}

// The window on the simulator's port at 9600 baud.
bool OpenWindow(RealWindowRig& rig, const SimProcess& sim) {
    rig.Load();
    rig.w->List("Combt")->setCurrentIndex(rig.w->List("Combt")->findText("9600"));
    return rig.Open(sim.Port(), rig.w->List("Combt")->currentIndex());
}

// Samples through the trend window's poller, its requests submitted as the
// trend window submits them; quick: through Submit, else straight to the
// engine, which ends them by the window's button timing.
std::vector<int64_t> PollerSampleTimes(RealWindowRig& rig, int samples, bool quick) {
    RequestPipeline& pipeline = rig.w->Pipeline();
    QtTimer timer;
    std::vector<int64_t> times;
    watch::Poller poller(
        [&](const engine::Request& r, engine::RequestEngine::Done done) {
            if (quick)
                pipeline.Submit(r, std::move(done), false);
            else
                pipeline.Engine().Submit(r, std::move(done));
        },
        timer, [] { return QDateTime::currentMSecsSinceEpoch(); });
    poller.SetStation(1);
    poller.SetIntervalMs(0);
    poller.Taken.Listen([&](const watch::Sample& s) {
        if (s.Channel(0) != watch::kMissed)
            times.push_back(s.timeMs);
        if (static_cast<int>(times.size()) >= samples)
            poller.Stop();
    });
    poller.Start();
    WaitUntil([&] { return !poller.Running(); }, samples * 3000);
    return times;
}

const char kProfile[] = R"({"format": "trm4820-profile", "version": 1, "model": "TRM4820K",
 "sensor_type": {"code": 17},
 "channel_enables": ["on", "on", "off", "on", "off", "on", "on", "on"],
 "offsets": [0.3, -0.2, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]}
)";

struct ApplyFigure {
    double ms = 0;
    int rows = 0;
    bool allTaken = false;
};

// Commissioning's run (read the module, write what differs, each write read
// back) through the window's pipeline, as the commissioning window submits.
ApplyFigure WindowApply(const commission::Profile& profile, const std::string& path) {
    SimProcess sim(SimArgs());
    RealWindowRig rig;
    ApplyFigure f;
    if (sim.Port() <= 0 || !OpenWindow(rig, sim))
        return f;
    RequestPipeline& pipeline = rig.w->Pipeline();
    QtTimer followTimer;
    commission::Run run(
        [&](const engine::Request& r, engine::RequestEngine::Done done) { pipeline.Submit(r, std::move(done), true); },
        followTimer, [](const commission::LineSettings&) { return std::string("not moved"); });
    bool finished = false;
    run.Finished.Listen([&] { finished = true; });
    const commission::RunPlan plan{
        1, profile.values, path, sim.Com().toStdString(), catalogue::ModelRowByName(profile.model), false, false, 0};
    QElapsedTimer wall;
    wall.start();
    run.Start(plan);
    WaitUntil([&] { return finished; }, 20000);
    f.ms = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    f.rows = static_cast<int>(run.Rows().size());
    f.allTaken = finished && run.AllTaken();
    return f;
}

ApplyFigure CliApply(const std::string& path) {
    SimProcess sim(SimArgs());
    ApplyFigure f;
    if (sim.Port() <= 0)
        return f;
    QElapsedTimer wall;
    wall.start();
    const CliRun run = Cli(sim.PortArgs() << "profile"
                                          << "apply" << QString::fromStdString(path));
    f.ms = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    f.allTaken = run.exitCode == 0;
    for (size_t at = run.out.find(": taken"); at != std::string::npos; at = run.out.find(": taken", at + 1))
        ++f.rows;
    if (!f.allTaken)
        std::fprintf(stderr, "bench_pace: profile apply exited %d: %s%s\n", run.exitCode, run.out.c_str(),
                     run.err.c_str());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Module1::MapFonts();
    const int samples = argc > 1 ? std::max(3, std::atoi(argv[1])) : 100;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Commissioning records and profiles go to a scratch folder.
    QTemporaryDir scratch;
    setenv("XDG_DATA_HOME", scratch.filePath("data").toLocal8Bit().constData(), 1);
    const std::string profilePath = scratch.filePath("five.json").toStdString();
    {
        QFile file(QString::fromStdString(profilePath));
        if (!file.open(QIODevice::WriteOnly) || file.write(kProfile) < 0)
            return 1;
    }
    std::string why;
    const auto profile = commission::LoadProfile(profilePath, why);
    if (!profile) {
        std::fprintf(stderr, "bench_pace: %s\n", why.c_str());
        return 1;
    }

    // ---- trend samples ----
    double cliSampleMs = 0, windowSampleMs = 0, buttonSampleMs = 0;
    size_t windowSamples = 0, buttonSamples = 0;
    {
        SimProcess sim(SimArgs());
        if (sim.Port() <= 0) {
            std::fprintf(stderr, "bench_pace: the simulator did not start\n");
            return 1;
        }
        const CliRun run = Cli(sim.PortArgs() << "--json"
                                              << "watch"
                                              << "--interval"
                                              << "0"
                                              << "--count" << QString::number(samples));
        const auto cliTimes = JsonSampleTimes(run.out);
        if (run.exitCode != 0 || static_cast<int>(cliTimes.size()) != samples) {
            std::fprintf(stderr, "bench_pace: the watch failed (exit %d): %s\n", run.exitCode, run.err.c_str());
            return 1;
        }
        cliSampleMs = PerSampleMs(cliTimes);

        RealWindowRig rig;
        if (!OpenWindow(rig, sim)) {
            std::fprintf(stderr, "bench_pace: the window cannot open COM%d\n", sim.Port());
            return 1;
        }
        const auto quick = PollerSampleTimes(rig, samples, true);
        windowSamples = quick.size();
        windowSampleMs = PerSampleMs(quick);
        const auto slow = PollerSampleTimes(rig, std::min(samples, 10), false);
        buttonSamples = slow.size();
        buttonSampleMs = PerSampleMs(slow);
    }
    std::printf("trend sample at 9600 baud, turnaround %d ms (two requests: 8 + 21 and 8 + 7 bytes)\n", kTurnaroundMs);
    std::printf("  trm4820-cli watch --interval 0:          %8.2f ms a sample (%d samples)\n", cliSampleMs, samples);
    std::printf("  the trend's poller, window's pipeline:   %8.2f ms a sample (%zu samples), %.2f x the command line\n",
                windowSampleMs, windowSamples, windowSampleMs / cliSampleMs);
    std::printf("  the same, ended by the buttons' timing:  %8.2f ms a sample (%zu samples)\n", buttonSampleMs,
                buttonSamples);

    // ---- five settings ----
    std::vector<double> windowMs, cliMs;
    ApplyFigure lastWindow, lastCli;
    for (int i = 0; i < runs; ++i) {
        lastWindow = WindowApply(*profile, profilePath);
        lastCli = CliApply(profilePath);
        if (!lastWindow.allTaken || !lastCli.allTaken) {
            std::fprintf(stderr, "bench_pace: an apply failed (window %d rows%s, command line %d rows%s)\n",
                         lastWindow.rows, lastWindow.allTaken ? "" : ", not all taken", lastCli.rows,
                         lastCli.allTaken ? "" : ", not all taken");
            return 1;
        }
        windowMs.push_back(lastWindow.ms);
        cliMs.push_back(lastCli.ms);
    }
    auto list = [](const std::vector<double>& v) {
        std::string s;
        for (double x : v)
            s += (s.empty() ? "" : ", ") + std::to_string(static_cast<int>(x + 0.5));
        return s;
    };
    const auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("five settings applied to a fresh module (read, write, read back), %d runs each:\n", runs);
    std::printf("  commissioning's run, window's pipeline:  mean %7.1f ms, best %7.1f ms, %d rows (%s)\n",
                Mean(windowMs), best(windowMs), lastWindow.rows, list(windowMs).c_str());
    std::printf("  trm4820-cli profile apply (process):     mean %7.1f ms, best %7.1f ms, %d rows (%s)\n", Mean(cliMs),
                best(cliMs), lastCli.rows, list(cliMs).c_str());
    std::printf("  window / command line:                   %.2f\n", Mean(windowMs) / Mean(cliMs));
    return 0;
}
