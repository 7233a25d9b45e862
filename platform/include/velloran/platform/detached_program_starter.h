#pragma once

#include "velloran/platform/program_starter.h"

namespace velloran::platform {

// Starts programs as detached processes (QProcess::startDetached), which run on after this
// program ends.
class DetachedProgramStarter final : public ProgramStarter {
public:
    bool Start(const QString& path) override;
};

}  // namespace velloran::platform
