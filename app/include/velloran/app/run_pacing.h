#pragma once

// What a window does while a run of the engine holds its thread: it lets the waiting events
// through now and then, and it shows itself busy. The main window and the free-space dialog share
// it.

#include <QString>
#include <chrono>
#include <initializer_list>

class QPushButton;
class QWidget;

namespace velloran::app {

// Lets the window events through at most every kInterval. A run calls Pump after every chunk,
// tens of thousands of times a second, and each round of events costs about as much as writing a
// chunk to memory; an event waits at most kInterval and one chunk, which no one can see or feel.
class EventPump {
public:
    static constexpr std::chrono::milliseconds kInterval{5};

    // Handles the events that are waiting, repaints included, when kInterval has passed since it
    // last did; otherwise returns at once.
    void Pump();

private:
    std::chrono::steady_clock::time_point last_{};
};

// Shows window as busy or not: while busy, inputs are disabled, runButton reads busyCaption and
// the pointer over the window is the busy one; otherwise the inputs are enabled again, runButton
// reads idleCaption and the pointer is the usual one.
void ShowBusy(QWidget& window, std::initializer_list<QWidget*> inputs, QPushButton& runButton,
              const QString& busyCaption, const QString& idleCaption, bool busy);

}  // namespace velloran::app
