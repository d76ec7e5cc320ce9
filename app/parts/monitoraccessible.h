// What assistive technology reads of the monitor pane.
#pragma once

#include <QAccessibleInterface>

namespace monitoraccessible {

// For QAccessible::installFactory: the text interface of a MonitorView.
QAccessibleInterface* Factory(const QString& key, QObject* object);

}  // namespace monitoraccessible
