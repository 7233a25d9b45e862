#pragma once

// Starting another program, such as the system information tool.

#include <QString>

namespace velloran::platform {

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;

    // Starts the program at path with no arguments and returns at once, without waiting for it.
    // The path is one name: it is never split at spaces nor handed to a shell. It must be
    // absolute, so that nothing is picked up from the current folder or from PATH. Returns false
    // when the program could not be started: an empty or relative path, no such file, a file that
    // cannot be run.
    virtual bool Start(const QString& path) = 0;
};

}  // namespace velloran::platform
