#pragma once

// A JobView for tests that keeps every event a job sends, as sent, and lets a test act when a
// file's run begins.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velloran/job/job.h"

namespace velloran::testing {

class RecordingJobView final : public JobView {
public:
    std::vector<JobEvent> Events;
    // The files whose runs began, in order.
    std::vector<std::string> Begun;
    // Called with the file's number when its run begins.
    std::function<void(std::uint64_t)> OnBeginFile;

    void SetBusy(bool) override {}
    void ShowProgress(const RunProgress&) override {}
    void PumpEvents() override {}
    void ShowFailure(const RunFailure&) override {}
    void ShowEnd(const RunEnd&) override {}
    void BeginFile(const std::string& path, std::uint64_t number, std::uint64_t, std::uint64_t,
                   std::uint64_t, std::uint64_t) override {
        Begun.push_back(path);
        if (OnBeginFile) {
            OnBeginFile(number);
        }
    }
    void Event(const JobEvent& event) override { Events.push_back(event); }

    // Every event worded as a front end words it, one line each: "path: words".
    std::string All() const {
        std::string text;
        for (const JobEvent& event : Events) {
            for (const std::string& line : JobEventLines(event)) {
                text += event.Path + ": " + line + "\n";
            }
        }
        return text;
    }
};

}  // namespace velloran::testing
