/*
 * Lets assistive technology read the monitor pane as text. Factory makes a MonitorAccessible for a
 * MonitorView, Qt obtains its text interface through interface_cast, and the queries then come in
 * by character offset. The object keeps no text or cursor of its own: the view translates between
 * offsets and line and column positions on each call, so an offset is good only while the text
 * stays unchanged.
 */
#include "app/parts/monitoraccessible.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>

#include "app/parts/monitortext.h"
#include "app/parts/monitorview.h"

namespace monitoraccessible {

namespace {

using namespace monitortext;

// What assistive technology reads of the pane: a read-only, multi-line text
// whose characters, lines, words and selection it can ask for by offset, so
// that a screen reader never needs the whole log at once.
class MonitorAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role says editable text; state() adds that it is read-only.
    explicit MonitorAccessible(MonitorView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    // The cast to the text interface matters: with two base classes that part has its own address,
    // and the caller uses the void pointer as it is.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QString::fromStdString(View()->Text("\n"));
        return QAccessibleWidget::text(t);
    }

    // There is at most one selection, with index 0. Any other index, or no selection, reports the
    // empty range 0 to 0.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !View()->HasSelection())
            return;
        *startOffset = View()->OffsetOf(View()->SelectionStart());
        *endOffset = View()->OffsetOf(View()->SelectionEnd());
    }
    int selectionCount() const override { return View()->HasSelection() ? 1 : 0; }
    // With room for a single selection, adding one replaces the one there is.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            View()->ClearSelection();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            View()->Select(View()->PositionOfOffset(startOffset), View()->PositionOfOffset(endOffset));
    }

    int cursorPosition() const override { return View()->OffsetOf(View()->Cursor()); }
    // The cursor is placed by a selection whose two ends are the same position.
    void setCursorPosition(int position) override {
        const MonitorView::Position at = View()->PositionOfOffset(position);
        View()->Select(at, at);
    }

    QString text(int startOffset, int endOffset) const override {
        const int count = View()->CharacterCount();
        startOffset = std::clamp(startOffset, 0, count);
        // The end is held at or above the start, so a reversed range such as 8 to 3 becomes 8 to 8
        // and yields no text.
        endOffset = std::clamp(endOffset, startOffset, count);
        return View()->TextBetween(View()->PositionOfOffset(startOffset), View()->PositionOfOffset(endOffset));
    }
    int characterCount() const override { return View()->CharacterCount(); }

    // Finds the unit around offset and reports it as a range whose end is exclusive. An offset
    // outside the text gives an empty string and -1 for both ends; an offset equal to the
    // character count is still accepted, as the place after the last character.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        *startOffset = *endOffset = -1;
        const int count = View()->CharacterCount();
        // -2 is how a caller asks for the cursor's own place.
        if (offset == -2)
            offset = cursorPosition();
        if (offset < 0 || offset > count)
            return {};
        const MonitorView::Position at = View()->PositionOfOffset(offset);
        const int lineStart = View()->OffsetOf({at.line, 0});
        switch (boundaryType) {
        case QAccessible::NoBoundary:
            *startOffset = 0;
            *endOffset = count;
            break;
        case QAccessible::LineBoundary:
        // A line's range runs to the start of the next line and so takes in the break between
        // them; the last line ends with the text.
        case QAccessible::ParagraphBoundary:
            *startOffset = lineStart;
            *endOffset = at.line + 1 < View()->LineCount() ? View()->OffsetOf({at.line + 1, 0}) : count;
            break;
        case QAccessible::CharBoundary:
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary: {
            // Characters, words and sentences are sought within one line, so none of them reaches
            // across a line break.
            const QString line = View()->Line(at.line);
            const int column = offset - lineStart;
            // No character of the line stands at this column. The range is the line break alone,
            // or empty at the end of the text, where min holds the end at count.
            if (column >= line.size()) {
                // The line's end, or the end of the text.
                *startOffset = offset;
                *endOffset = std::min(offset + 1, count);
                break;
            }
            const auto finderType = boundaryType == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                                    : boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                                : QTextBoundaryFinder::Sentence;
            QTextBoundaryFinder finder(finderType, line);
            finder.setPosition(column);
            // On a boundary the unit starts at the column itself; going back from there would give
            // the unit before. For words in "ab cd", column 4 goes back to 3 and column 3 stays.
            const qsizetype from = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
            // The search backwards may have moved the finder, so it is put back on the column
            // before looking ahead.
            finder.setPosition(column);
            // For "ab cd" and column 4 this is 5, so on a line that starts at 100 the word is 103
            // to 105. A result of -1, no further boundary, is taken as the line's end below.
            const qsizetype to = finder.toNextBoundary();
            *startOffset = lineStart + static_cast<int>(std::max<qsizetype>(from, 0));
            *endOffset = lineStart + static_cast<int>(to < 0 ? line.size() : to);
            break;
        }
        }
        return text(*startOffset, *endOffset);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override {
        int from = 0, to = 0;
        textAtOffset(offset, boundaryType, &from, &to);
        // Covers both a failed lookup, which leaves -1, and a unit that starts the text with
        // nothing before it.
        if (from <= 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        // The character just before this unit belongs to the previous one. With words the gap
        // counts too: before "cd" in "ab cd" comes the space, not "ab".
        return textAtOffset(from - 1, boundaryType, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override {
        int from = 0, to = 0;
        textAtOffset(offset, boundaryType, &from, &to);
        // The end is exclusive, so it is also where the next unit starts; at the character count
        // there is none.
        if (to < 0 || to >= characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return textAtOffset(to, boundaryType, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override {
        const QRect r = View()->CharacterRect(View()->PositionOfOffset(offset));
        // Callers expect screen coordinates, while the view answers in those of its viewport. An
        // empty rectangle is returned as a null one, without a position that would mean nothing.
        return r.isEmpty() ? QRect() : QRect(View()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = View()->viewport()->mapFromGlobal(point);
        // A point on the frame or a scroll bar is not on the text and gives -1.
        if (!View()->viewport()->rect().contains(local))
            return -1;
        return View()->OffsetOf(View()->PositionAt(local));
    }

    void scrollToSubstring(int startIndex, int /*endIndex*/) override {
        // Brings the line of the start into view; the end of the range is not considered.
        View()->ScrollToLine(View()->PositionOfOffset(startIndex).line);
    }

    // The pane has one look throughout: each line is one run without attributes.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        // Called for the two offsets it sets; the text it returns is dropped.
        textAtOffset(offset, QAccessible::LineBoundary, startOffset, endOffset);
        return {};
    }

private:
    // The cast holds because the constructor accepts nothing but a MonitorView.
    MonitorView* View() const { return static_cast<MonitorView*>(widget()); }
};

}  // namespace

QAccessibleInterface* Factory(const QString& key, QObject* object) {
    // The key is the class name from Qt's meta-object, so renaming MonitorView or moving it into a
    // namespace means changing this string too. Null leaves the object to other factories.
    if (key != QLatin1String("MonitorView"))
        return nullptr;
    auto* view = qobject_cast<MonitorView*>(object);
    return view ? new MonitorAccessible(view) : nullptr;
}

}  // namespace monitoraccessible
