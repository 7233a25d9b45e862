#pragma once

#include "velloran/run/run_events.h"

namespace velloran {

// What an overwrite run needs from the window that shows it. The run tells what happens as data
// (run_events.h); the view chooses the words. The run calls these on its own thread, which is the
// window's; any of them may throw, which the run treats as a failure.
class OverwriteView {
public:
    virtual ~OverwriteView() = default;

    // true: the inputs that decide the run stop taking changes and no second run may start.
    virtual void SetBusy(bool busy) = 0;
    // The run has got this far: after every chunk written or read back.
    virtual void ShowProgress(const RunProgress& progress) = 0;
    // Handles the window events that are waiting, repaints included.
    virtual void PumpEvents() = 0;
    // The run's one failure, before its end: a window shows it in a message box.
    virtual void ShowFailure(const RunFailure& failure) = 0;
    // How the run ended, once, just before it leaves the busy state.
    virtual void ShowEnd(const RunEnd& end) = 0;
};

}  // namespace velloran
