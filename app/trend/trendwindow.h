// The trend window: polls the module's eight temperatures and its own
// temperature through the main window's request queue, and shows them as a
// live chart with statistics, alarm limits and their events, the line's
// figures, and a CSV log. Polls take their turn in the same queue as the
// main window's buttons, so neither goes on the line while the other awaits
// its answer.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/parts/moduleplace.h"
#include "base/clock.h"
#include "base/timer.h"
#include "engine/pipeline.h"
#include "qtcore/qtcoreplatform.h"
#include "watch/alarms.h"
#include "watch/channelstats.h"
#include "watch/csvlog.h"
#include "watch/health.h"
#include "watch/linestats.h"
#include "watch/poller.h"
#include "watch/ring.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;

namespace trend {
class TrendChart;
}

// Everything the trend window reaches outside itself.
struct TrendPlatform {
    Timer& poll;           // the poller's
    Timer& display;        // refreshes figures, statistics and the chart a few times a second
    Clock& clock;          // times the answers for the line figures
    watch::WallClock now;  // stamps the samples
    // A file to write, asked of the user: title, suggested name, filter;
    // an empty text when the user cancels.
    std::function<std::string(const std::string&, const std::string&, const std::string&)> chooseFile;
};

// The production parts: Qt timers, the system's wall clock and a save-file
// dialog over parent.
class QtTrendParts {
public:
    explicit QtTrendParts(Clock& clock) : clock_(clock) {}
    TrendPlatform Platform(QWidget* dialogParent);

private:
    Clock& clock_;
    QtTimer poll_;
    QtTimer display_;
};

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    // What the window takes of the main window.
    struct Line {
        RequestPipeline& pipeline;
        // The port, its line and the station; while a scan has the port,
        // polls stay off the line. Outlives the window.
        ModulePlace& place;
    };

    static constexpr int kDisplayMs = 200;
    static constexpr uint32_t kNoticeMs = 5000;   // a notice is shown this long, then the state again
    static constexpr size_t kMostEvents = 10000;  // the oldest go beyond this
    static constexpr size_t kPeriodSamples = 9;   // the sample period shown is the mean of the last ones

    TrendWindow(Line line, TrendPlatform platform, QWidget* parent = nullptr);
    ~TrendWindow() override;

    // A sample as the poller takes it: into the ring, the statistics, the
    // alarms, the channels' states and the log; the chart shows it at the
    // next refresh. The states take how the sample's reads ended from the
    // polls that brought it; a value that is missing without one counts as
    // not answered.
    void Feed(const watch::Sample& sample);
    // Follows at spanMs and redraws the chart now.
    void RedrawAt(int64_t spanMs);
    // Statistics, channel states, line figures and, when samples came, the chart.
    void Refresh();

    void StartPolling();
    void StopPolling();
    bool Polling() const { return poller_.Running(); }
    bool Logging() const { return log_ != nullptr; }

    const watch::SampleRing& Ring() const { return ring_; }
    trend::TrendChart& Chart() { return *chart_; }
    // The status line's notice while it is shown: why polling did not
    // start, a log that stopped, a file saved; empty when the line shows
    // the state.
    QString Notice() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* BuildToolbar();
    QWidget* BuildChannels();
    QWidget* BuildLineFigures();
    QWidget* BuildEvents();
    void Wire();

    void Submit(const engine::Request& request, engine::RequestEngine::Done done);
    // The module moved: polls go on at its new station, the figures run on.
    void PlaceChanged();
    void PollEnded(const engine::Request& request, const engine::Reply& reply);
    void ApplyLimit(int channel);
    void ApplyDeadBand();
    void AddEvent(const watch::Crossing& crossing);
    void AddEvent(const watch::HealthChange& change);
    void AddEventItem(int64_t timeMs, const QString& who, const QString& what, bool bad);
    // The "状态" column: why the channel has no good reading, or its zone.
    QString StateOf(int channel) const;
    bool StateBad(int channel) const;
    // The mean time between the last few samples; nothing before two.
    std::optional<int64_t> MeasuredPeriodMs() const;
    void ShowCursor(int64_t timeMs);
    void ShowStatistics();
    void ShowLineFigures();
    void ShowState();
    void ShowInterval();
    void SetNotice(const QString& text);
    void EndOldNotice();  // the state again once the notice has been shown kNoticeMs
    void ApplyColours();

    void ToggleCsv();
    void StopCsv(const QString& why);
    void ExportPng();
    void ClearAll();

    Line line_;
    TrendPlatform platform_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // held by requests still queued

    watch::SampleRing ring_;
    watch::Statistics stats_;
    watch::Alarms alarms_;
    watch::Health health_;
    watch::ReadEnd temperaturesEnd_;  // how the reads of the sample on its way ended
    watch::ReadEnd moduleEnd_;
    std::deque<int64_t> recentTimesMs_;  // of the last samples while polling
    watch::LineStats lineStats_;
    watch::LineCounter counter_;
    watch::Poller poller_;
    std::unique_ptr<watch::CsvLog> log_;
    uint8_t station_ = 1;
    QString lastFailure_;  // the last failed request of a poll: when and why
    bool dirty_ = false;   // samples came since the last refresh
    int64_t longestIntervalMs_ = 1000;
    int displayId_ = 0;
    uint32_t noticeShownAtMs_ = 0;
    int placeId_ = 0;

    trend::TrendChart* chart_ = nullptr;
    QDoubleSpinBox* interval_ = nullptr;
    QDoubleSpinBox* deadBand_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QCheckBox* logPolls_ = nullptr;
    QComboBox* span_ = nullptr;
    QPushButton* follow_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* csv_ = nullptr;
    QPushButton* png_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* cursor_ = nullptr;
    QListWidget* events_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* state_ = nullptr;

    struct ChannelRow {
        QCheckBox* show = nullptr;
        QLabel* last = nullptr;
        QLabel* min = nullptr;
        QLabel* max = nullptr;
        QLabel* mean = nullptr;
        QLineEdit* low = nullptr;
        QLineEdit* high = nullptr;
        QLabel* status = nullptr;
        QColor swatch;  // the colour its check box's icon shows
    };
    std::array<ChannelRow, watch::kValues> rows_;

    struct FigureLabels {
        QLabel* requests = nullptr;
        QLabel* answers = nullptr;
        QLabel* timeouts = nullptr;
        QLabel* crcErrors = nullptr;
        QLabel* exceptions = nullptr;
        QLabel* others = nullptr;
        QLabel* median = nullptr;
        QLabel* p95 = nullptr;
    };
    FigureLabels figures_;
};
