// The monitor pane: the text it keeps, where it scrolls, what it copies and
// what assistive technology reads of it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "app/parts/monitorview.h"
#include "tests/support/window.h"

namespace {

const std::string kInitial =
    "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n8种热电偶类型可选择，\r\n正负温测量，温度精确到一位小数点\r\n";
constexpr int kInitialLines = 4;

MonitorView* Monitor(frmMain& w) { return qobject_cast<MonitorView*>(w.Control("txtMonitor")); }

// The pane as a text edit kept it, line ends and all: what the monitor's
// text must still be.
class TextEditPane {
public:
    TextEditPane() { edit_.setPlainText(Display(kInitial)); }
    void Clear() { edit_.setPlainText(" "); }
    void Append(const std::string& text) {
        QTextCursor cursor(edit_.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(Display(text + "\r\n"));
    }
    std::string Text() const { return edit_.toPlainText().replace("\n", "\r\n").toStdString(); }

private:
    static QString Display(const std::string& text) { return QString::fromStdString(text).replace("\r\n", "\n"); }
    QPlainTextEdit edit_;
};

void Press(MonitorView* m, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(m->viewport()->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(m->viewport(), &event);
}

void Drag(MonitorView* m, QPoint from, QPoint to) {
    Press(m, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Press(m, QEvent::MouseMove, to, Qt::LeftButton);
    Press(m, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void Key(MonitorView* m, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(m, &event);
}

std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

TEST(MonitorPane, StartsWithItsInitialTextAndLogsAfterIt) {
    WindowRig rig;
    frmMain& w = rig.Load();
    MonitorView* m = Monitor(w);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->objectName(), "txtMonitor");
    EXPECT_EQ(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w.MonitorText(), kInitial);

    w.AppendMonitor("发送: \r\n01 03 00 28 00 08 C4 04");
    EXPECT_EQ(w.MonitorText(), kInitial + "发送: \r\n01 03 00 28 00 08 C4 04\r\n");
    ASSERT_EQ(m->LineCount(), kInitialLines + 3);  // the last line stays open, empty
    EXPECT_EQ(m->Line(kInitialLines - 1).toStdString(), "正负温测量，温度精确到一位小数点");
    EXPECT_EQ(m->Line(kInitialLines).toStdString(), "发送: ");
    EXPECT_EQ(m->Line(kInitialLines + 1).toStdString(), "01 03 00 28 00 08 C4 04");
    EXPECT_EQ(m->Line(kInitialLines + 2).toStdString(), "");
}

TEST(MonitorPane, ClrLeavesOneSpaceThatTheNextLineFollows) {
    WindowRig rig;
    frmMain& w = rig.Load();
    MonitorView* m = Monitor(w);
    for (int i = 0; i < 300; ++i)
        w.AppendMonitor("接收: \r\n01 03 02 00 EB F9 D7");
    m->ScrollToLine(5);
    m->SelectAll();

    rig.Click("Command23");
    EXPECT_EQ(w.MonitorText(), " ");
    EXPECT_EQ(m->LineCount(), 1);
    EXPECT_FALSE(m->HasSelection());
    EXPECT_TRUE(m->FollowsEnd());
    EXPECT_EQ(m->verticalScrollBar()->maximum(), 0);

    w.AppendMonitor("发送: \r\n01 03 00 28 00 08 C4 04");
    EXPECT_EQ(w.MonitorText(), " 发送: \r\n01 03 00 28 00 08 C4 04\r\n");
    EXPECT_EQ(m->Line(0).toStdString(), " 发送: ");
}

QAction* TimeChoice(QMenu& menu) { return menu.findChild<QAction*>("actMonitorTime"); }

// A wall clock at a local time of 2027-01-04, whatever the time zone.
int64_t LocalMs(int h, int m, int sec, int ms) {
    return QDateTime(QDate(2027, 1, 4), QTime(h, m, sec, ms)).toMSecsSinceEpoch();
}

// The time on each logged text: off unless chosen, taken on the window's
// own clock, and kept in the settings for the next start.
TEST(MonitorPane, TimesOnTheLinesAreAChoiceKeptInTheSettings) {
    WindowRig rig({1});
    rig.clock.wallStartMs = LocalMs(12, 34, 56, 789);
    frmMain& w = rig.Load();
    MonitorView* m = Monitor(w);
    {
        auto menu = m->ContextMenu();
        ASSERT_NE(TimeChoice(*menu), nullptr);
        EXPECT_EQ(TimeChoice(*menu)->text().toStdString(), "显示时间");
        EXPECT_FALSE(TimeChoice(*menu)->isChecked());
    }
    w.AppendMonitor("已写入");
    EXPECT_EQ(w.MonitorText(), kInitial + "已写入\r\n");

    m->ContextMenu()->findChild<QAction*>("actMonitorTime")->trigger();
    EXPECT_TRUE(m->ShowsTimes());
    EXPECT_EQ(rig.settings.values["Config/MonitorTime"], "1");
    // A request and its answer: each entry begins with the time it was
    // logged at; the frame's own hex line stays as it can be copied.
    rig.Open();
    rig.Click("Command8");
    rig.Answer(Framed("01 03 02 00 EB"));
    const std::string log = w.MonitorText().substr(kInitial.size() + std::string("已写入\r\n").size());
    EXPECT_EQ(log.substr(0, log.find("\r\n")), "12:34:56.789 发送: ") << log;
    const size_t received = log.find("接收: ");
    ASSERT_NE(received, std::string::npos) << log;
    const std::string stamp = log.substr(received - 13, 13);
    EXPECT_NE(stamp, "12:34:56.789 ") << "the answer came later on the same clock";
    EXPECT_EQ(stamp.substr(0, 7), "12:34:5") << stamp;
    EXPECT_NE(log.find("\r\n00 03 00 28 00 01 "), std::string::npos) << log;

    rig.vt.now = 3 * 3600 * 1000 + 1;  // three hours and a millisecond after the start
    w.AppendMonitor("a\r\nb");
    EXPECT_EQ(m->Line(m->LineCount() - 3).toStdString(), "15:34:56.790 a");
    EXPECT_EQ(m->Line(m->LineCount() - 2).toStdString(), "b");

    m->ContextMenu()->findChild<QAction*>("actMonitorTime")->trigger();
    EXPECT_FALSE(m->ShowsTimes());
    EXPECT_EQ(rig.settings.values["Config/MonitorTime"], "0");
    w.AppendMonitor("已写入");
    EXPECT_EQ(m->Line(m->LineCount() - 2).toStdString(), "已写入");

    // The next start takes the saved choice; anything but "1" is off.
    for (const auto& [stored, on] : {std::pair<std::string, bool>{"1", true}, {"0", false}, {"yes", false}}) {
        WindowRig next;
        next.settings.values["Config/MonitorTime"] = stored;
        next.clock.wallStartMs = LocalMs(0, 0, 0, 5);
        frmMain& again = next.Load();
        EXPECT_EQ(Monitor(again)->ShowsTimes(), on) << stored;
        EXPECT_EQ(TimeChoice(*Monitor(again)->ContextMenu())->isChecked(), on) << stored;
        EXPECT_EQ(again.MonitorText(), kInitial) << "the initial text has no time";
        again.AppendMonitor("x");
        EXPECT_EQ(Monitor(again)->Line(kInitialLines).toStdString(), on ? "00:00:00.005 x" : "x") << stored;
    }
}

// The time is written with the C locale's digits and always in full.
TEST(MonitorPane, TimeStampsAreFixedWidth) {
    const struct {
        int64_t ms;
        const char* stamp;
    } cases[] = {
        {LocalMs(0, 0, 0, 0), "00:00:00.000 "},
        {LocalMs(9, 5, 7, 3), "09:05:07.003 "},
        {LocalMs(23, 59, 59, 999), "23:59:59.999 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MonitorView::TimeStamp(c.ms).toStdString(), c.stamp);
}

// Every line end a text edit knew, in the places the program's texts put
// them, and characters a text edit reads back changed.
TEST(MonitorPane, KeepsEveryTextAsTheTextEditDid) {
    const std::string texts[] = {
        "接收: \r\n01 03 10 00 EB 00 FA FF FB F8 00 00 00 00 01 7F FF 80 00 12 34",
        "收到: \r\n    01 03 02 00 01 79 84",
        "完成检测: COM-3, 波特率 = 9600, 通讯正常",
        "",
        "\r\n",
        "ends in a return\r",
        "two returns\r\r\nthen",
        "lone\rreturn and lone\nfeed",
        "feed then return\n\rx",
        "line\xE2\x80\xA8separator and paragraph\xE2\x80\xA9separator",
        "no-break\xC2\xA0space",
        "not UTF-8: \xFF\xFE\xC3",
        std::string("a nul\0inside", 12),
        "beyond the BMP: \xF0\x9F\x98\x80 ok",
    };
    WindowRig rig;
    frmMain& w = rig.Load();
    TextEditPane before;
    for (const std::string& text : texts) {
        w.AppendMonitor(text);
        before.Append(text);
        ASSERT_EQ(w.MonitorText(), before.Text()) << text;
    }
    rig.Click("Command23");
    before.Clear();
    for (const std::string& text : texts) {
        w.AppendMonitor(text);
        before.Append(text);
        ASSERT_EQ(w.MonitorText(), before.Text()) << text;
    }
}

TEST(MonitorPane, HoldsAHundredThousandLinesEachReadable) {
    WindowRig rig;
    frmMain& w = rig.Load();
    MonitorView* m = Monitor(w);
    constexpr int kLines = 100000;
    const auto hex = [](int i) {
        return "01 03 10 00 EB 00 FA FF FB F8 00 00 00 00 01 7F FF 80 00 " + std::to_string(i);
    };
    std::string expected = kInitial;
    for (int i = 0; i < kLines; ++i) {
        w.AppendMonitor("接收: \r\n" + hex(i));
        expected += "接收: \r\n" + hex(i) + "\r\n";
    }
    ASSERT_EQ(m->LineCount(), kInitialLines + 2 * kLines + 1);
    EXPECT_EQ(m->Line(kInitialLines).toStdString(), "接收: ");
    EXPECT_EQ(m->Line(kInitialLines + 1).toStdString(), hex(0));
    EXPECT_EQ(m->Line(kInitialLines + kLines + 1).toStdString(), hex(kLines / 2));
    EXPECT_EQ(m->Line(m->LineCount() - 2).toStdString(), hex(kLines - 1));
    EXPECT_TRUE(w.MonitorText() == expected);  // 8 MB: no dump of both on failure

    // The first logged line can still be brought into view.
    m->ScrollToLine(kInitialLines + 1);
    EXPECT_EQ(m->FirstVisibleLine(), kInitialLines + 1);
    EXPECT_FALSE(m->LineRect(kInitialLines + 1).isEmpty());
}

TEST(MonitorPane, FollowsTheEndOnlyWhileAtTheEnd) {
    WindowRig rig;
    frmMain& w = rig.Load();
    MonitorView* m = Monitor(w);
    QScrollBar* bar = m->verticalScrollBar();
    for (int i = 0; i < 50; ++i)
        w.AppendMonitor("line " + std::to_string(i));
    const int lastLogged = m->LineCount() - 2;
    EXPECT_TRUE(m->FollowsEnd());
    // The scroll bar catches up once the event loop runs.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), m->LineCount() - bar->pageStep());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(m->LineRect(lastLogged).isEmpty());
    EXPECT_TRUE(m->LineRect(10).isEmpty());

    // A reader scrolled up keeps the lines in front of them.
    m->ScrollToLine(10);
    EXPECT_FALSE(m->FollowsEnd());
    const QRect reading = m->LineRect(10);
    ASSERT_FALSE(reading.isEmpty());
    for (int i = 50; i < 80; ++i)
        w.AppendMonitor("line " + std::to_string(i));
    EXPECT_EQ(m->FirstVisibleLine(), 10);
    EXPECT_EQ(m->LineRect(10), reading);
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_TRUE(m->LineRect(m->LineCount() - 2).isEmpty());

    // When the lines wrap anew, at another width, the same line stays on top.
    const QSize size = m->size();
    m->resize(60, size.height());
    EXPECT_EQ(m->FirstVisibleLine(), 10);
    EXPECT_GT(bar->maximum() + bar->pageStep(), m->LineCount());  // they did wrap
    m->resize(size);
    EXPECT_EQ(m->LineRect(10), reading);
    EXPECT_FALSE(m->FollowsEnd());

    // Back at the bottom, the log is followed again.
    Key(m, Qt::Key_End);
    EXPECT_TRUE(m->FollowsEnd());
    w.AppendMonitor("line 80");
    EXPECT_EQ(m->Line(m->LineCount() - 2).toStdString(), "line 80");
    EXPECT_FALSE(m->LineRect(m->LineCount() - 2).isEmpty());
    EXPECT_EQ(bar->value(), bar->maximum());

    // Ctrl+Home goes to the top, and stops following.
    Key(m, Qt::Key_Home);
    EXPECT_EQ(m->FirstVisibleLine(), 0);
    w.AppendMonitor("line 81");
    EXPECT_EQ(m->FirstVisibleLine(), 0);
}

// A line wider than the pane wraps; every part of it can be scrolled to, and
// a point on a character finds that character.
TEST(MonitorPane, LongLinesWrapAndEveryRowCanBeReached) {
    WindowRig rig;
    frmMain& w = rig.Load();
    MonitorView* m = Monitor(w);
    std::string frame;
    for (int i = 0; i < 256; ++i)
        frame += (i ? " " : "") + std::string(1, "0123456789ABCDEF"[i / 16]) + "0123456789ABCDEF"[i % 16];
    w.AppendMonitor("接收: \r\n" + frame);
    const int line = m->LineCount() - 2;
    const int end = static_cast<int>(frame.size());
    ASSERT_EQ(m->Line(line).toStdString(), frame);

    // At the end the frame's last characters show, its first ones are above.
    EXPECT_FALSE(m->CharacterRect({line, end - 1}).isEmpty());
    EXPECT_TRUE(m->CharacterRect({line, 0}).isEmpty());
    EXPECT_GT(m->verticalScrollBar()->maximum() + m->verticalScrollBar()->pageStep(), m->LineCount());

    m->ScrollToLine(line);
    int shown = 0;
    for (int step = 0; step <= m->verticalScrollBar()->maximum(); ++step) {
        for (int column = 0; column < end; ++column) {
            const QRect box = m->CharacterRect({line, column});
            if (box.isEmpty())
                continue;
            ++shown;
            const MonitorView::Position hit = m->PositionAt(box.topLeft() + QPoint(1, box.height() / 2));
            ASSERT_EQ(hit.line, line) << column;
            ASSERT_EQ(hit.column, column);
            // The right half of a character is the place after it.
            ASSERT_EQ(m->PositionAt(QPoint(box.right(), box.center().y())).column, column + 1);
        }
        Key(m, Qt::Key_Down, Qt::NoModifier);
    }
    EXPECT_GE(shown, end);  // rows seen twice count twice
}

TEST(MonitorPane, CopiesWhatTheMouseSelected) {
    WindowRig rig;
    frmMain& w = rig.Load();
    MonitorView* m = Monitor(w);
    for (int i = 0; i < 20; ++i) {
        w.AppendMonitor("发送: \r\n01 03 00 28 00 08 C4 04");
        w.AppendMonitor("接收: \r\n01 03 10 00 EB 00 FA FF FB F8 00 00 00 00 01 7F FF 80 00 " + std::to_string(i));
    }
    const int first = m->LineCount() - 5;  // "发送: " of the last exchange
    m->ScrollToLine(first);
    const QRect top = m->LineRect(first);
    ASSERT_FALSE(top.isEmpty());
    ASSERT_FALSE(m->LineRect(first + 2).isEmpty());
    const QPoint rowStart(top.left(), top.center().y());

    // From the start of one line to the start of the one two below.
    Drag(m, rowStart, rowStart + QPoint(0, 2 * top.height()));
    Key(m, Qt::Key_C);
    EXPECT_EQ(Clipboard(), "发送: \n01 03 00 28 00 08 C4 04\n");

    // Part of a line: from the third character to just before the ninth.
    const QRect from = m->CharacterRect({first + 1, 3});
    const QRect to = m->CharacterRect({first + 1, 8});
    Drag(m, from.topLeft() + QPoint(1, 1), to.topLeft() + QPoint(1, 1));
    Key(m, Qt::Key_C);
    EXPECT_EQ(Clipboard(), "03 00");

    // A double click takes one whole line, without its end.
    const QPoint onFrame = m->LineRect(first + 3).center();
    Press(m, QEvent::MouseButtonPress, onFrame, Qt::LeftButton);
    Press(m, QEvent::MouseButtonRelease, onFrame, Qt::NoButton);
    Press(m, QEvent::MouseButtonDblClick, onFrame, Qt::LeftButton);
    Press(m, QEvent::MouseButtonRelease, onFrame, Qt::NoButton);
    Key(m, Qt::Key_C);
    EXPECT_EQ(Clipboard(), "01 03 10 00 EB 00 FA FF FB F8 00 00 00 00 01 7F FF 80 00 19");

    // Select all takes the whole log, scrolled out lines too.
    Key(m, Qt::Key_A);
    Key(m, Qt::Key_C);
    EXPECT_EQ(Clipboard(), QString::fromStdString(w.MonitorText()).replace("\r\n", "\n").toStdString());

    // A click without a drag selects nothing and copies nothing.
    Press(m, QEvent::MouseButtonPress, rowStart, Qt::LeftButton);
    Press(m, QEvent::MouseButtonRelease, rowStart, Qt::NoButton);
    EXPECT_FALSE(m->HasSelection());
    QGuiApplication::clipboard()->setText("kept");
    Key(m, Qt::Key_C);
    EXPECT_EQ(Clipboard(), "kept");
}

TEST(MonitorPane, AssistiveTechnologyReadsTheLog) {
    WindowRig rig;
    frmMain& w = rig.Load();
    MonitorView* m = Monitor(w);
    w.AppendMonitor("发送: \r\n01 03 00 28 00 08 C4 04");
    w.AppendMonitor("温度 \xF0\x9F\x98\x80 ok");

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(m);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::EditableText);
    EXPECT_EQ(face->text(QAccessible::Name), "txtMonitor");
    EXPECT_TRUE(face->state().readOnly);
    EXPECT_TRUE(face->state().multiLine);
    QAccessibleTextInterface* text = face->textInterface();
    ASSERT_NE(text, nullptr);

    const QString whole = QString::fromStdString(w.MonitorText()).replace("\r\n", "\n");
    ASSERT_EQ(text->characterCount(), whole.size());
    EXPECT_EQ(text->text(0, text->characterCount()), whole);
    EXPECT_EQ(face->text(QAccessible::Value), whole);

    const int frameAt = static_cast<int>(whole.indexOf("01 03"));
    int start = 0, end = 0;
    EXPECT_EQ(text->textAtOffset(frameAt + 4, QAccessible::LineBoundary, &start, &end), "01 03 00 28 00 08 C4 04\n");
    EXPECT_EQ(start, frameAt);
    EXPECT_EQ(text->textAtOffset(frameAt + 4, QAccessible::WordBoundary, &start, &end), "03");
    EXPECT_EQ(text->textBeforeOffset(frameAt, QAccessible::LineBoundary, &start, &end), "发送: \n");

    // A character beyond U+FFFF counts two, as UTF-16 has it.
    const int smileAt = static_cast<int>(whole.indexOf(QString::fromUtf8("\xF0\x9F\x98\x80")));
    EXPECT_EQ(text->text(smileAt, smileAt + 2), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(text->textAtOffset(smileAt, QAccessible::CharBoundary, &start, &end),
              QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(text->text(smileAt + 2, smileAt + 5), " ok");

    // A selection made through it is the pane's selection, and back.
    text->setSelection(0, frameAt, frameAt + 5);
    EXPECT_EQ(m->SelectedText(), "01 03");
    m->Select({m->LineCount() - 2, 0}, {m->LineCount() - 2, 6});
    text->selection(0, &start, &end);
    EXPECT_EQ(text->text(start, end), "温度");
}

}  // namespace
