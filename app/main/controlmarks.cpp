/*
 * Lays up to two marks over a control and puts its former look back afterwards. The first mark
 * makes Keep take a snapshot; from then on the public calls only change an entry's reasons and
 * hand it to Show, which redraws the control from the snapshot or restores it and erases the
 * entry. An entry lasts while one reason is set, or until Show finds its control destroyed.
 */
#include "app/main/controlmarks.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>

#include "app/parts/colours.h"

// Each watch captures this, and a box may outlive the marks, so the connections are cut here.
ControlMarks::~ControlMarks() {
    for (auto& entry : marked_)
        QObject::disconnect(entry.second.textWatch);
}

// The control's own palette may already carry the alarm colour, so mark colours derive from the
// window's.
QPalette ControlMarks::WindowPalette(const QWidget* control) {
    return control->window() ? control->window()->palette() : control->palette();
}

ControlMarks::Kept& ControlMarks::Keep(QWidget* control) {
    auto it = marked_.find(control);
    // Only the first mark takes the snapshot; a later one would keep the mark's own frame and tip
    // as the original.
    if (it == marked_.end()) {
        Kept kept;
        kept.control = control;
        kept.toolTip = control->toolTip();
        kept.styleSheet = control->styleSheet();
        kept.description = control->accessibleDescription();
        kept.palette = control->palette();
        kept.ownPalette = control->testAttribute(Qt::WA_SetPalette);
        it = marked_.emplace(control, std::move(kept)).first;
    }
    return it->second;
}

void ControlMarks::Mark(QWidget* control, const QString& reason) {
    if (!control)
        return;
    Keep(control).reason = reason;
    Show(marked_.find(control), WindowPalette(control));
}

void ControlMarks::Clear(QWidget* control) {
    const auto it = marked_.find(control);
    if (it == marked_.end())
        return;
    it->second.reason.clear();
    // For a destroyed control the empty palette goes unused: Show erases the entry before it needs
    // a colour.
    Show(it, it->second.control ? WindowPalette(it->second.control) : QPalette());
}

QString ControlMarks::Reason(const QWidget* control) const {
    const auto it = marked_.find(control);
    return it == marked_.end() ? QString() : it->second.reason;
}

void ControlMarks::MarkValue(QLineEdit* box, const QString& reason) {
    if (!box)
        return;
    Kept& kept = Keep(box);
    kept.valueReason = reason;
    // The marked text must already stand in the box, since a change to any other text drops the
    // mark.
    kept.valueText = box->text();
    if (!kept.textWatch) {
        // Any other text, the next good value above all, ends the mark.
        kept.textWatch = QObject::connect(box, &QLineEdit::textChanged, box, [this, box](const QString& text) {
            const auto it = marked_.find(box);
            if (it != marked_.end() && text != it->second.valueText)
                ClearValue(box);
        });
    }
    Show(marked_.find(box), WindowPalette(box));
}

void ControlMarks::ClearValue(QWidget* box) {
    const auto it = marked_.find(box);
    if (it == marked_.end() || it->second.valueReason.isEmpty())
        return;
    it->second.valueReason.clear();
    Show(it, it->second.control ? WindowPalette(it->second.control) : QPalette());
}

QString ControlMarks::ValueReason(const QWidget* box) const {
    const auto it = marked_.find(box);
    return it == marked_.end() ? QString() : it->second.valueReason;
}

void ControlMarks::Recolour(const QPalette& palette) {
    for (auto it = marked_.begin(); it != marked_.end();) {
        // Show may erase this entry, which invalidates its iterator, so the next one is taken
        // first.
        const auto next = std::next(it);
        Show(it, palette);
        it = next;
    }
}

void ControlMarks::Show(std::map<const QWidget*, Kept>::iterator it, const QPalette& window) {
    Kept& kept = it->second;
    QWidget* w = kept.control;
    auto* box = qobject_cast<QLineEdit*>(w);
    const bool value = !kept.valueReason.isEmpty();
    if (box && !value && kept.icon) {
        box->removeAction(kept.icon);
        delete kept.icon;
    }
    if (!value)
        QObject::disconnect(kept.textWatch);
    if (!w || (kept.reason.isEmpty() && !value)) {
        if (w) {
            w->setToolTip(kept.toolTip);
            w->setStyleSheet(kept.styleSheet);
            w->setAccessibleDescription(kept.description);
            // An empty palette lets the control inherit its colours again.
            w->setPalette(kept.ownPalette ? kept.palette : QPalette());
        }
        marked_.erase(it);
        return;
    }

    QStringList reasons;
    for (const QString& reason : {kept.reason, kept.valueReason}) {
        if (!reason.isEmpty())
            reasons << reason;
    }
    // With reasons A and B and the control's own tip T, the description reads A, B and the tip A,
    // B, T, one per line.
    w->setAccessibleDescription(reasons.join('\n'));
    if (!kept.toolTip.isEmpty())
        reasons << kept.toolTip;
    w->setToolTip(reasons.join('\n'));

    // Scoped to the control's own class, so that a list's popup keeps its look.
    w->setStyleSheet(kept.reason.isEmpty()
                         ? kept.styleSheet
                         : QStringLiteral("%1 { border: 2px solid %2; }")
                               .arg(w->metaObject()->className(), colours::FailedFrame(window).name()));

    // Starting from the kept palette each time leaves no alarm colour behind once the value mark
    // is gone.
    QPalette own = kept.ownPalette ? kept.palette : QPalette();
    if (value) {
        // Not the colour alone: the icon says it to those who cannot tell red.
        own.setColor(QPalette::Text, colours::Alarm(window));
        // Recolour and repeated marks pass here too: the icon is added once, and only its tip is
        // renewed.
        if (box && !kept.icon)
            kept.icon =
                box->addAction(box->style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::LeadingPosition);
        if (kept.icon)
            kept.icon->setToolTip(kept.valueReason);
    }
    w->setPalette(own);
}
