// The trend window's test rig: the main window on fakes with a trend window
// on its pipeline, and a module on the fake line.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "app/main/mainlayout.h"
#include "app/trend/trendchart.h"
#include "app/trend/trendwindow.h"
#include "engine/request.h"
#include "module/numbers.h"
#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"
#include "tests/support/window.h"
#include "watch/csvlog.h"

constexpr int64_t kEpochMs = 1765800000000;  // the wall time at virtual time 0

inline std::string WriteOf(int port, const engine::Request& request) {
    return "write " + std::to_string(port) + " " + rtu::GetHEXString(engine::Encode(request));
}

// The main window on fakes, with a trend window on its pipeline.
struct TrendRig : WindowRig {
    FakeTimer poll{vt};
    FakeTimer display{vt};
    std::string chosenFile;  // what the file chooser answers
    std::unique_ptr<TrendWindow> tw;

    TrendWindow& Start(const std::string& station = "1") {
        Load();
        Open();
        SetText("Slaveaddr", station);
        TrendPlatform platform{
            poll, display, clock, [this] { return kEpochMs + static_cast<int64_t>(vt.now); },
            [this](const std::string&, const std::string&, const std::string&) { return chosenFile; }};
        TrendWindow::Line line{w->Pipeline(), w->Place()};
        tw = std::make_unique<TrendWindow>(line, platform);
        tw->resize(1100, 760);
        tw->show();
        return *tw;
    }
    template <typename T>
    T* Find(const char* name) {
        T* found = tw->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void Press(const char* button) { Find<QPushButton>(button)->click(); }
    int Port() { return w->Comm().PortNo(); }
};

// A module on the fake line, answering at whatever station it is asked:
// every read is answered after answerMs with values that tell the requests
// apart: 100 * (n + 1) + register offset for the n-th request.
struct FakeModule {
    FakeModule(TrendRig& rig, int answerMs) : rig_(rig), delay_(rig.vt) {
        delay_.SetInterval(answerMs);
        rig.lib.onWrite = [this](int port, const ByteArray& bytes) { Heard(port, bytes); };
        delay_.Tick.Listen([this] {
            delay_.SetEnabled(false);
            rig_.lib.Deliver(pending_.front().first, pending_.front().second);
            pending_.pop_front();
            if (!pending_.empty())
                delay_.SetEnabled(true);
        });
    }
    void Heard(int port, const ByteArray& bytes) {
        // A request while another still waits for its answer interleaves.
        writtenWhileAwaiting += pending_.empty() ? 0 : 1;
        ++requests;
        if (silent)
            return;
        const auto request = engine::Decode(ByteArray(bytes.begin(), bytes.end() - 2));
        std::string hex = rtu::HexByte(request->station) + " 03 " + rtu::HexByte(request->count * 2);
        for (uint16_t i = 0; i < request->count; ++i) {
            const int channel = request->address - 0x28 + i;
            const auto value = static_cast<uint16_t>(
                channel == sensorError ? 0xF800 : 100 * requests + (request->address == 0x20 ? 50 : channel));
            hex += " " + rtu::HexByte(value >> 8) + " " + rtu::HexByte(value & 0xFF);
        }
        pending_.push_back({port, Framed(hex)});
        delay_.SetEnabled(true);
    }
    int requests = 0;
    int writtenWhileAwaiting = 0;
    bool silent = false;   // hears and answers nothing
    int sensorError = -1;  // the channel (0..7) whose sensor is faulty

private:
    TrendRig& rig_;
    FakeTimer delay_;
    std::deque<std::pair<int, ByteArray>> pending_;
};

inline watch::Sample At(int64_t second, std::vector<int16_t> channels) {
    watch::Sample s;
    s.timeMs = kEpochMs + second * 1000;
    for (size_t i = 0; i < channels.size(); ++i)
        s.tenths[i] = channels[i];
    return s;
}
