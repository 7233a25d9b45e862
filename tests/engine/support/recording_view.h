#pragma once

// An OverwriteView for tests that keeps every event, in order, as the run sent it and as a front
// end words it (run_texts.h).

#include <functional>
#include <string>
#include <vector>

#include "velloran/run/overwrite_view.h"
#include "velloran/run/run_texts.h"

namespace velloran::testing {

class RecordingView final : public OverwriteView {
public:
    // Every call, worded: "SetBusy(true)", "ShowProgress(Pass 1 of 2  -  33%)", "ShowEnd(Done.
    // ...)", "ShowFailure", "PumpEvents".
    std::vector<std::string> Calls;
    std::vector<std::string> Statuses;  // the status line's texts: progress and end, worded
    std::vector<double> Progress;       // the bar: each progress's fraction, and the end's bar
    std::vector<RunProgress> Steps;     // the progress events as sent
    std::vector<std::string> Failures;  // the failure messages, worded
    std::vector<RunFailure> FailureEvents;
    std::vector<RunEnd> Ends;
    bool Busy = false;
    std::function<void()> OnPump;     // runs inside PumpEvents
    std::function<void()> OnFailure;  // runs while the failure message "shows"
    NumberFormat Numbers{",", "."};

    void SetBusy(bool busy) override {
        Busy = busy;
        Calls.push_back(busy ? "SetBusy(true)" : "SetBusy(false)");
    }
    void ShowProgress(const RunProgress& progress) override {
        Steps.push_back(progress);
        Progress.push_back(progress.Fraction);
        Statuses.push_back(ProgressText(progress));
        Calls.push_back("ShowProgress(" + Statuses.back() + ")");
    }
    void PumpEvents() override {
        Calls.push_back("PumpEvents");
        if (OnPump) {
            OnPump();
        }
    }
    void ShowFailure(const RunFailure& failure) override {
        FailureEvents.push_back(failure);
        Failures.push_back(FailureMessage(failure, Numbers));
        Calls.push_back("ShowFailure");
        if (OnFailure) {
            OnFailure();
        }
    }
    // The bar as a window shows it: full, empty after a failure, left where it was on a stop.
    void ShowEnd(const RunEnd& end) override {
        Ends.push_back(end);
        if (end.Ending != RunEnding::Stopped) {
            Progress.push_back(end.Ending == RunEnding::Failed ? 0.0 : 1.0);
        }
        Statuses.push_back(EndText(end, Numbers));
        Calls.push_back("ShowEnd(" + Statuses.back() + ")");
    }
};

}  // namespace velloran::testing
