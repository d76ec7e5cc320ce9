/*
 * Puts a failure mark on a widget and later gives back the look it replaced. Mark saves the
 * original texts and style, Clear restores them and forgets the entry, and Recolour redraws the
 * frames of the entries still held.
 */
#include "app/main/controlmarks.h"

#include "app/parts/colours.h"

void ControlMarks::Mark(QWidget* control, const QString& reason) {
    if (!control)
        return;
    // The originals are saved only on the first mark. Saving them again on a second failure would
    // keep the red frame and the old reason as originals, and Clear would then restore those.
    auto it = marked_.find(control);
    if (it == marked_.end())
        it =
            marked_
                .emplace(control,
                         Kept{control, control->toolTip(), control->styleSheet(), control->accessibleDescription(), {}})
                .first;
    it->second.reason = reason;
    control->setToolTip(it->second.toolTip.isEmpty() ? reason : reason + "\n" + it->second.toolTip);
    Frame(control, control->palette());
    control->setAccessibleDescription(reason);
}

void ControlMarks::Frame(QWidget* control, const QPalette& palette) {
    // Scoped to the control's own class, so that a list's popup keeps its look.
    control->setStyleSheet(QStringLiteral("%1 { border: 2px solid %2; }")
                               .arg(control->metaObject()->className(), colours::FailedFrame(palette).name()));
}

void ControlMarks::Recolour(const QPalette& palette) {
    for (auto& entry : marked_) {
        if (entry.second.control)
            Frame(entry.second.control, palette);
    }
}

void ControlMarks::Clear(QWidget* control) {
    const auto it = marked_.find(control);
    if (it == marked_.end())
        return;
    // The QPointer is null once the widget is destroyed; the entry is then just erased.
    if (QWidget* w = it->second.control) {
        w->setToolTip(it->second.toolTip);
        w->setStyleSheet(it->second.styleSheet);
        w->setAccessibleDescription(it->second.description);
    }
    marked_.erase(it);
}

QString ControlMarks::Reason(const QWidget* control) const {
    const auto it = marked_.find(control);
    return it == marked_.end() ? QString() : it->second.reason;
}
