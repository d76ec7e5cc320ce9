/*
 * Stores the monitor's text as UTF-8 in large chunks, with one Span for each line giving its
 * chunk, offset, byte length and the running total of wrapped rows. Text comes in through Insert,
 * which evens out line breaks, extends the last, still open line and starts new ones; the scroll
 * range follows in a queued call. Selection ends are pairs of line and byte column, while
 * assistive technology is given UTF-16 offsets, and the functions at the end convert between the
 * two. At least one line exists at all times, which much of the code relies on.
 */
#include "app/parts/monitorview.h"

#include <QAccessible>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QScrollBar>

#include <algorithm>

#include "app/parts/monitoraccessible.h"
#include "app/parts/monitortext.h"
#include "base/clock.h"
#include "base/seams.h"

using namespace monitortext;

MonitorView::MonitorView(QWidget* parent) : QAbstractScrollArea(parent) {
    // The factory list ignores a factory it already holds.
    QAccessible::installFactory(monitoraccessible::Factory);
    setFocusPolicy(Qt::StrongFocus);
    // Rows are counted at one width: a scroll bar that came and went would
    // change it under them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Changes made while adjusting_ is set do not count as scrolling by the user. Otherwise,
        // leaving the bottom stops following new text, and coming back to it starts that again.
        if (!adjusting_)
            followEnd_ = value >= verticalScrollBar()->maximum();
    });
    MeasureFont();
    wrapWidth_ = WrapWidth();
    rowsInView_ = RowsInView();
    // Creates the first chunk and the open line, without which lines_.back() would have nothing to
    // refer to.
    Clear();
    ScrollRange();
}

MonitorView::~MonitorView() = default;

// ---- the text ----

void MonitorView::Clear() {
    // Swapping with an empty temporary gives the memory back, whereas clear() on a vector would
    // keep its capacity.
    std::vector<std::string>().swap(chunks_);
    std::deque<Span>().swap(lines_);
    std::vector<int>().swap(charStarts_);
    chunks_.emplace_back();
    chunks_.back().reserve(kChunkBytes);
    // Chunk 0, offset 0, no bytes, and a row total of 1: an empty line still takes up one row.
    lines_.push_back({0, 0, 0, 1});
    textBytes_ = 0;
    anchor_ = cursor_ = {};
    followEnd_ = true;
}

void MonitorView::SetText(const QString& text) {
    const bool tell = QAccessible::isActive();
    // The old text has to be taken before Clear. Copying all of it is costly, so that is done only
    // when assistive technology is listening.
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
    // The count before the insertion is the offset at which the new text begins.
    const int offset = tell ? CharacterCount() : 0;
    // No line break is added: the text continues the open line. The time is put once before the
    // whole piece, even when it holds several lines. The event below reports the text as Insert
    // stored it, so that its offsets agree.
    const QString inserted = Insert(showTimes_ && clock_ ? TimeStamp(clock_->WallClockMs()) + text : text);
    if (tell) {
        QAccessibleTextInsertEvent event(this, offset, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void MonitorView::OfferTimes(Clock& clock, SettingsStore& settings) {
    // Both are kept as pointers, so clock and settings must outlive their use by the view.
    clock_ = &clock;
    settings_ = &settings;
    showTimes_ = settings.GetSetting(kTimeSection, kTimeKey, "0") == "1";
}

void MonitorView::SetShowsTimes(bool on) {
    showTimes_ = on;
    if (settings_)
        settings_->SaveSetting(kTimeSection, kTimeKey, on ? "1" : "0");
}

QString MonitorView::TimeStamp(int64_t wallClockMs) {
    // The C locale's digits, whatever the user's.
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(wallClockMs), QStringLiteral("HH:mm:ss.zzz "));
}

QString MonitorView::Insert(const QString& text) {
    if (WrapWidth() != wrapWidth_)
        Rewrap();  // new rows are counted at the width they will be drawn at
    QString normal = text;
    // Pairs go first: otherwise the loop below would turn "a\r\nb" into two breaks with an empty
    // line between them.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : normal) {
        if (IsLineBreak(c.unicode()))
            c = u'\n';
        else if (c == QChar::Nbsp)
            c = u' ';
    }
    const QByteArray utf8 = normal.toUtf8();
    std::string_view rest(utf8.constData(), static_cast<size_t>(utf8.size()));
    // "ab\ncd" extends the open line with "ab", breaks it, and leaves "cd" open for the next call.
    // Text that ends in a break leaves an empty open line.
    for (;;) {
        const size_t end = rest.find('\n');
        ExtendOpenLine(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        BreakLine();
        rest.remove_prefix(end + 1);
    }
    // BreakLine has counted the rows of the lines it closed; the line still open is counted here.
    CountRows(LineCount() - 1);
    // The scroll range follows once the burst of lines is over: the scroll
    // area answers every change of range with a queued event, and a burst may
    // come without the event loop running in between.
    if (!rangePending_) {
        rangePending_ = true;
        // With the view as its context object, the queued call is dropped if the view is destroyed
        // first.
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
    // Appending within the reserved capacity does not move the bytes already there. With 65500 of
    // 65536 bytes used, 100 more do not fit into the 36 left, so a new chunk is begun.
    if (chunk->capacity() - chunk->size() < bytes.size()) {
        // The open line is always the tail of the last chunk: it moves to a
        // fresh chunk whole, so that every line stays in one piece.
        std::string fresh;
        // A line longer than a chunk gets a chunk of its own size.
        fresh.reserve(std::max(kChunkBytes, open.bytes + bytes.size()));
        fresh.append(*chunk, open.offset, open.bytes);
        // Cuts the moved line off the old chunk; the finished lines before it keep their offsets.
        chunk->resize(open.offset);
        chunks_.push_back(std::move(fresh));
        open.chunk = static_cast<uint32_t>(chunks_.size() - 1);
        open.offset = 0;
        // Taken anew, because push_back may have moved the string objects and left the old pointer
        // dangling.
        chunk = &chunks_.back();
    }
    chunk->append(bytes);
    open.bytes += static_cast<uint32_t>(bytes.size());
    textBytes_ += bytes.size();
}

void MonitorView::BreakLine() {
    // The closed line's total must be final first, since the new line's is built on it: after a
    // rowEnd of 7 the empty line gets 8.
    CountRows(LineCount() - 1);
    const uint32_t chunk = static_cast<uint32_t>(chunks_.size() - 1);
    lines_.push_back({chunk, static_cast<uint32_t>(chunks_.back().size()), 0, lines_.back().rowEnd + 1});
}

std::string_view MonitorView::LineUtf8(int line) const {
    const Span& s = lines_[static_cast<size_t>(line)];
    // The view points into the chunk and copies nothing, so it must not be kept across a change of
    // the text.
    return std::string_view(chunks_[s.chunk]).substr(s.offset, s.bytes);
}

QString MonitorView::Line(int line) const {
    const std::string_view text = LineUtf8(line);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string MonitorView::Text(std::string_view lineEnd) const {
    std::string text;
    // textBytes_ leaves out line breaks: three lines of 10 bytes joined by "\r\n" reserve 30 + 2 *
    // 2 = 34.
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
    // Steps back from a UTF-8 continuation byte to the start of its character: in "中", three bytes
    // long, columns 1 and 2 become 0, while 3, the line's end, stays.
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

// Goes through Select so that the repaint and the accessibility event happen here too.
void MonitorView::ClearSelection() { Select(cursor_, cursor_); }

void MonitorView::Copy() const {
    // With nothing selected the clipboard keeps what it holds.
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

void MonitorView::SelectionChanged() {
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, OffsetOf(SelectionStart()), OffsetOf(SelectionEnd()));
        // The two ends above are given in text order; the cursor tells which of them is the moving
        // one.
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

// ---- offsets for assistive technology ----

int MonitorView::Utf16Length(int line) const { return Utf16Units(LineUtf8(line)); }

int MonitorView::CharStart(int line) const {
    // Line starts are worked out on demand and kept. A start depends only on the closed lines
    // before it, so appending leaves it valid, and Clear empties the list. The 1 is the line
    // break: "ab", "中文" and "c" start at 0, 3 and 6.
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
        // An offset in the middle of a surrogate pair takes units to -1 and ends the loop, so the
        // position lands after the whole character.
        units -= DecodeAt(text, static_cast<size_t>(column), &length) > 0xFFFF ? 2 : 1;
        column += length;
    }
    return {line, column};
}
