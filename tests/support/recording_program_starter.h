#pragma once

// A ProgramStarter for tests: starts nothing, keeps every path it was asked to start, and
// succeeds only for the paths the test made startable, as a real start fails for a program that
// is not there.

#include <set>
#include <vector>

#include "velloran/platform/program_starter.h"

namespace velloran::platform {

class RecordingProgramStarter final : public ProgramStarter {
public:
    void MakeStartable(const QString& path) { startable_.insert(path); }
    const std::vector<QString>& Attempts() const { return attempts_; }

    bool Start(const QString& path) override {
        attempts_.push_back(path);
        return startable_.contains(path);
    }

private:
    std::set<QString> startable_;
    std::vector<QString> attempts_;
};

}  // namespace velloran::platform
