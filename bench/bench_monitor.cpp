// Cost of one monitor line with 100, 10,000 and 100,000 lines already in the
// pane, alone and followed by a repaint of the pane as the screen would show
// it. Each size runs a fixed number of appends, so the pane grows by at most
// that many lines during the measurement.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>

#include "app/shell/module1.h"
#include "tests/support/window.h"

namespace {

void BM_AppendMonitor(benchmark::State& state) {
    WindowRig rig;
    frmMain& w = rig.Load();
    const std::string line = "接收: \r\n01 03 10 00 EB 00 FA FF FB F8 00 00 00 00 01 7F FF 80 00 12 34";
    for (int64_t i = 0; i < state.range(0); ++i)
        w.AppendMonitor(line);
    for (auto _ : state)
        w.AppendMonitor(line);
    state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_AppendMonitor)->Arg(100)->Arg(10000)->Arg(100000)->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_AppendAndPaintMonitor(benchmark::State& state) {
    WindowRig rig;
    frmMain& w = rig.Load();
    QWidget* pane = w.Control("txtMonitor");
    QImage screen(pane->size(), QImage::Format_ARGB32_Premultiplied);
    const std::string line = "接收: \r\n01 03 10 00 EB 00 FA FF FB F8 00 00 00 00 01 7F FF 80 00 12 34";
    for (int64_t i = 0; i < state.range(0); ++i)
        w.AppendMonitor(line);
    for (auto _ : state) {
        w.AppendMonitor(line);
        pane->render(&screen);
    }
    state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_AppendAndPaintMonitor)->Arg(100)->Arg(10000)->Arg(100000)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Module1::MapFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
