// Qt Widgets-backed message boxes, and the Core adapters.
#pragma once

#include <QWidget>

#include "base/seams.h"
#include "qtcore/qtcoreplatform.h"

class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    void Show(const std::string& text, const std::string& title, BoxIcon icon) override;
    bool Ask(const std::string& text, const std::string& title) override;

private:
    // Not owned, and may be null. It is read anew for each box, so SetParent affects later boxes
    // only.
    QWidget* parent_;
};
