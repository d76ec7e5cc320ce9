/*
 * Opens a path or address without blocking; fromUserInput accepts bare host names and absolute
 * file paths as well as full URLs.
 */
#include "app/shell/modopenfile.h"

#include <QDesktopServices>
#include <QUrl>

namespace ModOpenFile {

void OpenDocument(const std::string& path, const std::string& /*workingDirectory*/, int /*showMode*/) {
    QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(path)));
}

}  // namespace ModOpenFile
