// Controls whose last request failed: a red frame and the reason first in
// their tool tip and accessible description, until their next answer. What
// they had is kept and given back.
#pragma once

#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>

class ControlMarks {
public:
    void Mark(QWidget* control, const QString& reason);
    void Clear(QWidget* control);
    // The reason shown on control; empty when it is not marked.
    QString Reason(const QWidget* control) const;
    // The frames again, in the colour of a new palette of their window.
    void Recolour(const QPalette& palette);

private:
    static void Frame(QWidget* control, const QPalette& palette);

    struct Kept {
        QPointer<QWidget> control;
        QString toolTip;
        QString styleSheet;
        QString description;
        QString reason;
    };
    std::map<const QWidget*, Kept> marked_;
};
