// What a control shows beyond its value, as two marks that may stand at
// once:
// - a failed request: a red frame and the reason in its tool tip and
//   accessible description, until its next answer;
// - a value the module itself marks as an error (a failed sensor) in a text
//   box: the text in the alarm colour, a warning icon in the box and the
//   reason in its tool tip, until the box shows another text.
// The reasons stand first in the tool tip, the control's own tip after
// them; what the control had is kept and given back once no mark is left.
#pragma once

#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>

class QAction;
class QLineEdit;

class ControlMarks {
public:
    ~ControlMarks();

    void Mark(QWidget* control, const QString& reason);
    void Clear(QWidget* control);
    // The reason shown on control; empty when it is not marked.
    QString Reason(const QWidget* control) const;

    void MarkValue(QLineEdit* box, const QString& reason);
    void ClearValue(QWidget* box);
    QString ValueReason(const QWidget* box) const;

    // The marks again, in the colours of a new palette of their window.
    void Recolour(const QPalette& palette);

private:
    struct Kept {
        QPointer<QWidget> control;
        QString toolTip;
        QString styleSheet;
        QString description;
        QPalette palette;
        bool ownPalette = false;  // the palette was set on the control itself
        QString reason;           // of a failed request
        QString valueReason;      // of a value marked as an error
        QString valueText;        // the text the value mark belongs to
        QPointer<QAction> icon;
        QMetaObject::Connection textWatch;
    };

    Kept& Keep(QWidget* control);
    // Shows what the entry holds, or gives the control back and forgets it
    // when it holds no mark.
    void Show(std::map<const QWidget*, Kept>::iterator it, const QPalette& window);
    static QPalette WindowPalette(const QWidget* control);

    std::map<const QWidget*, Kept> marked_;
};
