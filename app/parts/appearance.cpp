/*
 * Switches the whole application between a light look, a dark look and the one it started with,
 * and keeps the choice in the settings store. A mode is stored as a word; Apply turns it into a
 * style and a palette on QApplication, and a pick in the menu saves first and applies next. The
 * starting look is held in one static that is filled on first use, so the first Apply has to come
 * after the QApplication exists and before other code changes style or palette.
 */
#include "app/parts/appearance.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <optional>

#include "app/parts/partstr.h"
#include "base/seams.h"

namespace appearance {

namespace {

constexpr char kSection[] = "Config";
constexpr char kKey[] = "Appearance";

// What the platform gave the program, kept before the first change so that
// following the system again can give it back.
struct Platform {
    QString style;
    QPalette palette;
    bool changed = false;  // by a choice of light or dark
};

// The snapshot is taken on the first call, from the style and palette in force at that moment;
// later calls return the same object and never refresh it.
Platform& Started() {
    static Platform started{QApplication::style() ? QApplication::style()->name() : QString(), QApplication::palette()};
    return started;
}

// Does nothing when the current style already has that name in any letter case, so going from
// light to dark keeps the Fusion style object and changes only the palette. For a name the factory
// does not know, create gives null and the current style stays. QApplication takes ownership of
// the style it is given.
void SetStyle(const QString& name) {
    if (QApplication::style() && QApplication::style()->name().compare(name, Qt::CaseInsensitive) == 0)
        return;
    if (QStyle* style = QStyleFactory::create(name))
        QApplication::setStyle(style);
}

}  // namespace

// The match is exact and minds letter case: "Dark" is not "dark" and so means System.
Mode ModeOf(const std::string& value) {
    if (value == "light")
        return Mode::Light;
    if (value == "dark")
        return Mode::Dark;
    return Mode::System;
}

// The inverse of ModeOf: each mode's word reads back as the same mode, so a new mode needs a line
// in both.
std::string ValueOf(Mode mode) {
    switch (mode) {
    case Mode::Light:
        return "light";
    case Mode::Dark:
        return "dark";
    case Mode::System:
        break;
    }
    return "system";
}

Mode Saved(SettingsStore& settings) { return ModeOf(settings.GetSetting(kSection, kKey, "")); }

void Save(SettingsStore& settings, Mode mode) { settings.SaveSetting(kSection, kKey, ValueOf(mode)); }

void Apply(Mode mode) {
    // Fetched before the switch, so that on the first call the snapshot is taken while nothing has
    // been changed yet.
    Platform& started = Started();
    switch (mode) {
    case Mode::System:
        // Untouched, the platform's stay as they are, free to follow the
        // desktop; once changed, what the program started with comes back.
        if (!started.changed)
            return;
        if (!started.style.isEmpty())
            SetStyle(started.style);
        QApplication::setPalette(started.palette);
        // A second System in a row now returns early, and the next light or dark sets the flag
        // again.
        started.changed = false;
        return;
    case Mode::Light:
        SetStyle("Fusion");
        // Asked after SetStyle, so that the palette belongs to the style now in force and not to
        // the one just replaced.
        QApplication::setPalette(QApplication::style()->standardPalette());
        break;
    case Mode::Dark:
        SetStyle("Fusion");
        QApplication::setPalette(DarkPalette());
        break;
    }
    // Only light and dark get here; the System case returns from inside the switch.
    started.changed = true;
}

QPalette DarkPalette() {
    const QColor window(53, 53, 53), base(35, 35, 35), text(232, 232, 232), dimmed(128, 128, 128);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    p.setColor(QPalette::ToolTipBase, QColor(64, 64, 64));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 96, 96));
    p.setColor(QPalette::Light, QColor(85, 85, 85));
    p.setColor(QPalette::Midlight, QColor(68, 68, 68));
    p.setColor(QPalette::Mid, QColor(42, 42, 42));
    p.setColor(QPalette::Dark, QColor(30, 30, 30));
    p.setColor(QPalette::Shadow, QColor(12, 12, 12));
    p.setColor(QPalette::Highlight, QColor(38, 106, 178));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(110, 170, 255));
    p.setColor(QPalette::LinkVisited, QColor(190, 145, 255));
    // The calls above name no colour group and so set Active, Inactive and Disabled alike. The
    // Disabled colours have to follow them, or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        p.setColor(QPalette::Disabled, role, dimmed);
    // A disabled field takes the window's grey, 53 instead of 35, and so no longer stands out as a
    // place to type.
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(170, 170, 170));
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, QColor(95, 95, 95));
    p.setColor(QPalette::Disabled, QPalette::BrightText, QColor(150, 80, 80));
    p.setColor(QPalette::Disabled, QPalette::Link, QColor(90, 110, 140));
    p.setColor(QPalette::Disabled, QPalette::LinkVisited, QColor(115, 100, 140));
    return p;
}

void AddMenu(QMenu& menu, SettingsStore& settings) {
    QMenu* sub = menu.addMenu(parts::Tr::tr("外观"));
    sub->setObjectName("mnuAppearance");
    auto* group = new QActionGroup(sub);
    group->setExclusive(true);
    const struct {
        Mode mode;
        QString text;
    } choices[] = {
        {Mode::System, parts::FollowSystem()},
        {Mode::Light, parts::Tr::tr("浅色")},
        {Mode::Dark, parts::Tr::tr("深色")},
    };
    const Mode saved = Saved(settings);
    for (const auto& c : choices) {
        QAction* action = sub->addAction(c.text);
        action->setCheckable(true);
        action->setChecked(c.mode == saved);
        action->setData(QString::fromStdString(ValueOf(c.mode)));
        group->addAction(action);
        // Only triggered is connected, which setChecked does not emit, so ticking the saved choice
        // above neither saves nor applies anything. The mode is copied because c is gone when the
        // loop ends, while settings is held by reference for as long as the action can fire.
        QObject::connect(action, &QAction::triggered, sub, [&settings, mode = c.mode] {
            Save(settings, mode);
            Apply(mode);
        });
    }
}

}  // namespace appearance
