// The main window's context menu: the language of the windows and light or
// dark. A language is saved and takes effect at the next start, when the
// windows are made in it; the open windows keep theirs. Light or dark
// changes at once.
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>

#include "app/main/frmmain.h"
#include "app/main/maintexts.h"
#include "app/parts/appearance.h"
#include "app/parts/language.h"
#include "app/parts/partstr.h"

using mainwindow::Tr;

std::unique_ptr<QMenu> frmMain::BuildContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    QMenu* languages = menu->addMenu(Tr::tr("语言"));
    languages->setObjectName("mnuLanguage");
    auto* group = new QActionGroup(languages);
    const std::optional<language::Language> saved = language::Saved(platform_.settings);
    const auto add = [&](const QString& name, std::optional<language::Language> choice) {
        QAction* action = languages->addAction(name);
        action->setCheckable(true);
        action->setChecked(choice == saved);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] {
            language::Save(platform_.settings, choice);
            MsgBox(Tr::tr("语言将在下次启动时更改。").toStdString(), BoxIcon::Information);
        });
    };
    // Each language in its own name, so that whoever reads none of the
    // others still finds theirs.
    for (language::Language each : language::All())
        add(language::OwnName(each), each);
    add(parts::FollowSystem(), std::nullopt);
    appearance::AddMenu(*menu, platform_.settings);
    return menu;
}

void frmMain::contextMenuEvent(QContextMenuEvent* event) {
    BuildContextMenu()->exec(event->globalPos());
    event->accept();
}
