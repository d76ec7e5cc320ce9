// Checks that a window shows every text whole and keeps its controls apart
// and inside their frames, and a translator that makes every text longer,
// so that the checks can be run before any real translation exists.
#pragma once

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>
#include <QTranslator>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fitcheck {

// Sibling controls allowed to overlap, by object name, the smaller name
// first; or texts allowed to be cut: the control's name and the text.
using Pairs = std::set<std::pair<QString, QString>>;

inline std::pair<QString, QString> Pair(const QString& a, const QString& b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

inline QString NameOf(const QWidget* w) {
    const QString name = w->objectName();
    return (name.isEmpty() ? QString(w->metaObject()->className()) : name);
}

inline int Widest(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// The widget's text and the width it has for it, after the style's margins;
// no text when it shows none or cuts its text short by design.
struct Room {
    std::vector<QString> texts;
    int width = 0;
    std::vector<QString> otherTexts;  // shown elsewhere: an editable list's entries
    int others = 0;
};

inline Room Only(std::vector<QString> texts, int width) {
    Room room;
    room.texts = std::move(texts);
    room.width = width;
    return room;
}

inline Room RoomOf(const QWidget& w) {
    const QStyle* style = w.style();
    if (const auto* b = qobject_cast<const QPushButton*>(&w)) {
        int width = b->width() - style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) -
                    2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        if (!b->icon().isNull())
            width -= b->iconSize().width() + 4;
        return Only({b->text()}, width);
    }
    if (const auto* b = qobject_cast<const QAbstractButton*>(&w)) {
        if (!qobject_cast<const QCheckBox*>(b) && !qobject_cast<const QRadioButton*>(b))
            return {};
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        int width = style->subElementRect(QStyle::SE_CheckBoxContents, &opt, b).width();
        if (!opt.icon.isNull())
            width -= opt.iconSize.width() + 4;
        return Only({b->text()}, width);
    }
    if (const auto* l = qobject_cast<const QLabel*>(&w)) {
        if (l->wordWrap() || Qt::mightBeRichText(l->text()))
            return {};
        return Only({l->text()}, l->contentsRect().width() - 2 * std::max(l->margin(), 0));
    }
    if (const auto* c = qobject_cast<const QComboBox*>(&w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        opt.subControls = QStyle::SC_All;
        Room room;
        room.width = style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width() - 4;
        if (c->isEditable()) {
            // Its text in the field; its entries in the list it drops down.
            room.texts.push_back(c->currentText());
            room.others = c->width() - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, c) - 8;
        }
        for (int i = 0; i < c->count(); ++i)
            (c->isEditable() ? room.otherTexts : room.texts).push_back(c->itemText(i));
        return room;
    }
    if (const auto* e = qobject_cast<const QLineEdit*>(&w)) {
        if (qobject_cast<const QComboBox*>(e->parentWidget()))
            return {};  // measured as the list's
        const QMargins m = e->textMargins();
        return Only({e->displayText()}, e->contentsRect().width() - m.left() - m.right() - 2 * 2);
    }
    return {};
}

inline std::vector<QWidget*> Shown(const QWidget& window) {
    std::vector<QWidget*> shown;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isVisibleTo(&window) && w->window() == &window)
            shown.push_back(w);
    }
    return shown;
}

inline bool Scrolled(const QWidget* parent) {
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// Texts wider than the room their control gives them, and frame titles that
// run past the frame's edge or under one of its controls; `cuts` gathers
// them as control and text.
inline std::vector<std::string> TextsCut(const QWidget& window, const Pairs& allowed = {}, Pairs* cuts = nullptr) {
    std::vector<std::string> cut;
    for (const QWidget* w : Shown(window)) {
        const Room room = RoomOf(*w);
        auto check = [&](const std::vector<QString>& texts, int roomWidth) {
            for (const QString& text : texts) {
                const int width = Widest(w->fontMetrics(), QString(text).remove('&'));
                if (width <= roomWidth || allowed.count({NameOf(w), text}))
                    continue;
                if (cuts)
                    cuts->insert({NameOf(w), text});
                cut.push_back(
                    QString("%1: \"%2\" %3 px in %4 px").arg(NameOf(w), text).arg(width).arg(roomWidth).toStdString());
            }
        };
        check(room.texts, room.width);
        check(room.otherTexts, room.others);
        if (const auto* g = qobject_cast<const QGroupBox*>(w); g && !g->title().isEmpty()) {
            QStyleOptionGroupBox opt;
            opt.initFrom(g);
            opt.text = g->title();
            opt.textAlignment = g->alignment();
            opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            label.setWidth(std::max(label.width(), g->fontMetrics().horizontalAdvance(g->title())));
            // Controls just below the title may touch its descent; one on the
            // title's row must stand clear of it.
            bool hidden = !g->rect().contains(label);
            for (const QWidget* child : g->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                const bool onTitleRow = child->y() < label.center().y();
                hidden = hidden || (child->isVisibleTo(g) && onTitleRow && child->geometry().intersects(label));
            }
            if (hidden)
                cut.push_back(QString("%1: title \"%2\"").arg(NameOf(g), g->title()).toStdString());
        }
    }
    return cut;
}

// Siblings that overlap, but for the pairs allowed.
inline std::vector<std::string> Overlaps(const QWidget& window, const Pairs& allowed) {
    std::vector<std::string> overlaps;
    std::vector<const QWidget*> parents{&window};
    for (const QWidget* w : Shown(window))
        parents.push_back(w);
    for (const QWidget* parent : parents) {
        std::vector<const QWidget*> kids;
        for (const QWidget* k : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!k->isWindow() && k->isVisibleTo(&window))
                kids.push_back(k);
        }
        for (size_t i = 0; i < kids.size(); ++i) {
            for (size_t j = i + 1; j < kids.size(); ++j) {
                if (kids[i]->geometry().intersects(kids[j]->geometry()) &&
                    !allowed.count(Pair(NameOf(kids[i]), NameOf(kids[j]))))
                    overlaps.push_back(QString("%1 overlaps %2 in %3")
                                           .arg(NameOf(kids[i]), NameOf(kids[j]), NameOf(parent))
                                           .toStdString());
            }
        }
    }
    return overlaps;
}

// Children that reach outside their parent's rectangle (content that
// scrolls in a scroll area's viewport may).
inline std::vector<std::string> OutsideParents(const QWidget& window) {
    std::vector<std::string> outside;
    for (const QWidget* w : Shown(window)) {
        const QWidget* parent = w->parentWidget();
        // A status bar's size grip sits in the window's corner by design.
        if (!Scrolled(parent) && !qobject_cast<const QSizeGrip*>(w) && !parent->rect().contains(w->geometry()))
            outside.push_back(QString("%1 outside %2").arg(NameOf(w), NameOf(parent)).toStdString());
    }
    return outside;
}

inline std::vector<std::string> Problems(const QWidget& window, const Pairs& allowedOverlaps = {},
                                         const Pairs& allowedCuts = {}) {
    std::vector<std::string> all = TextsCut(window, allowedCuts);
    for (auto more : {Overlaps(window, allowedOverlaps), OutsideParents(window)})
        all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Every text made about 60 % longer in Latin letters, a Chinese character
// counted as two; %1-style arguments, numbers, spaces and line breaks are
// kept.
inline QString Lengthened(const QString& source) {
    static const QString letters = "Loremipsumdolorsitametconsecteturadipiscingelit";
    QString out;
    int next = 0;
    QString word;
    // A word with no letter (9600, 1.5, -12.8~12.7) is a number every
    // language writes alike.
    auto endWord = [&] {
        int units = 0;
        bool letter = false;
        for (const QChar c : word) {
            units += c.unicode() >= 0x2e80 ? 2 : 1;
            letter = letter || c.isLetter();
        }
        if (!letter) {
            out += word;
        } else {
            for (int i = 0; i < static_cast<int>(std::ceil(units * 1.6)); ++i)
                out += letters[(next++) % letters.size()];
        }
        word.clear();
    };
    for (int i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        const bool argument = c == '%' && i + 1 < source.size() && (source[i + 1].isDigit() || source[i + 1] == 'L');
        if (!argument && !c.isSpace()) {
            word += c;
            continue;
        }
        endWord();
        out += c;
        if (argument) {
            while (i + 1 < source.size() && (source[i + 1].isDigit() || source[i + 1] == 'L'))
                out += source[++i];
        }
    }
    endWord();
    return out;
}

class PseudoTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char* = nullptr, int = -1) const override {
        return Lengthened(QString::fromUtf8(source));
    }
};

}  // namespace fitcheck
