// Qt Core-backed timers, event pump and settings store: what every program
// shares. Nothing here needs a display.
#pragma once

#include <QSettings>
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

private:
    QTimer timer_;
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
