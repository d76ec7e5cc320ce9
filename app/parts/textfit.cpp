#include "app/parts/textfit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace textfit {

namespace {

// Room QLineEdit keeps between its frame and its text on each side.
constexpr int kLineEditMargin = 2;
// Room an entry keeps beside its text, in the field and in the list.
constexpr int kListItemMargin = 4;

int Widest(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

int ButtonNeed(const QPushButton& b) {
    if (b.text().isEmpty())
        return 0;
    const QStyle* style = b.style();
    int need = Widest(b.fontMetrics(), b.text()) + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &b) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &b);
    if (!b.icon().isNull())
        need += b.iconSize().width() + 4;
    return need;
}

int CheckNeed(const QAbstractButton& b) {
    if (b.text().isEmpty())
        return 0;
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.text = b.text();
    opt.icon = b.icon();
    opt.iconSize = b.iconSize();
    const QSize text(Widest(b.fontMetrics(), b.text()), b.fontMetrics().height());
    const auto type = qobject_cast<const QRadioButton*>(&b) ? QStyle::CT_RadioButton : QStyle::CT_CheckBox;
    QSize content = text;
    if (!opt.icon.isNull())
        content.rwidth() += opt.iconSize.width() + 4;
    return b.style()->sizeFromContents(type, &opt, content, &b).width();
}

int LabelNeed(const QLabel& l) {
    if (l.text().isEmpty() || l.wordWrap() || Qt::mightBeRichText(l.text()))
        return 0;
    const int margins = l.width() - l.contentsRect().width() + 2 * std::max(l.margin(), 0);
    return Widest(l.fontMetrics(), l.text()) + margins;
}

int GroupNeed(const QGroupBox& g) {
    if (g.title().isEmpty())
        return 0;
    QStyleOptionGroupBox opt;
    opt.initFrom(&g);
    opt.text = g.title();
    opt.textAlignment = g.alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.lineWidth = 1;
    const QRect label = g.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &g);
    // The style sizes the label to the text; what it adds on the left is
    // kept on the right as well.
    const int text = g.fontMetrics().horizontalAdvance(g.title());
    return std::max(label.left(), 0) * 2 + std::max(label.width(), text);
}

int ComboNeed(const QComboBox& c) {
    const QFontMetrics fm = c.fontMetrics();
    int widestItem = 0;
    for (int i = 0; i < c.count(); ++i)
        widestItem = std::max(widestItem, fm.horizontalAdvance(c.itemText(i)));
    // An editable list is a text box with a list to drop down: its field
    // holds what it was given or typed, its entries show in the list that
    // drops down, as wide as the box. A fixed list shows its entries in the
    // field, beside the arrow.
    const int shown = c.isEditable() ? fm.horizontalAdvance(c.currentText()) : widestItem;
    int need = 0;
    if (shown > 0) {
        QStyleOptionComboBox opt;
        opt.initFrom(&c);
        opt.editable = c.isEditable();
        opt.frame = c.hasFrame();
        opt.subControls = QStyle::SC_All;
        const QRect field = c.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &c);
        // The arrow and frame take what the field leaves of the box; an
        // editable list's line edit keeps its own margins inside the field.
        need = shown + c.width() - field.width() + (c.isEditable() ? 2 * kLineEditMargin : kListItemMargin);
    }
    if (c.isEditable() && widestItem > 0) {
        const int frame = c.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &c);
        need = std::max(need, widestItem + 2 * frame + 2 * kListItemMargin);
    }
    return need;
}

int LineEditNeed(const QLineEdit& e) {
    if (e.text().isEmpty())
        return 0;
    const QMargins m = e.textMargins();
    const int frame = e.hasFrame() ? 2 * e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &e) : 0;
    return e.fontMetrics().horizontalAdvance(e.displayText()) + frame + 2 * kLineEditMargin + m.left() + m.right();
}

}  // namespace

double FontGrowth(double applicationPt) { return std::max(1.0, applicationPt / kReferencePt); }

double FontGrowth() {
    const QFont font = QApplication::font();
    // A font set in pixels has no point size: 96 pixels to the inch.
    return FontGrowth(font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0);
}

int NeededWidth(const QWidget& control) {
    if (const auto* b = qobject_cast<const QPushButton*>(&control))
        return ButtonNeed(*b);
    if (const auto* b = qobject_cast<const QAbstractButton*>(&control))
        return CheckNeed(*b);
    if (const auto* l = qobject_cast<const QLabel*>(&control))
        return LabelNeed(*l);
    if (const auto* g = qobject_cast<const QGroupBox*>(&control))
        return GroupNeed(*g);
    if (const auto* c = qobject_cast<const QComboBox*>(&control))
        return ComboNeed(*c);
    if (const auto* e = qobject_cast<const QLineEdit*>(&control))
        return LineEditNeed(*e);
    return 0;
}

}  // namespace textfit
