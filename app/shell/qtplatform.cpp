/*
 * Puts each message or question in a Qt dialog built for that one call. exec holds the caller
 * until the user answers, while a nested event loop lets timers go on firing.
 */
#include "app/shell/qtplatform.h"

#include <QMessageBox>

void QtMessageBoxes::Show(const std::string& text, const std::string& title, BoxIcon icon) {
    QMessageBox box(icon == BoxIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    QString::fromStdString(title), QString::fromStdString(text).replace("\r\n", "\n"), QMessageBox::Ok,
                    parent_);
    box.exec();
}

bool QtMessageBoxes::Ask(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                    QString::fromStdString(text).replace("\r\n", "\n"), QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::No);
    // Escape or closing the box counts as No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
