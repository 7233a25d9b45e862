/*
 * Turns the words of the command line into a CliOptions in one pass from left to right. Words are
 * sorted into flags, options that take the next word as their value, and files. Values are stored
 * as raw text, so a bad pass count or pattern still parses and is left to the caller to refuse.
 * The first bad word ends the parse with a message in error and no options.
 */
#include "cli_options.h"

#include <string_view>

namespace velloran::cli {

const char* const kUsage =
    "Usage: velloran-cli [--passes TEXT] [--pattern 0-6] [--custom TEXT] [--delete] FILE\n"
    "Overwrites FILE in place, keeping its length, then optionally deletes it.\n"
    "\n"
    "  --passes TEXT   number of passes (default 3)\n"
    "  --pattern N     0 zeros (0x00), 1 ones (0xFF), 2 random bytes, 3 random letters and\n"
    "                  numbers, 4 random digits, 5 custom byte, 6 custom text (default 0)\n"
    "  --custom TEXT   the byte in hex for pattern 5 (AA, 0x55, &H7F), the text for pattern 6\n"
    "  --delete        delete FILE after a complete run\n"
    "  --help          show this help\n"
    "\n"
    "Exit status: 0 after a complete run, 1 after a failure or an empty file, 2 for bad input.\n";

std::optional<CliOptions> ParseCommandLine(int argc, const char* const* argv, std::string& error) {
    CliOptions options;
    bool onlyFilesFollow = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // The empty test comes before word[0], which an empty view does not have. A lone "-"
        // counts as a file name.
        if (onlyFilesFollow || word.empty() || word[0] != '-' || word == "-") {
            options.Files.emplace_back(word);
            continue;
        }
        if (word == "--") {
            onlyFilesFollow = true;
        } else if (word == "--help" || word == "-h") {
            options.Help = true;
        } else if (word == "--delete") {
            options.DeleteAfter = true;
        } else if (word == "--passes" || word == "--pattern" || word == "--custom") {
            if (i + 1 >= argc) {
                error = "option " + std::string(word) + " needs a value";
                return std::nullopt;
            }
            std::string& target = word == "--passes"    ? options.Passes
                                  : word == "--pattern" ? options.Pattern
                                                        : options.Custom;
            // The value is taken whatever it looks like: "--passes --delete" stores "--delete" as
            // the passes and sets no flag.
            target = argv[++i];
        } else {
            error = "unknown option " + std::string(word);
            return std::nullopt;
        }
    }
    // No file at all is accepted here, since --help needs none.
    if (options.Files.size() > 1) {
        error = "give one file only";
        return std::nullopt;
    }
    return options;
}

}  // namespace velloran::cli
