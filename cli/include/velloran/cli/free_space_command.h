#pragma once

// velloran-cli --free-space FOLDER: wipes the free space of the file system that holds FOLDER.

#include <csignal>

#include "velloran/cli/cli_options.h"
#include "velloran/run/stop_request.h"

namespace velloran::cli {

// Checks the options (passes default to 1 here, not 3) and the report's path, opens the folder,
// prints the mount point that will be wiped and what the user should know, wipes, and prints the
// outcome, all on stderr; with --report, writes the wipe's report (version is the program's).
// Returns the exit status: 0 complete, 1 failure, 2 refused (bad input, an option of the file
// job, a file system that cannot be wiped), 3 complete but the image file that holds the file
// system keeps copies in its own storage, 128 + stopSignal when stop was requested. The caller has
// installed the signal handlers that set stop and stopSignal.
int RunFreeSpaceCommand(const CliOptions& options, const StopRequest& stop,
                        const volatile std::sig_atomic_t& stopSignal, const char* version);

}  // namespace velloran::cli
