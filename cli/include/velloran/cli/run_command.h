#pragma once

// velloran-cli as a function: the command line read, checked and run, every line written to the
// streams given, and the exit status answered, so that a test can run the whole command in its
// own process. main() adds only what belongs to the process (its standard descriptors, the
// locale).

#include <cstdio>
#include <span>

namespace velloran::cli {

// Where the command writes: --help, --version and a report to "-" on Out; every other line
// (progress, results, refusals) on Err, which is also asked whether it is a terminal.
struct CommandStreams {
    std::FILE* Out = stdout;
    std::FILE* Err = stderr;
    // Where the answer to a question (--empty-trash without -f) is read.
    std::FILE* In = stdin;
};

// Runs the command line args (args[0] the program's name, as in argv) and answers its exit
// status: 0 done, 1 not done, 2 bad input (nothing changed), 3 done but the old contents may
// survive, 128 + N stopped by signal N. Installs the stop signals' handlers (SIGINT, SIGTERM,
// SIGHUP) and ignores SIGPIPE, once the command line is known to ask for work. The free-space
// wipe (--free-space) still writes to the process's own standard output and error. Not
// reentrant: the command line is read with getopt, which keeps its state in globals.
int RunCommand(std::span<const char* const> args, const CommandStreams& streams = {});

}  // namespace velloran::cli
