#include "app/parts/toolwindow.h"

#include "app/parts/partstr.h"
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

QString AppTitle() { return QCoreApplication::translate("App", appconfig::kAppTitle); }

void DressToolWindow(QWidget& window, const char* objectName, const QString& what) {
    window.setObjectName(objectName);
    window.setWindowTitle(parts::Tr::tr("%1 - %2").arg(what, AppTitle()));
    window.setFont(SongFont(kToolWindowPt));
}
