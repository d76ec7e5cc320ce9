// A test in another language: its translations in place while the object
// lives, the source texts again after it; and every text a window shows, to
// look through for what the language left untranslated.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <string>
#include <vector>

#include "app/parts/language.h"
#include "app/parts/monitorview.h"

class InLanguage {
public:
    explicit InLanguage(language::Language language) : installed(language::Install(language)) {}
    ~InLanguage() { language::Remove(); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;

    const bool installed;  // the program's and Qt's translations both loaded
};

struct ShownText {
    std::string where;  // object name and what of it
    QString text;
};

inline bool HasChinese(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// Every text the widget and those inside it show or tell: titles, captions,
// tool tips, accessible names and descriptions, list entries, the monitor,
// table headers and cells, the chart's axes and series.
inline std::vector<ShownText> TextsOf(QWidget* root) {
    std::vector<ShownText> out;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const std::string name =
            (w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString());
        const auto add = [&](const char* what, const QString& text) {
            if (!text.isEmpty())
                out.push_back({name + " " + what, text});
        };
        if (w->isWindow())
            add("title", w->windowTitle());
        add("tool tip", w->toolTip());
        add("accessible name", w->accessibleName());
        add("accessible description", w->accessibleDescription());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            add("text", b->text());
        if (auto* l = qobject_cast<QLabel*>(w))
            add("text", l->text());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            add("title", g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            add("text", e->text());
            add("placeholder", e->placeholderText());
        }
        if (auto* t = qobject_cast<QTextEdit*>(w))
            add("text", t->toPlainText());
        if (auto* t = qobject_cast<QPlainTextEdit*>(w))
            add("text", t->toPlainText());
        if (auto* m = qobject_cast<MonitorView*>(w))
            add("text", QString::fromStdString(m->Text("\n")));
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            add("edit text", c->currentText());
            for (int i = 0; i < c->count(); ++i) {
                add("item", c->itemText(i));
                add("item tip", c->itemData(i, Qt::ToolTipRole).toString());
            }
        }
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model() && !qobject_cast<QComboBox*>(w->parent())) {
            const QAbstractItemModel* m = v->model();
            for (int c = 0; c < m->columnCount(); ++c)
                add("header", m->headerData(c, Qt::Horizontal).toString());
            for (int r = 0; r < m->rowCount(); ++r) {
                add("row header", m->headerData(r, Qt::Vertical).toString());
                for (int c = 0; c < m->columnCount(); ++c) {
                    add("cell", m->index(r, c).data(Qt::DisplayRole).toString());
                    add("cell tip", m->index(r, c).data(Qt::ToolTipRole).toString());
                }
            }
        }
        if (auto* chart = qobject_cast<QChartView*>(w); chart && chart->chart()) {
            add("chart title", chart->chart()->title());
            for (QAbstractAxis* axis : chart->chart()->axes())
                add("axis title", axis->titleText());
            for (QAbstractSeries* series : chart->chart()->series())
                add("series", series->name());
        }
    }
    return out;
}

// The texts that hold Chinese, one a line, for a failure message.
inline std::string ChineseIn(const std::vector<ShownText>& texts) {
    std::string out;
    for (const auto& t : texts) {
        if (HasChinese(t.text))
            out += t.where + ": " + t.text.toStdString() + "\n";
    }
    return out;
}
