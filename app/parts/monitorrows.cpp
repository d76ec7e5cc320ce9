// The monitor pane's rows: wrapping lines at the pane's width, scrolling,
// places in the viewport, and painting the rows in view.
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/parts/colours.h"
#include "app/parts/monitortext.h"
#include "app/parts/monitorview.h"

using namespace monitortext;

// ---- rows and scrolling ----

void MonitorView::MeasureFont() {
    // Fills the caches that wrapping, hit testing and painting share. It does not recount rows, so
    // a caller that already holds lines must call Rewrap afterwards.
    textFont_ = font();
    // Without kerning a row is as wide as the sum of its characters'
    // advances, which is how rows are broken and places found.
    textFont_.setKerning(false);
    metrics_ = QFontMetricsF(textFont_);
    for (char16_t c = 0; c < asciiAdvance_.size(); ++c)
        asciiAdvance_[c] = metrics_.horizontalAdvance(QChar(c));
    // These advances belong to the previous font and would otherwise be found again by Advance.
    otherAdvance_.clear();
    const QFontMetrics whole(textFont_);
    // Whole-pixel heights keep rows on whole pixels, and the minimum of 1 matters because
    // RowsInView and PositionAt divide by it.
    rowHeight_ = std::max(1, whole.lineSpacing());
    ascent_ = whole.ascent();
}

qreal MonitorView::Advance(char32_t c) const {
    if (c < asciiAdvance_.size())
        return asciiAdvance_[c];
    const auto known = otherAdvance_.constFind(c);
    if (known != otherAdvance_.cend())
        return *known;
    // Characters beyond ASCII are measured on first use and then remembered, which is why the hash
    // is mutable.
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
    // With characters 10 wide and a wrap width of 50, "ab cdef" overflows at "e" (i = 5). The last
    // space ended at 3, so the row [0, 3) is reported, "cd" is carried over with x = 20, and the
    // loop ends with [3, 7).
    const int n = static_cast<int>(line.size());
    int start = 0;
    int afterSpace = -1;
    qreal x = 0;  // the advance of [start, i)
    int length = 0;
    for (int i = 0; i < n; i += length) {
        const char32_t c = DecodeAt(line, static_cast<size_t>(i), &length);
        const qreal advance = Advance(c);
        // The test i > start gives each row at least one character, even one wider than the pane,
        // so the loop cannot stall. It repeats because a carried-over word together with a wide c
        // may still not fit; afterSpace is then unset and the cut falls at i.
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
    // An empty line reports (0, 0) here, so a line takes at least one row.
    fn(start, n);
}

void MonitorView::CountRows(int line) {
    int rows = 0;
    ForEachRow(LineUtf8(line), [&rows](int, int) { return ++rows, true; });
    // rowEnd is a running total: lines of 1, 3 and 2 rows hold 1, 4 and 6. The line before must
    // already be counted, and later lines are not adjusted, so recounting goes from first to last.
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

// Only whole rows count: a height of 200 less both margins is 192, which holds 12 rows of 16.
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
    // Setting the range can move the value and fire valueChanged, whose handler would then take
    // the move for a reader's scrolling and change followEnd_.
    adjusting_ = true;
    bar->setPageStep(rowsInView_);
    bar->setRange(0, std::max(0, TotalRows() - rowsInView_));
    if (followEnd_)
        bar->setValue(bar->maximum());
    adjusting_ = false;
}

void MonitorView::Rewrap() {
    // The bar's value counts rows of the old wrapping, so the top line must be found before any
    // line is recounted. Lines keep their numbers while rows do not.
    const int top = LineOfRow(verticalScrollBar()->value());
    wrapWidth_ = WrapWidth();
    for (int line = 0; line < LineCount(); ++line)
        CountRows(line);
    ScrollRange();
    if (!followEnd_) {
        adjusting_ = true;
        verticalScrollBar()->setValue(RowStart(top));
        adjusting_ = false;
    }
    viewport()->update();
}

// Cheap when nothing changed, so methods that turn rows into places call it first. Rewrap sets the
// scroll range itself, hence the else.
void MonitorView::EnsureLayout() {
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
    // The bar caps the value at its maximum. adjusting_ is not set, so a move that reaches the end
    // turns following on, and one that stops short turns it off.
    verticalScrollBar()->setValue(RowStart(std::clamp(line, 0, LineCount() - 1)));
}

QRect MonitorView::LineRect(int line) {
    EnsureLayout();
    if (line < 0 || line >= LineCount())
        return {};
    const int row = RowStart(line) - verticalScrollBar()->value();
    if (row < 0 || row >= rowsInView_)
        return {};
    return {kMargin, kMargin + row * rowHeight_, wrapWidth_, rowHeight_};
}

MonitorView::Position MonitorView::PositionAt(QPoint point) {
    EnsureLayout();
    // Rounding down matters above the text: with rows of 16, y = 0 gives -0.25 and so the row
    // before the top one, where a plain cast would give 0. Dragging upwards relies on this.
    const int row =
        verticalScrollBar()->value() + static_cast<int>(std::floor((point.y() - kMargin) / double(rowHeight_)));
    if (row < 0)
        return {0, 0};
    // The oversized column is cut back by Clamped to the end of the last line.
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
            // The nearer edge wins: for a character 10 wide starting at x = 4, a point at 8 falls
            // before it and one at 9 after it.
            if (point.x() < x + advance / 2) {
                at.column = i;
                return false;
            }
            x += advance;
        }
        // Right of a wrapped row this is also the first byte of the next row, and CharacterRect
        // shows it there.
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
        // A place on a wrap belongs to the row that starts there; only the end of the line stays
        // on the row it closes.
        if (at.column >= to && to != end) {
            ++row;
            return true;
        }
        if (row < 0 || row >= rowsInView_)
            return false;
        const qreal x =
            kMargin + Advance(text.substr(static_cast<size_t>(from), static_cast<size_t>(at.column - from)));
        int length = 0;
        // No character stands at the line's end, so the box takes a space's width.
        const qreal width =
            at.column < end ? Advance(DecodeAt(text, static_cast<size_t>(at.column), &length)) : Advance(U' ');
        // Rounding x down and the width up gives whole pixels, and a character without an advance
        // still gets a box one pixel wide.
        box = QRect(static_cast<int>(std::floor(x)), kMargin + row * rowHeight_,
                    std::max(1, static_cast<int>(std::ceil(width))), rowHeight_);
        return false;
    });
    return box;
}

// ---- painting ----

void MonitorView::paintEvent(QPaintEvent* e) {
    EnsureLayout();
    QPainter p(viewport());
    p.setFont(textFont_);
    // QRect::bottom() is the last row of pixels inside the rectangle, so one is added to get an
    // exclusive limit.
    const int bottom = std::min(e->rect().bottom() + 1, AreaHeight());
    int line = LineOfRow(verticalScrollBar()->value());
    // The top line may begin above the view; this many of its rows are passed over without moving
    // y.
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
            // Rows above the area to repaint still advance y but are not drawn.
            if (y + rowHeight_ > e->rect().top())
                DrawRow(p, line, text, from, to, y, to == end);
            y += rowHeight_;
            return y < bottom;
        });
    }
}

void MonitorView::DrawRow(QPainter& p, int line, std::string_view text, int from, int to, int y, bool lastRow) const {
    // Starting with an empty selection at the row's end lets the first draw call below cover an
    // unselected row whole.
    int selFrom = to, selTo = to;
    bool breakSelected = false;
    const Position a = SelectionStart(), b = SelectionEnd();
    if (HasSelection() && a.line <= line && line <= b.line) {
        // Both ends are cut to this row. For the row [10, 20) and a selection from 5 to 15, the
        // highlight covers 10 to 15; a selection from 25 to 30 gives 20 to 20, nothing.
        selFrom = std::clamp(line == a.line ? a.column : 0, from, to);
        selTo = std::clamp(line == b.line ? b.column : static_cast<int>(text.size()), selFrom, to);
        breakSelected = lastRow && line < b.line;
    }
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = colours::Selection(palette(), group);
    qreal x = kMargin;
    // Each piece moves x on by its summed advances, so the three pieces join where PositionAt and
    // CharacterRect expect them.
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
