#pragma once

#include <string>

namespace velloran {

// What an overwrite run needs from the window that shows it. The run calls these on its own
// thread, which is the window's; any of them may throw, which the run treats as a failure.
class OverwriteView {
public:
    virtual ~OverwriteView() = default;

    // true: the inputs that decide the run stop taking changes and no second run may start.
    virtual void SetBusy(bool busy) = 0;
    // The progress bar shows this share of its width, 0 to 1.
    virtual void ShowProgress(double fraction) = 0;
    // The status line shows exactly this text.
    virtual void SetStatus(const std::string& text) = 0;
    // Handles the window events that are waiting, repaints included.
    virtual void PumpEvents() = 0;
    // Shows the run's one failure message: error icon, OK, the application title.
    virtual void ShowFailure(const std::string& message) = 0;
};

}  // namespace velloran
