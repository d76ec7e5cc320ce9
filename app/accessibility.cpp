#include "app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

#include <cstring>

#include "app/buttons.h"
#include "app/frmmain.h"
#include "app/mainlayout.h"

namespace accessibility {

namespace {

using mainlayout::Kind;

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

const mainlayout::Control* LayoutControl(const char* name) {
    for (const auto& c : mainlayout::Controls()) {
        if (std::strcmp(c.name, name) == 0)
            return &c;
    }
    return nullptr;
}

// The caption of the frame a control stands in; the window's own controls
// stand in none.
QString FrameCaption(const mainlayout::Control& c) {
    const mainlayout::Control* frame = c.parent ? LayoutControl(c.parent) : nullptr;
    return frame && frame->caption ? QString::fromUtf8(frame->caption) : QString();
}

}  // namespace

void InstallWindowRoles() {
    // The factory list ignores a factory it already holds.
    QAccessible::installFactory(WindowFactory);
}

void ExposeMainWindow(frmMain& window) {
    InstallWindowRoles();
    for (const auto& c : mainlayout::Controls()) {
        QString name = FrameCaption(c);
        if (c.kind == Kind::ValueBox) {
            // Boxes that share a frame are one per channel.
            if (const int channel = buttons::ChannelOfBox(c.name))
                name += " CH" + QString::number(channel);
            window.Box(c.name)->setAccessibleName(name);
        } else if (c.kind == Kind::EditableList) {
            QComboBox* list = window.List(c.name);
            list->setAccessibleName(name);
            list->lineEdit()->setAccessibleName(name);
        } else if (c.kind == Kind::Monitor) {
            // The log stands in no frame and has no caption: it goes by its own name.
            window.Control(c.name)->setAccessibleName(QString::fromUtf8(c.name));
        }
    }
}

}  // namespace accessibility
