#include "qtcore/qtcoreplatform.h"

#include <QCoreApplication>

#include "base/appconfig.h"

QtTimer::QtTimer() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick.Raise(); });
}

void QtTimer::SetEnabled(bool on) {
    if (on)
        timer_.start();  // restarts: a fresh interval begins
    else
        timer_.stop();
}

bool QtTimer::Enabled() const { return timer_.isActive(); }

void QtTimer::SetInterval(int ms) { timer_.setInterval(ms); }

int QtTimer::Interval() const { return timer_.interval(); }

void QtEventPump::DoEvents() { QCoreApplication::processEvents(); }

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(appconfig::kSettingsName, appconfig::kSettingsName)) {}

QtSettingsStore::QtSettingsStore(const QString& path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

std::string QtSettingsStore::GetSetting(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) {
    const QVariant v = settings_->value(QString::fromStdString(section + "/" + key));
    if (!v.isValid())
        return defaultValue;
    return v.toString().toStdString();
}

void QtSettingsStore::SaveSetting(const std::string& section, const std::string& key, const std::string& value) {
    settings_->setValue(QString::fromStdString(section + "/" + key), QString::fromStdString(value));
    settings_->sync();
}
