#pragma once

// The command line of velloran-cli.

#include <optional>
#include <string>
#include <vector>

namespace velloran::cli {

struct CliOptions {
    std::string Passes = "3";
    std::string Pattern = "0";
    std::string Custom;
    bool DeleteAfter = false;
    bool Help = false;
    std::vector<std::string> Files;
};

// Reads argv[1..]. Returns nothing and sets error to a one-line reason when the words themselves
// are off (an unknown option, an option without its value); the values are checked later, in the
// same order as the window's overwrite command checks them.
std::optional<CliOptions> ParseCommandLine(int argc, const char* const* argv, std::string& error);

extern const char* const kUsage;

}  // namespace velloran::cli
