/*
 * Handles waiting events at a limited rate during long work, and switches a window between its
 * busy and idle looks.
 */
#include "velloran/app/run_pacing.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace velloran::app {

void EventPump::Pump() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kInterval) {
        return;
    }
    // Set before the events are handled, so a Pump() nested in one of their handlers returns at
    // once until kInterval has passed.
    last_ = now;
    QCoreApplication::processEvents();
}

// Changes only the caption of runButton; whether it can be clicked stays as it was, unless inputs
// holds it too.
void ShowBusy(QWidget& window, std::initializer_list<QWidget*> inputs, QPushButton& runButton,
              const QString& busyCaption, const QString& idleCaption, bool busy) {
    for (QWidget* input : inputs) {
        input->setEnabled(!busy);
    }
    runButton.setText(busy ? busyCaption : idleCaption);
    if (busy) {
        window.setCursor(Qt::WaitCursor);
    } else {
        window.unsetCursor();
    }
}

}  // namespace velloran::app
