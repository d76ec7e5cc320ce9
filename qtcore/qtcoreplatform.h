// Qt Core-backed timers, event pump and settings store: what every program
// shares. Nothing here needs a display.
#pragma once

#include <QSettings>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

#include "base/seams.h"
#include "base/timer.h"

class QtTimer : public Timer {
public:
    QtTimer();
    void SetEnabled(bool on) override;
    bool Enabled() const override;
    void SetInterval(int ms) override;
    int Interval() const override;
    std::unique_ptr<ReadyWatch> NewReadyWatch() override;

private:
    QTimer timer_;
};

// A descriptor watched by the event loop of the thread that names it (Watch).
class QtReadyWatch : public ReadyWatch {
public:
    void Watch(int fd) override;
    void SetEnabled(bool on) override;
    bool WaitReady(uint32_t us) override;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    int fd_ = -1;
};

class QtEventPump : public EventPump {
public:
    void DoEvents() override;
};

class QtSettingsStore : public SettingsStore {
public:
    // The user's store, or an INI file at path (tests).
    QtSettingsStore();
    explicit QtSettingsStore(const QString& path);
    std::string GetSetting(const std::string& section, const std::string& key,
                           const std::string& defaultValue) override;
    void SaveSetting(const std::string& section, const std::string& key, const std::string& value) override;

private:
    std::unique_ptr<QSettings> settings_;
};
