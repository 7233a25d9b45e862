#pragma once

// Finding the top-level windows of a kind that are on the screen, such as the About dialog that
// the window opens without handing it back.

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace velloran::testing {

template <typename Window>
QList<QPointer<Window>> VisibleWindows() {
    QList<QPointer<Window>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget);
            window != nullptr && window->isVisible()) {
            windows << window;
        }
    }
    return windows;
}

}  // namespace velloran::testing
