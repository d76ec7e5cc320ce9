// The monitor pane: a read-only log that holds hundreds of thousands of lines
// in little memory. The text lives as UTF-8 in large chunks, each line a span
// of one chunk; only the rows in view are ever drawn, so neither appending
// nor painting grows with the number of lines held. Long lines wrap at the
// pane's width.
//
// New lines bring the view to the end only while it is at the end: a reader
// who scrolled up keeps the lines in front of them, and scrolling back to the
// bottom follows the log again. Text is selected with the mouse (a double
// click takes one whole line) and copied with Ctrl+C or the context menu;
// Ctrl+A selects everything.
//
// Given a clock and the settings store, the context menu offers "显示时间":
// while it is on, each text appended begins with the wall-clock time it came
// at, to the millisecond ("12:34:56.789 "). The choice is kept in the store.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Clock;
class QMenu;
class SettingsStore;

class MonitorView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A place in the text: a line, and a byte offset into that line's UTF-8
    // on the first byte of a character (the line's length is its end).
    struct Position {
        int line = 0;
        int column = 0;
        friend bool operator==(const Position& a, const Position& b) {
            return a.line == b.line && a.column == b.column;
        }
        friend bool operator!=(const Position& a, const Position& b) { return !(a == b); }
        friend bool operator<(const Position& a, const Position& b) {
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        }
    };

    explicit MonitorView(QWidget* parent = nullptr);
    ~MonitorView() override;

    // Text goes in as a text edit takes it at its end: "\n", "\r", "\r\n",
    // U+2028 and U+2029 end a line, and a no-break space reads as a space.
    // The last line stays open: the next text continues it.
    void AppendText(const QString& text);
    // Replaces everything, and follows the end again.
    void SetText(const QString& text);

    // Offers the time on each appended text, read from clock, and keeps the
    // choice in settings (section "Config", key "MonitorTime": "1" on,
    // anything else off). Both must outlive the pane.
    void OfferTimes(Clock& clock, SettingsStore& settings);
    bool ShowsTimes() const { return showTimes_; }
    void SetShowsTimes(bool on);
    // The time as a line begins with it: local time, "12:34:56.789 ".
    static QString TimeStamp(int64_t wallClockMs);
    // What a right click opens: copy, select all and, when offered, the times.
    std::unique_ptr<QMenu> ContextMenu();

    int LineCount() const { return static_cast<int>(lines_.size()); }
    std::string_view LineUtf8(int line) const;
    QString Line(int line) const;
    // Every line, joined with lineEnd.
    std::string Text(std::string_view lineEnd) const;

    bool HasSelection() const { return anchor_ != cursor_; }
    Position SelectionStart() const { return anchor_ < cursor_ ? anchor_ : cursor_; }
    Position SelectionEnd() const { return anchor_ < cursor_ ? cursor_ : anchor_; }
    // Positions outside the text are brought to its nearest place.
    void Select(Position anchor, Position cursor);
    void SelectAll();
    void ClearSelection();
    Position Cursor() const { return cursor_; }
    // The selected text, with "\n" where a line ends inside it.
    QString SelectedText() const { return TextBetween(SelectionStart(), SelectionEnd()); }
    QString TextBetween(Position from, Position to) const;
    void Copy() const;

    // The line at the top of the view (it may start above it when long).
    int FirstVisibleLine();
    bool FollowsEnd() const { return followEnd_; }
    // Brings a line to the top of the view, or as near as the end allows.
    void ScrollToLine(int line);
    // Where a line's first row is drawn in the viewport; empty when that row
    // is not wholly in view.
    QRect LineRect(int line);
    // The place nearest to a point of the viewport.
    Position PositionAt(QPoint point);
    // The box of the character at a place, in the viewport; empty out of view.
    QRect CharacterRect(Position at);

    // Places as assistive technology counts them: UTF-16 units through the
    // whole text, one for each line end.
    int CharacterCount() const;
    int OffsetOf(Position at) const;
    Position PositionOfOffset(int offset) const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    // A line's bytes in one chunk, and the rows of the text through it.
    struct Span {
        uint32_t chunk;
        uint32_t offset;
        uint32_t bytes;
        uint32_t rowEnd;
    };

    void Clear();
    // Appends text and returns it as stored, with "\n" for every line end.
    QString Insert(const QString& text);
    void ExtendOpenLine(std::string_view bytes);
    void BreakLine();
    void CountRows(int line);
    void ScrollRange();
    void Rewrap();
    void EnsureLayout();
    void MeasureFont();
    int AreaWidth() const;
    int AreaHeight() const;
    int WrapWidth() const;
    int RowsInView() const;
    int TotalRows() const { return static_cast<int>(lines_.back().rowEnd); }
    int RowStart(int line) const { return line == 0 ? 0 : static_cast<int>(lines_[line - 1].rowEnd); }
    int LineOfRow(int row) const;
    Position Clamped(Position at) const;
    void SelectionChanged();
    void OfferSelection() const;

    // Wrapping: the rows of a line as byte ranges, in order; fn returns false
    // to stop early.
    template <typename Fn>
    void ForEachRow(std::string_view line, Fn&& fn) const;
    qreal Advance(char32_t c) const;
    qreal Advance(std::string_view bytes) const;
    void DrawRow(QPainter& p, int line, std::string_view text, int from, int to, int y, bool lastRow) const;

    int Utf16Length(int line) const;
    int CharStart(int line) const;

    std::vector<std::string> chunks_;
    std::deque<Span> lines_;
    size_t textBytes_ = 0;

    QFont textFont_;
    QFontMetricsF metrics_{QFont()};
    std::array<qreal, 128> asciiAdvance_{};
    mutable QHash<char32_t, qreal> otherAdvance_;
    int rowHeight_ = 1;
    int ascent_ = 0;
    int wrapWidth_ = -1;
    int rowsInView_ = 1;

    bool followEnd_ = true;
    bool adjusting_ = false;     // our own moves of the scroll bar do not change followEnd_
    bool rangePending_ = false;  // lines came in since the scroll range was last set

    Clock* clock_ = nullptr;
    SettingsStore* settings_ = nullptr;
    bool showTimes_ = false;

    Position anchor_;
    Position cursor_;
    bool dragging_ = false;
    QPoint dragPoint_;
    QBasicTimer autoScroll_;

    // Where each line starts in UTF-16 units; built on demand for assistive
    // technology, and only ever extended, since only the open line changes.
    mutable std::vector<int> charStarts_;
};
