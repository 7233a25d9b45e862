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
    bool DeleteAfter = false;
    // Read the file back from the device after the last pass and compare.
    bool Verify = false;
    // Refuse to write when the storage is known to keep the old contents.
    bool RefuseUnsafe = false;
    // --free-space FOLDER: wipe the free space of FOLDER's file system instead of a file.
    std::optional<std::string> FreeSpace;
    // With --free-space: discard the free blocks afterwards (root only).
    bool Trim = false;
    bool Help = false;
    bool Version = false;
    std::vector<std::string> Files;
};

// Reads argv[1..] the way GNU tools do (getopt_long: "--passes 3" and "--passes=3", "--" before a
// file that starts with a hyphen). Returns nothing and sets error to a one-line reason when the
// words themselves are off (an unknown option, an option without its value, more than one file);
// the values are checked later, by the same check as the window's overwrite command. Not
// reentrant: getopt keeps its state in globals.
std::optional<CliOptions> ParseCommandLine(int argc, char* const* argv, std::string& error);

// The text of --help: the options, the patterns from the catalogue, and the exit statuses.
std::string Usage();

}  // namespace velloran::cli
