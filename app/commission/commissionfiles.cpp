// The commissioning window's file dialogs: each opens in the folder of the
// file last chosen in any of them, kept with the user's other choices, and
// the first time in the user's documents or home folder, never the folder
// the program happened to be started from.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/commission/commissiondialog.h"
#include "app/commission/commissiontexts.h"

using namespace commissionwindow;

namespace {

constexpr char kGroup[] = "Commission";
constexpr char kLastFolder[] = "LastFolder";

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

}  // namespace

QString CommissionDialog::StartFolder() const {
    if (IsFolder(lastFolder_))
        return lastFolder_;
    if (platform_.settings) {
        const QString kept = Q(platform_.settings->GetSetting(kGroup, kLastFolder, ""));
        if (IsFolder(kept))
            return kept;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return IsFolder(documents) ? documents : QDir::homePath();
}

std::string CommissionDialog::ChooseFile(const QString& title, const QString& filter, bool save) {
    if (!platform_.chooseFile)
        return "";
    const std::string path =
        platform_.chooseFile(title.toStdString(), filter.toStdString(), StartFolder().toStdString(), save);
    if (path.empty())
        return path;
    lastFolder_ = QFileInfo(Q(path)).absolutePath();
    if (platform_.settings)
        platform_.settings->SaveSetting(kGroup, kLastFolder, lastFolder_.toStdString());
    return path;
}
