/*
 * Shows an append-only UTF-8 log as wrapped, selectable text and exposes it to screen readers.
 * Insert normalises new text and fills the open last line; a line is a span into a chunk with a
 * running total of wrapped rows, so the scroll bar's value is a row number and a binary search
 * finds its line. Positions are a line and a byte column, while the accessible interface counts
 * UTF-16 units and converts through OffsetOf and PositionOfOffset. Counting, painting and hit
 * testing share ForEachRow. Painting and hit testing call EnsureLayout first, because the scroll
 * range may lag behind the text.
 */
#include "app/monitorview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Lines are packed into chunks of this size, so the text never moves once
// written: a full chunk is left as it is and the next one started.
constexpr size_t kChunkBytes = 64 * 1024;
// Space between the frame and the text, as a text edit leaves it.
constexpr int kMargin = 4;
constexpr int kAutoScrollMs = 50;

// The character at i of valid UTF-8, and the length of its sequence.
char32_t DecodeAt(std::string_view s, size_t i, int* length) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        *length = 1;
        return lead;
    }
    // The lead byte gives the length, and the mask strips its length bits: 0x0F for three bytes,
    // 0x07 for four. E4 B8 AD starts as 4, becomes 0x138 and then 0x4E2D.
    const int n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t c = lead & (0x3F >> (n - 1));
    int k = 1;
    // A sequence cut off by the end of the view is not read past it; the length is still at least
    // 1, so loops stepping by it move on.
    for (; k < n && i + k < s.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    *length = k;
    return c;
}

// UTF-16 units of valid UTF-8: one per character, two for one beyond U+FFFF.
int Utf16Units(std::string_view s) {
    int units = 0;
    for (const char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        // Continuation bytes are skipped, so each character counts once, at its lead byte; a lead
        // of 0xF0 or more begins one that needs a surrogate pair.
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool IsLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// What assistive technology reads of the pane: a read-only, multi-line text
// whose characters, lines, words and selection it can ask for by offset, so
// that a screen reader never needs the whole log at once.
class MonitorAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MonitorAccessible(MonitorView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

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

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // There is at most one selection, index 0; another index, or no selection, reports the
        // empty range 0 to 0.
        if (selectionIndex != 0 || !View()->HasSelection())
            return;
        *startOffset = View()->OffsetOf(View()->SelectionStart());
        *endOffset = View()->OffsetOf(View()->SelectionEnd());
    }
    int selectionCount() const override { return View()->HasSelection() ? 1 : 0; }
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
    void setCursorPosition(int position) override {
        // The caret is the cursor end of the selection, so moving it selects an empty range there
        // and drops what was selected.
        const MonitorView::Position at = View()->PositionOfOffset(position);
        View()->Select(at, at);
    }

    QString text(int startOffset, int endOffset) const override {
        const int count = View()->CharacterCount();
        startOffset = std::clamp(startOffset, 0, count);
        endOffset = std::clamp(endOffset, startOffset, count);
        return View()->TextBetween(View()->PositionOfOffset(startOffset), View()->PositionOfOffset(endOffset));
    }
    int characterCount() const override { return View()->CharacterCount(); }

    // Finds the unit of text around an offset and returns it with its bounds, which stay -1 when
    // the offset lies outside the text. An offset of -2 stands for the cursor, and one equal to
    // the character count is accepted as the end.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        *startOffset = *endOffset = -1;
        const int count = View()->CharacterCount();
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
        // The range takes in the line break: with lines ab and cd, offset 1 gives 0 to 3. The last
        // line has no break and ends at the count.
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary:
            *startOffset = lineStart;
            *endOffset = at.line + 1 < View()->LineCount() ? View()->OffsetOf({at.line + 1, 0}) : count;
            break;
        case QAccessible::CharBoundary:
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary: {
            const QString line = View()->Line(at.line);
            const int column = offset - lineStart;
            if (column >= line.size()) {
                // The line's end, or the end of the text.
                *startOffset = offset;
                *endOffset = std::min(offset + 1, count);
                break;
            }
            const auto finderType = boundaryType == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                                    : boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                                : QTextBoundaryFinder::Sentence;
            // The finder sees a single line, so no word or sentence spans a line break, and its
            // results are columns that need lineStart added.
            QTextBoundaryFinder finder(finderType, line);
            finder.setPosition(column);
            const qsizetype from = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
            finder.setPosition(column);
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
        // A unit that starts at 0 has nothing before it, and -1 means a bad offset. Otherwise from
        // - 1 is the last character of the preceding unit.
        if (from <= 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return textAtOffset(from - 1, boundaryType, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override {
        int from = 0, to = 0;
        textAtOffset(offset, boundaryType, &from, &to);
        if (to < 0 || to >= characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return textAtOffset(to, boundaryType, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override {
        const QRect r = View()->CharacterRect(View()->PositionOfOffset(offset));
        return r.isEmpty() ? QRect() : QRect(View()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = View()->viewport()->mapFromGlobal(point);
        // PositionAt snaps an outside point to nearby text, so points off the viewport must be
        // turned away first.
        if (!View()->viewport()->rect().contains(local))
            return -1;
        return View()->OffsetOf(View()->PositionAt(local));
    }

    void scrollToSubstring(int startIndex, int /*endIndex*/) override {
        View()->ScrollToLine(View()->PositionOfOffset(startIndex).line);
    }

    // The pane has one look throughout: each line is one run without attributes.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        textAtOffset(offset, QAccessible::LineBoundary, startOffset, endOffset);
        return {};
    }

private:
    MonitorView* View() const { return static_cast<MonitorView*>(widget()); }
};

QAccessibleInterface* MonitorFactory(const QString& key, QObject* object) {
    if (key != QLatin1String("MonitorView"))
        return nullptr;
    auto* view = qobject_cast<MonitorView*>(object);
    return view ? new MonitorAccessible(view) : nullptr;
}

}  // namespace

MonitorView::MonitorView(QWidget* parent) : QAbstractScrollArea(parent) {
    // The factory list ignores a factory it already holds.
    QAccessible::installFactory(MonitorFactory);
    setFocusPolicy(Qt::StrongFocus);
    // Rows are counted at one width: a scroll bar that came and went would
    // change it under them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Changes made by ScrollRange and Rewrap also move the value; adjusting_ keeps them from
        // being taken for the reader leaving or reaching the bottom.
        if (!adjusting_)
            followEnd_ = value >= verticalScrollBar()->maximum();
    });
    // The order matters: RowsInView divides by the row height MeasureFont sets, and ScrollRange
    // needs the first line that Clear creates.
    MeasureFont();
    wrapWidth_ = WrapWidth();
    rowsInView_ = RowsInView();
    Clear();
    ScrollRange();
}

MonitorView::~MonitorView() = default;

// ---- the text ----

void MonitorView::Clear() {
    std::vector<std::string>().swap(chunks_);
    std::deque<Span>().swap(lines_);
    std::vector<int>().swap(charStarts_);
    chunks_.emplace_back();
    chunks_.back().reserve(kChunkBytes);
    // The text has one open line even when empty, and its row total starts at 1 because an empty
    // line still fills a row.
    lines_.push_back({0, 0, 0, 1});
    textBytes_ = 0;
    anchor_ = cursor_ = {};
    followEnd_ = true;
}

void MonitorView::SetText(const QString& text) {
    const bool tell = QAccessible::isActive();
    // The event needs the old text too, so it is read before Clear drops it; with no assistive
    // technology active the copy is spared.
    const QString before = tell ? QString::fromStdString(Text("\n")) : QString();
    Clear();
    const QString after = Insert(text);
    ScrollRange();
    if (tell) {
        QAccessibleTextUpdateEvent event(this, 0, before, after);
        QAccessible::updateAccessibility(&event);
    }
}

void MonitorView::AppendText(const QString& text) {
    const bool tell = QAccessible::isActive();
    // The insertion begins where the text ended, so the count is taken before Insert.
    const int offset = tell ? CharacterCount() : 0;
    const QString inserted = Insert(text);
    if (tell) {
        QAccessibleTextInsertEvent event(this, offset, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

// Appends text and returns it in the normalised form it is stored in, which is what the accessible
// events must report. Without a line end the last line stays open: ab and then c make one line
// abc.
QString MonitorView::Insert(const QString& text) {
    if (WrapWidth() != wrapWidth_)
        Rewrap();  // new rows are counted at the width they will be drawn at
    QString normal = text;
    // This has to come before the loop, which would turn the pair into two line breaks.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : normal) {
        if (IsLineBreak(c.unicode()))
            c = u'\n';
        else if (c == QChar::Nbsp)
            c = u' ';
    }
    const QByteArray utf8 = normal.toUtf8();
    std::string_view rest(utf8.constData(), static_cast<size_t>(utf8.size()));
    // n newlines give n + 1 pieces; the last, perhaps empty, stays as the open line.
    for (;;) {
        const size_t end = rest.find('\n');
        ExtendOpenLine(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        BreakLine();
        rest.remove_prefix(end + 1);
    }
    // BreakLine counts the lines it closes, so only the open line's total is still out of date.
    CountRows(LineCount() - 1);
    // The scroll range follows once the burst of lines is over: the scroll
    // area answers every change of range with a queued event, and a burst may
    // come without the event loop running in between.
    if (!rangePending_) {
        rangePending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { EnsureLayout(); }, Qt::QueuedConnection);
    }
    viewport()->update();
    return normal;
}

void MonitorView::ExtendOpenLine(std::string_view bytes) {
    if (bytes.empty())
        return;
    Span& open = lines_.back();
    std::string* chunk = &chunks_[open.chunk];
    // Only room already reserved is used, since growing the string would move the lines in it.
    if (chunk->capacity() - chunk->size() < bytes.size()) {
        // The open line is always the tail of the last chunk: it moves to a
        // fresh chunk whole, so that every line stays in one piece.
        std::string fresh;
        fresh.reserve(std::max(kChunkBytes, open.bytes + bytes.size()));
        fresh.append(*chunk, open.offset, open.bytes);
        chunk->resize(open.offset);
        chunks_.push_back(std::move(fresh));
        open.chunk = static_cast<uint32_t>(chunks_.size() - 1);
        open.offset = 0;
        chunk = &chunks_.back();
    }
    chunk->append(bytes);
    open.bytes += static_cast<uint32_t>(bytes.size());
    textBytes_ += bytes.size();
}

void MonitorView::BreakLine() {
    // The closing line is counted first because the new total builds on it: after a total of 7 the
    // new, empty line gets 8.
    CountRows(LineCount() - 1);
    const uint32_t chunk = static_cast<uint32_t>(chunks_.size() - 1);
    lines_.push_back({chunk, static_cast<uint32_t>(chunks_.back().size()), 0, lines_.back().rowEnd + 1});
}

// A view into the chunk, not a copy: it holds until Clear, and for the open line only until the
// next insertion, which may move that line.
std::string_view MonitorView::LineUtf8(int line) const {
    const Span& s = lines_[static_cast<size_t>(line)];
    return std::string_view(chunks_[s.chunk]).substr(s.offset, s.bytes);
}

QString MonitorView::Line(int line) const {
    const std::string_view text = LineUtf8(line);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string MonitorView::Text(std::string_view lineEnd) const {
    std::string text;
    text.reserve(textBytes_ + (lines_.size() - 1) * lineEnd.size());
    for (int line = 0; line < LineCount(); ++line) {
        if (line > 0)
            text.append(lineEnd);
        text.append(LineUtf8(line));
    }
    return text;
}

QString MonitorView::TextBetween(Position from, Position to) const {
    from = Clamped(from);
    to = Clamped(to);
    if (to < from)
        std::swap(from, to);
    std::string text;
    for (int line = from.line; line <= to.line; ++line) {
        const std::string_view whole = LineUtf8(line);
        const size_t begin = line == from.line ? static_cast<size_t>(from.column) : 0;
        const size_t end = line == to.line ? static_cast<size_t>(to.column) : whole.size();
        text.append(whole.substr(begin, end - begin));
        if (line != to.line)
            text.push_back('\n');
    }
    return QString::fromStdString(text);
}

MonitorView::Position MonitorView::Clamped(Position at) const {
    at.line = std::clamp(at.line, 0, LineCount() - 1);
    const std::string_view text = LineUtf8(at.line);
    at.column = std::clamp(at.column, 0, static_cast<int>(text.size()));
    // Steps back out of a multi-byte character: in a line holding one three-byte character,
    // columns 1 and 2 become 0, while 3, the end, stays.
    while (at.column > 0 && at.column < static_cast<int>(text.size()) &&
           (static_cast<unsigned char>(text[static_cast<size_t>(at.column)]) & 0xC0) == 0x80)
        --at.column;
    return at;
}

// ---- selection ----

void MonitorView::Select(Position anchor, Position cursor) {
    anchor_ = Clamped(anchor);
    cursor_ = Clamped(cursor);
    SelectionChanged();
}

void MonitorView::SelectAll() {
    const int last = LineCount() - 1;
    Select({0, 0}, {last, static_cast<int>(LineUtf8(last).size())});
}

void MonitorView::ClearSelection() { Select(cursor_, cursor_); }

void MonitorView::Copy() const {
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

void MonitorView::SelectionChanged() {
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, OffsetOf(SelectionStart()), OffsetOf(SelectionEnd()));
        event.setCursorPosition(OffsetOf(cursor_));
        QAccessible::updateAccessibility(&event);
    }
}

// Where the system has a selection clipboard, what the mouse selected can be
// pasted with the middle button.
void MonitorView::OfferSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

// ---- rows and scrolling ----

void MonitorView::MeasureFont() {
    textFont_ = font();
    // Without kerning a row is as wide as the sum of its characters'
    // advances, which is how rows are broken and places found.
    textFont_.setKerning(false);
    // Taken after kerning is switched off, so the widths match what textFont_ draws.
    metrics_ = QFontMetricsF(textFont_);
    for (char16_t c = 0; c < asciiAdvance_.size(); ++c)
        asciiAdvance_[c] = metrics_.horizontalAdvance(QChar(c));
    otherAdvance_.clear();
    const QFontMetrics whole(textFont_);
    // At least 1, because RowsInView and PositionAt divide by it.
    rowHeight_ = std::max(1, whole.lineSpacing());
    ascent_ = whole.ascent();
}

qreal MonitorView::Advance(char32_t c) const {
    if (c < asciiAdvance_.size())
        return asciiAdvance_[c];
    const auto known = otherAdvance_.constFind(c);
    if (known != otherAdvance_.cend())
        return *known;
    const qreal advance = metrics_.horizontalAdvance(QString::fromUcs4(&c, 1));
    otherAdvance_.insert(c, advance);
    return advance;
}

qreal MonitorView::Advance(std::string_view bytes) const {
    qreal width = 0;
    int length = 0;
    for (size_t i = 0; i < bytes.size(); i += static_cast<size_t>(length))
        width += Advance(DecodeAt(bytes, i, &length));
    return width;
}

// Breaks after the last space that fits, or else after the last character
// that fits; spaces may hang past the edge, as in a text edit.
template <typename Fn>
void MonitorView::ForEachRow(std::string_view line, Fn&& fn) const {
    const int n = static_cast<int>(line.size());
    int start = 0;
    // The byte after the latest space in the row; not above start when there is none to break at.
    int afterSpace = -1;
    qreal x = 0;  // the advance of [start, i)
    int length = 0;
    for (int i = 0; i < n; i += length) {
        const char32_t c = DecodeAt(line, static_cast<size_t>(i), &length);
        const qreal advance = Advance(c);
        // With room for five equal characters, "ab cdef" overflows at e: the cut goes after the
        // space, at 3, x restarts as the width of cd, and the rows are 0 to 3 and 3 to 7. The test
        // repeats because the carried part may still be too wide with c added. Requiring i > start
        // gives a row at least one character, however narrow the pane, and so keeps the loop from
        // standing still.
        while (c != U' ' && x + advance > wrapWidth_ && i > start) {
            const int cut = afterSpace > start ? afterSpace : i;
            if (!fn(start, cut))
                return;
            start = cut;
            afterSpace = -1;
            x = Advance(line.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
        }
        x += advance;
        if (c == U' ')
            afterSpace = i + length;
    }
    // The remaining bytes form the last row; an empty line comes straight here and makes one empty
    // row.
    fn(start, n);
}

void MonitorView::CountRows(int line) {
    int rows = 0;
    ForEachRow(LineUtf8(line), [&rows](int, int) { return ++rows, true; });
    // rowEnd is a running total, so the line before must be counted already, and lines after this
    // one are not corrected here.
    lines_[static_cast<size_t>(line)].rowEnd = static_cast<uint32_t>(RowStart(line) + rows);
}

// Until its first resize event the viewport has not been laid out (a pane
// that was never shown); the pane's own size tells what it will be.
int MonitorView::AreaWidth() const {
    if (!testAttribute(Qt::WA_PendingResizeEvent))
        return viewport()->width();
    const bool bar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    return width() - 2 * frameWidth() - (bar ? verticalScrollBar()->sizeHint().width() : 0);
}

int MonitorView::AreaHeight() const {
    if (!testAttribute(Qt::WA_PendingResizeEvent))
        return viewport()->height();
    return height() - 2 * frameWidth();
}

int MonitorView::WrapWidth() const { return std::max(1, AreaWidth() - 2 * kMargin); }

int MonitorView::RowsInView() const { return std::max(1, (AreaHeight() - 2 * kMargin) / rowHeight_); }

int MonitorView::LineOfRow(int row) const {
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), static_cast<uint32_t>(std::max(row, 0)),
                                        [](uint32_t r, const Span& s) { return r < s.rowEnd; });
    return after == lines_.end() ? LineCount() - 1 : static_cast<int>(after - lines_.begin());
}

void MonitorView::ScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    rowsInView_ = RowsInView();
    rangePending_ = false;
    adjusting_ = true;
    bar->setPageStep(rowsInView_);
    // The value is the top row, so it stops one page before the end: 100 rows with 30 in view give
    // 0 to 70.
    bar->setRange(0, std::max(0, TotalRows() - rowsInView_));
    // Only a pane that stood at the bottom moves along with new text; a reader who scrolled up
    // stays there.
    if (followEnd_)
        bar->setValue(bar->maximum());
    adjusting_ = false;
}

void MonitorView::Rewrap() {
    // The top line is looked up before the recount, while the scroll value and the totals still
    // belong to the old width.
    const int top = LineOfRow(verticalScrollBar()->value());
    wrapWidth_ = WrapWidth();
    for (int line = 0; line < LineCount(); ++line)
        CountRows(line);
    ScrollRange();
    // In the follow case ScrollRange has already gone to the end. Otherwise the former top line is
    // put back on top, as its row number may have changed.
    if (!followEnd_) {
        adjusting_ = true;
        verticalScrollBar()->setValue(RowStart(top));
        adjusting_ = false;
    }
    viewport()->update();
}

void MonitorView::EnsureLayout() {
    // Rewrap sets the scroll range as well, so ScrollRange alone is enough only when the width is
    // unchanged.
    if (WrapWidth() != wrapWidth_)
        Rewrap();
    else if (rangePending_ || RowsInView() != rowsInView_)
        ScrollRange();
}

int MonitorView::FirstVisibleLine() {
    EnsureLayout();
    return LineOfRow(verticalScrollBar()->value());
}

void MonitorView::ScrollToLine(int line) {
    EnsureLayout();
    verticalScrollBar()->setValue(RowStart(std::clamp(line, 0, LineCount() - 1)));
}

QRect MonitorView::LineRect(int line) {
    EnsureLayout();
    if (line < 0 || line >= LineCount())
        return {};
    // Only the line's first row is measured: a line that starts above the pane has no rectangle,
    // even if later rows of it show. With rows 16 high, the third visible row begins at 4 + 2 * 16
    // = 36.
    const int row = RowStart(line) - verticalScrollBar()->value();
    if (row < 0 || row >= rowsInView_)
        return {};
    return {kMargin, kMargin + row * rowHeight_, wrapWidth_, rowHeight_};
}

MonitorView::Position MonitorView::PositionAt(QPoint point) {
    EnsureLayout();
    // Rounding down, not towards zero, puts a point above the margin in the row before the top
    // one, so a drag out of the top selects upwards.
    const int row =
        verticalScrollBar()->value() + static_cast<int>(std::floor((point.y() - kMargin) / double(rowHeight_)));
    if (row < 0)
        return {0, 0};
    if (row >= TotalRows())
        return Clamped({LineCount() - 1, INT_MAX});
    const int line = LineOfRow(row);
    const std::string_view text = LineUtf8(line);
    int skip = row - RowStart(line);
    Position at{line, 0};
    ForEachRow(text, [&](int from, int to) {
        if (skip-- > 0)
            return true;
        qreal x = kMargin;
        int length = 0;
        for (int i = from; i < to; i += length) {
            const qreal advance = Advance(DecodeAt(text, static_cast<size_t>(i), &length));
            // The nearer edge wins: for a character 8 wide that begins at 4, x up to 7 gives the
            // place before it and x from 8 on the place after it.
            if (point.x() < x + advance / 2) {
                at.column = i;
                return false;
            }
            x += advance;
        }
        at.column = to;
        return false;
    });
    return at;
}

QRect MonitorView::CharacterRect(Position at) {
    EnsureLayout();
    at = Clamped(at);
    const std::string_view text = LineUtf8(at.line);
    const int end = static_cast<int>(text.size());
    int row = RowStart(at.line) - verticalScrollBar()->value();
    QRect box;
    ForEachRow(text, [&](int from, int to) {
        // A column at the edge between two rows belongs to the lower one, where its character is
        // drawn; only the line's end stays on the last row.
        if (at.column >= to && to != end) {
            ++row;
            return true;
        }
        if (row < 0 || row >= rowsInView_)
            return false;
        const qreal x =
            kMargin + Advance(text.substr(static_cast<size_t>(from), static_cast<size_t>(at.column - from)));
        int length = 0;
        const qreal width =
            at.column < end ? Advance(DecodeAt(text, static_cast<size_t>(at.column), &length)) : Advance(U' ');
        box = QRect(static_cast<int>(std::floor(x)), kMargin + row * rowHeight_,
                    std::max(1, static_cast<int>(std::ceil(width))), rowHeight_);
        return false;
    });
    return box;
}

// ---- offsets for assistive technology ----

int MonitorView::Utf16Length(int line) const { return Utf16Units(LineUtf8(line)); }

// Starts are worked out on demand and kept: text is appended only to the last line, so a known
// start stays right until Clear empties the list. The 1 added is the line break, so lines ab and c
// start at 0 and 3.
int MonitorView::CharStart(int line) const {
    while (static_cast<int>(charStarts_.size()) <= line) {
        const int next = static_cast<int>(charStarts_.size());
        charStarts_.push_back(next == 0 ? 0 : charStarts_.back() + Utf16Length(next - 1) + 1);
    }
    return charStarts_[static_cast<size_t>(line)];
}

int MonitorView::CharacterCount() const {
    const int last = LineCount() - 1;
    return CharStart(last) + Utf16Length(last);
}

int MonitorView::OffsetOf(Position at) const {
    at = Clamped(at);
    return CharStart(at.line) + Utf16Units(LineUtf8(at.line).substr(0, static_cast<size_t>(at.column)));
}

MonitorView::Position MonitorView::PositionOfOffset(int offset) const {
    offset = std::clamp(offset, 0, CharacterCount());  // builds every line's start
    const auto after = std::upper_bound(charStarts_.begin(), charStarts_.end(), offset);
    const int line = static_cast<int>(after - charStarts_.begin()) - 1;
    const std::string_view text = LineUtf8(line);
    int units = offset - charStarts_[static_cast<size_t>(line)];
    int column = 0;
    int length = 0;
    while (column < static_cast<int>(text.size()) && units > 0) {
        // An offset between the two units of a surrogate pair comes out after the character, as
        // units then drops below zero.
        units -= DecodeAt(text, static_cast<size_t>(column), &length) > 0xFFFF ? 2 : 1;
        column += length;
    }
    return {line, column};
}

// ---- painting ----

void MonitorView::paintEvent(QPaintEvent* e) {
    EnsureLayout();
    QPainter p(viewport());
    p.setFont(textFont_);
    const int bottom = std::min(e->rect().bottom() + 1, AreaHeight());
    int line = LineOfRow(verticalScrollBar()->value());
    // The pane may begin inside a wrapped line: with the scroll value at 12 and the line starting
    // at row 10, its first two rows are left out.
    int skip = verticalScrollBar()->value() - RowStart(line);
    int y = kMargin;
    for (; line < LineCount() && y < bottom; ++line) {
        const std::string_view text = LineUtf8(line);
        const int end = static_cast<int>(text.size());
        ForEachRow(text, [&](int from, int to) {
            if (skip > 0) {
                --skip;
                return true;
            }
            // Rows above the strip to be repainted are not drawn but still counted, so that y
            // stays right for those below.
            if (y + rowHeight_ > e->rect().top())
                DrawRow(p, line, text, from, to, y, to == end);
            y += rowHeight_;
            return y < bottom;
        });
    }
}

void MonitorView::DrawRow(QPainter& p, int line, std::string_view text, int from, int to, int y, bool lastRow) const {
    // With nothing selected on this row both bounds equal its end, so the first draw call covers
    // it and the other two do nothing.
    int selFrom = to, selTo = to;
    bool breakSelected = false;
    const Position a = SelectionStart(), b = SelectionEnd();
    if (HasSelection() && a.line <= line && line <= b.line) {
        // The selection is cut down to this row's bytes: bytes 5 to 14 selected in a row of 10 to
        // 20 highlight 10 to 14.
        selFrom = std::clamp(line == a.line ? a.column : 0, from, to);
        selTo = std::clamp(line == b.line ? b.column : static_cast<int>(text.size()), selFrom, to);
        breakSelected = lastRow && line < b.line;
    }
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QBrush highlight = palette().brush(group, QPalette::Highlight);
    qreal x = kMargin;
    // Each run moves x on by its width, so the three calls below must go from left to right.
    auto draw = [&](int begin, int end, bool selected) {
        if (end <= begin)
            return;
        const std::string_view part = text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
        const qreal width = Advance(part);
        if (selected)
            p.fillRect(QRectF(x, y, width, rowHeight_), highlight);
        p.setPen(palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        p.drawText(QPointF(x, y + ascent_), QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size())));
        x += width;
    };
    draw(from, selFrom, false);
    draw(selFrom, selTo, true);
    draw(selTo, to, false);
    // A selected line end shows as a space's width of highlight.
    if (breakSelected)
        p.fillRect(QRectF(x, y, Advance(U' '), rowHeight_), highlight);
}

// ---- events ----

bool MonitorView::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // The pane's own keys win over shortcuts of the window.
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll) ||
            key->matches(QKeySequence::MoveToStartOfDocument) || key->matches(QKeySequence::MoveToEndOfDocument)) {
            // An accepted override makes Qt deliver the combination as an ordinary key press,
            // which keyPressEvent then handles.
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void MonitorView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    EnsureLayout();
}

void MonitorView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) {
        MeasureFont();
        // Called outright: the wrap width may be the same as before, and EnsureLayout would then
        // see no reason to count the rows again.
        Rewrap();
    }
    QAbstractScrollArea::changeEvent(e);
}

void MonitorView::focusInEvent(QFocusEvent* e) {
    viewport()->update();  // the selection shows in the active colours
    QAbstractScrollArea::focusInEvent(e);
}

void MonitorView::focusOutEvent(QFocusEvent* e) {
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(e);
}

void MonitorView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    dragPoint_ = e->position().toPoint();
    const Position at = PositionAt(dragPoint_);
    dragging_ = true;
    // Shift keeps the old anchor and so extends the selection; a plain click puts both ends at the
    // point, which leaves it empty.
    Select(e->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
}

void MonitorView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_ || !(e->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(e);
        return;
    }
    dragPoint_ = e->position().toPoint();
    Select(anchor_, PositionAt(dragPoint_));
    // Dragging past the top or bottom edge keeps scrolling that way.
    const bool outside = dragPoint_.y() < 0 || dragPoint_.y() >= AreaHeight();
    // Starting a running timer again would restart its interval, and steady mouse movement could
    // then hold the scrolling back.
    if (outside && !autoScroll_.isActive())
        autoScroll_.start(kAutoScrollMs, this);
    else if (!outside)
        autoScroll_.stop();
}

void MonitorView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !dragging_) {
        QAbstractScrollArea::mouseReleaseEvent(e);
        return;
    }
    dragging_ = false;
    autoScroll_.stop();
    OfferSelection();
}

void MonitorView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(e);
        return;
    }
    // A whole line, as a frame is copied: without its line end.
    const int line = PositionAt(e->position().toPoint()).line;
    Select({line, 0}, {line, static_cast<int>(LineUtf8(line).size())});
    // The release that follows a double click finds dragging_ false and returns early, so the
    // selection is offered here.
    OfferSelection();
}

void MonitorView::timerEvent(QTimerEvent* e) {
    if (e->timerId() != autoScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    verticalScrollBar()->triggerAction(dragPoint_.y() < 0 ? QAbstractSlider::SliderSingleStepSub
                                                          : QAbstractSlider::SliderSingleStepAdd);
    // The text has moved under a resting pointer, so the same point is looked up again and the
    // selection grows by what came into view.
    Select(anchor_, PositionAt(dragPoint_));
}

void MonitorView::keyPressEvent(QKeyEvent* e) {
    EnsureLayout();  // the keys scroll within the whole text
    if (e->matches(QKeySequence::Copy))
        Copy();
    else if (e->matches(QKeySequence::SelectAll))
        SelectAll();
    else if (e->matches(QKeySequence::MoveToStartOfDocument))
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (e->matches(QKeySequence::MoveToEndOfDocument))
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    else
        QAbstractScrollArea::keyPressEvent(e);
}

void MonitorView::wheelEvent(QWheelEvent* e) {
    // Rows just appended may not be in the scroll range yet; this lets the wheel reach them.
    EnsureLayout();
    QAbstractScrollArea::wheelEvent(e);
}

void MonitorView::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QString::fromUtf8("复制(&C)"), this, [this] { Copy(); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    QAction* all = menu.addAction(QString::fromUtf8("全选(&A)"), this, [this] { SelectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(e->globalPos());
}
