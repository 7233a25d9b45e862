#pragma once

// velloran-cli --free-space FOLDER: wipes the free space of the file system that holds FOLDER.

#include <csignal>

#include "velloran/cli/cli_options.h"
#include "velloran/run/stop_request.h"

namespace velloran::cli {

// Checks the options (passes default to 1 here, not 3), opens the folder, prints the mount point
// that will be wiped and what the user should know, wipes, and prints the outcome, all on stderr.
// Returns the exit status: 0 complete, 1 failure, 2 refused (bad input, a file system that
// cannot be wiped), 128 + stopSignal when stop was requested. The caller has installed the
// signal handlers that set stop and stopSignal.
int RunFreeSpaceCommand(const CliOptions& options, const StopRequest& stop,
                        const volatile std::sig_atomic_t& stopSignal);

}  // namespace velloran::cli
