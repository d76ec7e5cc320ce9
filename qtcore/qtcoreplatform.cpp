#include "qtcore/qtcoreplatform.h"

#include <poll.h>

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

std::unique_ptr<ReadyWatch> QtTimer::NewReadyWatch() { return std::make_unique<QtReadyWatch>(); }

// A notifier serves one descriptor for its life: another descriptor, even
// one that reuses the number of a closed one, gets a notifier of its own.
// The old one may be the very one whose signal is being handled, so it goes
// when the event loop is back. Qt raises a read notifier on hang-up and
// error too.
void QtReadyWatch::Watch(int fd) {
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    fd_ = fd;
    if (fd < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    notifier_->setEnabled(false);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Ready.Raise(); });
}

void QtReadyWatch::SetEnabled(bool on) {
    if (notifier_)
        notifier_->setEnabled(on);
}

bool QtReadyWatch::WaitReady(uint32_t us) {
    if (fd_ < 0)
        return false;
    pollfd watched{fd_, POLLIN, 0};
    const timespec wait{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    // Interrupted by a signal: the caller reads what is there and asks again.
    return ppoll(&watched, 1, &wait, nullptr) > 0;
}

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
