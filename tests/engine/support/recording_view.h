#pragma once

// An OverwriteView for tests that keeps every call, in order, as readable text.

#include <functional>
#include <string>
#include <vector>

#include "velloran/run/overwrite_view.h"

namespace velloran::testing {

class RecordingView final : public OverwriteView {
public:
    std::vector<std::string> Calls;     // every call: "SetBusy(true)", "SetStatus(...)", ...
    std::vector<std::string> Statuses;  // the SetStatus texts
    std::vector<double> Progress;       // the ShowProgress fractions
    std::vector<std::string> Failures;  // the ShowFailure messages
    bool Busy = false;
    std::function<void()> OnPump;     // runs inside PumpEvents
    std::function<void()> OnFailure;  // runs while the failure message "shows"

    void SetBusy(bool busy) override {
        Busy = busy;
        Calls.push_back(busy ? "SetBusy(true)" : "SetBusy(false)");
    }
    void ShowProgress(double fraction) override {
        Progress.push_back(fraction);
        Calls.push_back("ShowProgress");
    }
    void SetStatus(const std::string& text) override {
        Statuses.push_back(text);
        Calls.push_back("SetStatus(" + text + ")");
    }
    void PumpEvents() override {
        Calls.push_back("PumpEvents");
        if (OnPump) {
            OnPump();
        }
    }
    void ShowFailure(const std::string& message) override {
        Failures.push_back(message);
        Calls.push_back("ShowFailure");
        if (OnFailure) {
            OnFailure();
        }
    }
};

}  // namespace velloran::testing
