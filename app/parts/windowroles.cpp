#include "app/parts/windowroles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace windowroles {

namespace {

// Class names of the tool's top-level windows.
const char* const kWindowClasses[] = {"frmMain", "frmSplash", "TrendWindow", "CommissionDialog"};

QAccessibleInterface* WindowFactory(const QString& key, QObject* object) {
    bool ours = false;
    for (const char* name : kWindowClasses)
        ours = ours || key == QLatin1String(name);
    auto* widget = qobject_cast<QWidget*>(object);
    if (!ours || !widget || !widget->isWindow())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

void Install() {
    // The factory list ignores a factory it already holds.
    QAccessible::installFactory(WindowFactory);
}

}  // namespace windowroles
