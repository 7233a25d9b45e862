#pragma once

// A ProgramExit for tests: ends nothing, counts the calls.

#include "velloran/platform/program_exit.h"

namespace velloran::platform {

class RecordingProgramExit final : public ProgramExit {
public:
    int Calls() const { return calls_; }

    void EndNow() override { ++calls_; }

private:
    int calls_ = 0;
};

}  // namespace velloran::platform
