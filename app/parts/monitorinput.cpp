// The monitor pane's events: keys, the mouse and its selection, the
// context menu, and the view following its size and font.
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

#include "app/parts/monitortext.h"
#include "app/parts/monitorview.h"
#include "app/parts/partstr.h"

using namespace monitortext;

bool MonitorView::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        // The pane's own keys win over shortcuts of the window.
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll) ||
            key->matches(QKeySequence::MoveToStartOfDocument) || key->matches(QKeySequence::MoveToEndOfDocument)) {
            // Accepting the override makes Qt send the key on as an ordinary key press, which
            // keyPressEvent then handles, instead of firing a window shortcut.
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
        // The font is measured before the rows are counted again, since where a line wraps depends
        // on the new widths.
        MeasureFont();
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
    // Kept in a member because the auto-scroll timer needs the pointer's last place, and a timer
    // event carries none.
    dragPoint_ = e->position().toPoint();
    const Position at = PositionAt(dragPoint_);
    dragging_ = true;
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
    // A running timer is left alone: starting it again at each mouse move would put off its next
    // tick, and a steadily moving pointer could hold up the scrolling.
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
    // Columns count UTF-8 bytes, so the line's byte size is its end. dragging_ stays false, so
    // moving the mouse before the release does not change the selected line.
    Select({line, 0}, {line, static_cast<int>(LineUtf8(line).size())});
    OfferSelection();
}

void MonitorView::timerEvent(QTimerEvent* e) {
    // Ticks of other timers belong to the base class.
    if (e->timerId() != autoScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    verticalScrollBar()->triggerAction(dragPoint_.y() < 0 ? QAbstractSlider::SliderSingleStepSub
                                                          : QAbstractSlider::SliderSingleStepAdd);
    // The pointer may be still while the text has moved under it, so the end of the selection is
    // worked out again from the same point.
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
    // Insert leaves the scroll range to a queued call; without this a wheel turn in between would
    // be held to the old range.
    EnsureLayout();
    QAbstractScrollArea::wheelEvent(e);
}

// Builds a new menu at each call, so that its entries match the selection and the time setting of
// that moment. The caller owns it and must let go of it before the view is destroyed, because the
// view, as its parent, would delete it too.
std::unique_ptr<QMenu> MonitorView::ContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    QAction* copy = menu->addAction(parts::Tr::tr("复制(&C)"), this, [this] { Copy(); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    QAction* all = menu->addAction(parts::Tr::tr("全选(&A)"), this, [this] { SelectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    // The entry for times appears only once OfferTimes has supplied a clock.
    if (clock_) {
        menu->addSeparator();
        QAction* times = menu->addAction(parts::Tr::tr("显示时间"));
        times->setObjectName("actMonitorTime");
        times->setCheckable(true);
        // Set before the connection is made, so that showing the present state does not count as a
        // choice and save it again.
        times->setChecked(showTimes_);
        connect(times, &QAction::toggled, this, [this](bool on) { SetShowsTimes(on); });
    }
    return menu;
}

// exec returns when the menu has closed, and the temporary pointer keeps the menu alive until
// then.
void MonitorView::contextMenuEvent(QContextMenuEvent* e) { ContextMenu()->exec(e->globalPos()); }
