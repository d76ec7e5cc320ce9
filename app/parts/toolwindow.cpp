#include "app/parts/toolwindow.h"

#include "base/appconfig.h"

namespace {

constexpr char kSongFamily[] = "宋体";
constexpr double kToolWindowPt = 10.5;

}  // namespace

QFont SongFont(double pt) {
    QFont font(kSongFamily);
    font.setPointSizeF(pt);
    return font;
}

void DressToolWindow(QWidget& window, const char* objectName, const char* what) {
    window.setObjectName(objectName);
    window.setWindowTitle(QString(what) + " - " + appconfig::kAppTitle);
    window.setFont(SongFont(kToolWindowPt));
}
