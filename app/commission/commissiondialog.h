// The commissioning window: reads every setting of the module on the main
// window's port, compares it with a profile, writes what differs and reads
// each write back, follows the module to new line settings, calibrates
// channels against reference temperatures, and keeps a record of all of it
// per module. Its requests take their turn in the main window's queue and
// appear in its monitor.
#pragma once

#include <QJsonObject>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/parts/moduleplace.h"
#include "base/event.h"
#include "base/seams.h"
#include "base/timer.h"
#include "commission/apply.h"
#include "commission/calibration.h"
#include "commission/follow.h"
#include "commission/profile.h"
#include "commission/readout.h"
#include "commission/run.h"
#include "engine/pipeline.h"
#include "qtcore/qtcoreplatform.h"

class QCheckBox;
class QTableWidgetItem;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTableWidget;

namespace commissionwindow {
enum class Tone;
}

// What the dialog takes of the main window.
struct CommissionLine {
    RequestPipeline& pipeline;
    MessageBoxes& boxes;
    // The port, its line, the address box's station and whether a scan has
    // the port; outlives the dialog.
    ModulePlace& place;
    std::function<int()> modelRow;  // the chosen model, -1 when none
    std::function<uint16_t()> restartCode;
    // Reopens the port at a line; "" once open, otherwise why not.
    std::function<std::string(const commission::LineSettings&)> reopen;
    std::function<void(int station)> setStation;  // into the address box
    // An apply wrote to the module: the registers it sent, taken or not.
    std::function<void(const std::vector<uint16_t>& registers)> written;
};

// Everything else the dialog reaches outside itself.
struct CommissionPlatform {
    Timer& calibration;  // between a calibration's readings
    Timer& follow;       // between the attempts to reach a restarted module
    // A file asked of the user: title, filter, the folder the dialog opens
    // in, and whether it is to be written; "" when the user cancels.
    std::function<std::string(const std::string& title, const std::string& filter, const std::string& folder,
                              bool save)>
        chooseFile;
    // Where the window keeps its choices (the folder of the last file);
    // none keeps them only while it is open.
    SettingsStore* settings = nullptr;
};

// The production parts: Qt timers and the file dialogs over parent; the
// folders they last used are kept in settings, the store the main window
// keeps its choices in.
class QtCommissionParts {
public:
    explicit QtCommissionParts(SettingsStore& settings) : settings_(settings) {}
    CommissionPlatform Platform(QWidget* dialogParent);

private:
    QtTimer calibration_;
    QtTimer follow_;
    SettingsStore& settings_;
};

class CommissionDialog : public QWidget {
    Q_OBJECT
public:
    enum Column { kSettingColumn, kModuleColumn, kProfileColumn, kResultColumn, kReasonColumn, kColumnCount };

    // Long enough apart that a reading is a fresh conversion of the module.
    static constexpr int kReadingGapMs = 500;

    CommissionDialog(CommissionLine line, CommissionPlatform platform, QWidget* parent = nullptr);
    ~CommissionDialog() override;

    // Buttons that need the line follow the port, a scan and a running job.
    void RefreshLine();
    bool Busy() const { return job_ != JobKind::None; }
    // The status line: what the last step came to.
    QString Status() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class JobKind { None, Reading, Applying, Following, Calibrating };

    QWidget* BuildToolbar();
    QWidget* BuildTable();
    QWidget* BuildCalibration();
    QWidget* BuildHistory();
    void Wire();

    void Submit(const engine::Request& request, engine::RequestEngine::Done done);
    std::optional<uint8_t> Station();
    void Begin(JobKind kind, const QString& status);
    void End(const QString& status);

    // Reading; then, as asked, nothing more or a calibration.
    enum class Then { Show, Calibrate };
    void ReadModule(Then then);
    void ModuleRead(Then then, uint8_t station, const std::string& port);

    void SaveProfile();
    void LoadProfile();
    // A file asked of the user, the dialog opening in the folder last used;
    // "" when the user cancels.
    std::string ChooseFile(const QString& title, const QString& filter, bool save);
    QString StartFolder() const;

    void StartApply();
    void RunRead(uint8_t station, const std::string& port);
    void ApplyRowDone(int row);
    // The main window hears which of rows went out.
    void TellWritten(const std::vector<commission::Row>& rows);
    // The rows done and those that failed, on the bar.
    void ShowProgress();
    QString RefusedText() const;
    void RunFinished();
    void FollowFinished(const commission::LineSettings& target);
    // Whether the user lets the changes move the module to another line or
    // station; true when they do not move it.
    bool LineChangeAgreed(const std::vector<commission::Change>& changes);

    void Calibrate();
    void StartCalibration();
    void CalibrationFinished();
    // The reference boxes that are filled in; nothing, after telling the
    // user, when one holds something that is not a number.
    std::optional<std::vector<commission::Reference>> References();
    bool CalibrationWrote() const;

    int TextModelRow() const;
    void ShowModule();
    void ShowModuleRow(int row);
    void ShowProfile();
    void MarkDifferences();
    // How many settings differ, beside the module's header.
    void ShowDifferenceCount();
    bool Differs(int row) const;
    void PaintRow(int row);
    void SetResult(int row, const QString& text, commissionwindow::Tone tone, const QString& tip);
    // A result cell in its tone's colour on its row's background.
    void ColourResult(QTableWidgetItem& item);
    void ShowCalibrationTone(QLabel& result, commissionwindow::Tone tone);
    // Everything coloured by hand, again from the palette as it is now.
    void ApplyColours();
    // A row that was not taken, or may not have been: why, in its own cell.
    void SetFailed(int row, const QString& mark, const QString& why);
    // A message box with the program's title.
    void Tell(const QString& text);
    void ShowHistory();
    void Append(const QJsonObject& record);
    // False, told, when the record is another program's file: a job that
    // would change the module is then not begun.
    bool RecordTakes();
    void SetStatus(const QString& text);

    CommissionLine line_;
    CommissionPlatform platform_;
    JobKind job_ = JobKind::None;
    int lineChangedId_ = 0;
    bool closed_ = false;    // closed while busy: the job ends with what is on its way
    bool declined_ = false;  // the user kept the module's line: nothing was written

    // The module last read, and where it answered: port, line and station.
    struct Module {
        commission::ModuleState state;
        uint8_t station = 1;
        std::string port;
        commission::LineSettings line;
    };
    // The module read now, at the main window's port, line and station.
    Module ReadHere(const commission::ModuleState& state, uint8_t station, const std::string& port) const;
    std::optional<Module> module_;
    std::optional<commission::Profile> profile_;
    std::string profilePath_;
    QString lastFolder_;  // of the last file chosen, "" before the first

    std::unique_ptr<commission::Readout> readout_;
    std::unique_ptr<commission::Run> run_;
    std::unique_ptr<commission::Calibration> calibration_;
    std::vector<commission::Reference> references_;

    QPushButton* read_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QCheckBox* followLine_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* moduleLabel_ = nullptr;
    QLabel* profileLabel_ = nullptr;
    QLabel* differences_ = nullptr;
    QTableWidget* table_ = nullptr;
    QSpinBox* samples_ = nullptr;
    QPushButton* calibrate_ = nullptr;
    QListWidget* history_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* lineState_ = nullptr;

    struct ChannelRow {
        QLineEdit* reference = nullptr;
        QLabel* before = nullptr;
        QLabel* offset = nullptr;
        QLabel* after = nullptr;
        QLabel* result = nullptr;
    };
    std::array<ChannelRow, 8> channels_;
};
