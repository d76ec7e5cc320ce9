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
    if (log_) {
        StopCsv("CSV记录已停止");
        return;
    }
    const std::string suggested = "trm4820-" + LocalTime(platform_.now(), "yyyyMMdd-hhmmss").toStdString() + ".csv";
    const std::string path = platform_.chooseFile ? platform_.chooseFile("记录CSV", suggested, "CSV (*.csv)") : "";
    if (path.empty())
        return;
    std::string error;
    log_ = watch::CsvLog::Open(path, error);
    if (!log_) {
        SetNotice("无法记录CSV: " + QString::fromStdString(error));
        return;
    }
    csv_->setText("停止记录");
    SetNotice("记录CSV到 " + QString::fromStdString(path));
    ShowState();
}

void TrendWindow::StopCsv(const QString& why) {
    log_.reset();
    csv_->setText("记录CSV");
    SetNotice(why);
    ShowState();
}

void TrendWindow::ExportPng() {
    const std::string suggested =
        "trm4820-trend-" + LocalTime(platform_.now(), "yyyyMMdd-hhmmss").toStdString() + ".png";
    const std::string path = platform_.chooseFile ? platform_.chooseFile("Export PNG", suggested, "PNG (*.png)") : "";
    if (path.empty())
        return;
    const QString file = QString::fromStdString(path);
    if (chart_->grab().save(file, "PNG"))
        SetNotice("图表已保存到 " + file);
    else
        SetNotice("无法保存图表到 " + file);
}

void TrendWindow::ClearAll() {
    ring_.Clear();
    stats_.Clear();
    events_->clear();
    chart_->SetCursorMs(std::nullopt);
    cursor_->setText("光标: 鼠标移到图上读数");
    dirty_ = true;
    Refresh();
}
