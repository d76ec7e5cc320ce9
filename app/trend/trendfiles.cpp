// What the trend window writes to files: the CSV log and the chart as a
// picture; and clearing what it holds.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/trend/trendchart.h"
#include "app/trend/trendtexts.h"
#include "app/trend/trendwindow.h"

using namespace trend;

// ---- files ----

void TrendWindow::ToggleCsv() {
    // The same button starts and stops recording: an open log means this click ends it.
    if (log_) {
        StopCsv(CsvStoppedText());
        return;
    }
    const std::string suggested = "trm4820-" + LocalTime(platform_.now(), "yyyyMMdd-hhmmss").toStdString() + ".csv";
    // With no file chooser installed the path stays empty, which then counts as a cancelled dialog
    // and changes nothing.
    const std::string path = platform_.chooseFile ? platform_.chooseFile(RecordCsvText().toStdString(), suggested,
                                                                         Tr::tr("CSV 文件 (*.csv)").toStdString())
                                                  : "";
    if (path.empty())
        return;
    std::string error;
    log_ = watch::CsvLog::Open(path, error);
    // The caption changes only after a successful open, so after a failure the button still offers
    // to record.
    if (!log_) {
        SetNotice(Tr::tr("无法记录CSV: %1").arg(QString::fromStdString(path)));
        return;
    }
    csv_->setText(Tr::tr("停止记录"));
    // A non-empty cut means the chosen file ended in an incomplete line that was removed on
    // opening; the notice shows the user what was dropped.
    if (log_->RemovedCut().empty())
        SetNotice(Tr::tr("记录CSV到 %1").arg(QString::fromStdString(path)));
    else
        SetNotice(Tr::tr("记录CSV到 %1; 已删除文件末尾不完整的一行: %2")
                      .arg(QString::fromStdString(path), QString::fromStdString(LineFile::Shown(log_->RemovedCut()))));
    ShowState();
}

void TrendWindow::StopCsv(const QString& why) {
    // Dropping the log is what makes the next ToggleCsv start a new recording.
    log_.reset();
    csv_->setText(RecordCsvText());
    SetNotice(why);
    ShowState();
}

void TrendWindow::ExportPng() {
    const std::string suggested =
        "trm4820-trend-" + LocalTime(platform_.now(), "yyyyMMdd-hhmmss").toStdString() + ".png";
    const std::string path = platform_.chooseFile ? platform_.chooseFile(ExportPngText().toStdString(), suggested,
                                                                         Tr::tr("PNG 图片 (*.png)").toStdString())
                                                  : "";
    if (path.empty())
        return;
    const QString file = QString::fromStdString(path);
    // The picture is the chart widget as it looks now, at its present size, span and choice of
    // channels; save returns false when the file cannot be written.
    if (chart_->grab().save(file, "PNG"))
        SetNotice(Tr::tr("图表已保存到 %1").arg(file));
    else
        SetNotice(Tr::tr("无法保存图表到 %1").arg(file));
}

void TrendWindow::ClearAll() {
    // Empties the samples, statistics, events and cursor together, so none refers to data that is
    // gone. An open CSV log and the channels' limits are left as they are.
    ring_.Clear();
    stats_.Clear();
    events_->clear();
    chart_->SetCursorMs(std::nullopt);
    cursor_->setText(CursorHintText());
    dirty_ = true;
    Refresh();
}
