#pragma once

// The command line of velloran-cli.

#include <optional>
#include <string>
#include <vector>

namespace velloran::cli {

struct CliOptions {
    std::string Passes = "3";
    // Whether --passes was given: the free-space wipe has a default of its own.
    bool PassesGiven = false;
    std::string Pattern = "0";
    std::string Custom;
    // --custom was given, even as an empty text: refused with a pattern that takes no value.
    bool CustomGiven = false;
    bool DeleteAfter = false;
    // Walk the folders among the files (-r); without it a folder is refused.
    bool Recursive = false;
    // A last pass of zeros after the chosen passes (-z).
    bool FinalZeros = false;
    // Make a read-only file writable first when the user owns it (-f).
    bool Force = false;
    // -v: a line per file and pass; -q: only errors and warnings.
    bool Verbose = false;
    bool Quiet = false;
    // Read the file back from the device after the last pass and compare.
    bool Verify = false;
    // Refuse to write when the storage is known to keep the old contents.
    bool RefuseUnsafe = false;
    // --report FILE: write the job's report there ("-": the standard output).
    std::optional<std::string> Report;
    // --free-space FOLDER: wipe the free space of FOLDER's file system instead of a file.
    std::optional<std::string> FreeSpace;
    // With --free-space: discard the free blocks afterwards (root only).
    bool Trim = false;
    // --empty-trash: erase everything in the user's trash folders for good.
    bool EmptyTrash = false;
    bool Help = false;
    bool Version = false;
    std::vector<std::string> Files;
};

// Reads argv[1..] the way GNU tools do (getopt_long: "--passes 3" and "--passes=3", "--" before a
// file that starts with a hyphen). Returns nothing and sets error to a one-line reason when the
// words themselves are off (an unknown option, an option without its value);
// the values are checked later, by the same check as the window's overwrite command. Not
// reentrant: getopt keeps its state in globals.
std::optional<CliOptions> ParseCommandLine(int argc, char* const* argv, std::string& error);

// The text of --help: the options, the patterns from the catalogue, and the exit statuses.
std::string Usage();

}  // namespace velloran::cli
