// The commissioning window on a test line: on a real main window whose port
// is open on the simulator program, or on the fake line in virtual time,
// there with the simulated module answering in-process; a scratch data
// folder for the records, and profiles written for a test.
#pragma once

#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commission/commissiondialog.h"
#include "commission/profile.h"
#include "commission/record.h"
#include "commission/settings.h"
#include "engine/request.h"
#include "rtu/codec.h"
#include "sim/module.h"
#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"
#include "tests/support/window.h"

inline constexpr int kJobMs = 30000;  // a window request takes about 0.4 s

// Records go to a scratch data folder, never the user's.
class ScratchDataHome {
public:
    ScratchDataHome() {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            saved_ = old;
        setenv("XDG_DATA_HOME", dir_.path().toLocal8Bit().constData(), 1);
    }
    ~ScratchDataHome() {
        if (saved_)
            setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    std::optional<std::string> saved_;
};

inline std::vector<QJsonObject> RecordLines() {
    int skipped = 0;
    std::string why;
    return commission::ReadRecords(commission::RecordPath(), std::nullopt, skipped, why);
}

// A profile of a few settings, by key and register value.
inline std::string WriteProfile(const ScratchDataHome& home, const char* name,
                                const std::vector<std::pair<std::string, uint16_t>>& settings) {
    commission::Profile profile;
    for (const auto& [key, value] : settings)
        profile.values[static_cast<size_t>(commission::IndexOfKey(key))] = value;
    const std::string path = home.FilePath(name).toStdString();
    std::string why;
    EXPECT_TRUE(commission::SaveProfile(path, profile, why)) << why;
    return path;
}

inline std::string WriteFrame(uint16_t address, uint16_t value) {
    return "发送: \r\n" + rtu::GetHEXString(engine::Encode(engine::Request::Write(1, address, {value})));
}

// The dialog on a real main window whose port is open on the simulator.
struct SimRig {
    explicit SimRig(QStringList simArgs) : sim(std::move(simArgs)) {}

    bool Start() {
        if (sim.Port() <= 0)
            return false;
        rig.Load();
        if (!rig.Open(sim.Port()))
            return false;
        rig.w->Box("Slaveaddr")->setText("1");
        CommissionPlatform platform{
            calibrationTimer, followTimer,
            [this](const std::string&, const std::string&, const std::string&, bool) { return chosen; }};
        dialog = std::make_unique<CommissionDialog>(rig.w->LineForCommission(), platform);
        dialog->show();
        return true;
    }
    template <typename T>
    T* Find(const QString& name) {
        T* found = dialog->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Clicks and waits until the job it started has ended.
    bool Run(const char* button) {
        QPushButton* b = Find<QPushButton>(button);
        if (!b->isEnabled())
            return false;
        b->click();
        return WaitUntil([&] { return !dialog->Busy(); }, kJobMs);
    }
    bool Load(const std::string& path) {
        chosen = path;
        Find<QPushButton>("cmdLoadProfile")->click();
        return true;
    }
    QTableWidgetItem* Cell(const std::string& key, int column) {
        return Find<QTableWidget>("settings")->item(commission::IndexOfKey(key), column);
    }
    std::string Text(const std::string& key, int column) { return Cell(key, column)->text().toStdString(); }
    std::string Label(const QString& name) { return Find<QLabel>(name)->text().toStdString(); }

    ScratchDataHome home;  // before anything writes a record
    SimProcess sim;
    RealWindowRig rig;
    QtTimer calibrationTimer, followTimer;
    std::string chosen;  // what the file chooser answers
    std::unique_ptr<CommissionDialog> dialog;
};

using Col = CommissionDialog::Column;

struct FakeRig : WindowRig {
    FakeTimer calibrationTimer{vt}, followTimer{vt};
    std::string chosen;
    std::unique_ptr<CommissionDialog> dialog;

    CommissionDialog& Start() {
        Load();
        SetText("Slaveaddr", "1");
        CommissionPlatform platform{
            calibrationTimer, followTimer,
            [this](const std::string&, const std::string&, const std::string&, bool) { return chosen; }};
        dialog = std::make_unique<CommissionDialog>(w->LineForCommission(), platform);
        return *dialog;
    }
    QPushButton* Button(const char* name) { return dialog->findChild<QPushButton*>(name); }
};

// The simulated module behind the fake port, on virtual time: it answers
// every request but those lost names.
struct ModuleRig : FakeRig {
    sim::Module module;
    std::function<bool(const engine::Request&)> lost;
    std::vector<std::pair<std::string, bool>> asked;  // each file dialog's folder, and whether to save

    ModuleRig() {
        module.SetModel('R');
        module.PowerUp(0);
        lib.onWrite = [this](int port, const ByteArray& bytes) {
            const auto answer = module.Handle(bytes, vt.now);
            engine::Request request;
            request.function = bytes.size() > 1 ? bytes[1] : 0;
            request.address = bytes.size() > 3 ? static_cast<uint16_t>(bytes[2] << 8 | bytes[3]) : 0;
            if (answer && !(lost && lost(request)))
                lib.Deliver(port, *answer);
        };
    }
    CommissionDialog& StartOn(SettingsStore* store) {
        Load();
        SetText("Slaveaddr", "1");
        CommissionPlatform platform{
            calibrationTimer, followTimer,
            [this](const std::string&, const std::string&, const std::string& folder, bool save) {
                asked.emplace_back(folder, save);
                return chosen;
            },
            store};
        dialog = std::make_unique<CommissionDialog>(w->LineForCommission(), platform);
        return *dialog;
    }
    bool Run(const char* button) {
        QPushButton* b = Button(button);
        if (!b->isEnabled())
            return false;
        b->click();
        for (int i = 0; i < 400 && dialog->Busy(); ++i)
            vt.Advance(250);
        return !dialog->Busy();
    }
    std::string Cell(const std::string& key, int column) {
        return dialog->findChild<QTableWidget*>("settings")
            ->item(commission::IndexOfKey(key), column)
            ->text()
            .toStdString();
    }
};
