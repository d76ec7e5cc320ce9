/*
 * Shows a modal box over the current parent and returns once it is dismissed; any icon but
 * Information shows none.
 */
#include "app/shell/qtplatform.h"

#include <QMessageBox>

void QtMessageBoxes::Show(const std::string& text, const std::string& title, BoxIcon icon) {
    QMessageBox box(icon == BoxIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    QString::fromStdString(title), QString::fromStdString(text).replace("\r\n", "\n"), QMessageBox::Ok,
                    parent_);
    box.exec();
}
