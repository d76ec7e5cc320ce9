#include "app/main/accessibility.h"

#include <QComboBox>
#include <QLineEdit>

#include <cstring>

#include "app/main/buttons.h"
#include "app/main/frmmain.h"
#include "app/main/mainlayout.h"
#include "app/main/maintexts.h"
#include "app/parts/windowroles.h"

namespace accessibility {

namespace {

using mainlayout::Kind;

// The caption of the frame a control stands in; the window's own controls
// stand in none.
QString FrameCaption(const mainlayout::Control& c) {
    const mainlayout::Control* frame = c.parent ? mainlayout::Find(c.parent) : nullptr;
    return frame && frame->caption ? mainwindow::Tr::tr(frame->caption) : QString();
}

}  // namespace

void ExposeMainWindow(frmMain& window) {
    windowroles::Install();
    for (const auto& c : mainlayout::Controls()) {
        QString name = FrameCaption(c);
        if (c.kind == Kind::ValueBox) {
            // Boxes that share a frame are one per channel.
            if (const int channel = buttons::ChannelOfBox(c.name))
                name = mainwindow::Tr::tr("%1 CH%2").arg(name).arg(channel);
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
