// velloran-cli: the overwrite engine as a command, for scripts and for measuring it.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "cli_options.h"
#include "terminal_view.h"
#include "velloran/fill_pattern.h"
#include "velloran/input_checks.h"
#include "velloran/overwrite_run.h"
#include "velloran/posix_file_services.h"

namespace {

using namespace velloran;

// These values are the exit statuses that the help text promises, so the two change together.
enum ExitStatus : int { kCompleted = 0, kNotCompleted = 1, kBadInput = 2 };

int BadInput(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return kBadInput;
}

// The pattern number as the list index it stands for: exactly one digit, 0 to 6.
std::int32_t ReadPattern(const std::string& text) {
    // Spaces around the digit are dropped first: " 4 " gives '4' - '0' = 4, while "12" has two
    // characters and gives -1.
    const std::string_view trimmed = TrimSpaces(text);
    if (trimmed.size() != 1 || trimmed[0] < '0' || trimmed[0] >= '0' + kPatternCount) {
        return -1;
    }
    return trimmed[0] - '0';
}

}  // namespace

int main(int argc, char** argv) {
    // A C++ program starts in the "C" locale; this switches to the user's, and has to come before
    // any code that depends on it.
    std::setlocale(LC_ALL, "");

    std::string error;
    const auto options = cli::ParseCommandLine(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "velloran-cli: %s\nTry 'velloran-cli --help'.\n", error.c_str());
        return kBadInput;
    }
    if (options->Help) {
        std::fputs(cli::kUsage, stdout);
        return kCompleted;
    }

    // The same checks, in the same order and words, as the window's "Overwrite File" command.
    const std::string path(TrimSpaces(options->Files.empty() ? "" : options->Files[0]));
    // A missing file argument and one that trims to nothing both end here.
    if (path.empty()) {
        return BadInput("Choose a file first.");
    }
    if (!FileExists(path)) {
        return BadInput("That file does not exist.");
    }
    const std::int32_t passes = GetPassCount(options->Passes);
    if (passes < 1) {
        return BadInput("Enter a number of passes (1 or more).");
    }
    // A bad pattern is not refused at once: -1 matches neither custom pattern and falls through to
    // the last branch below, still ahead of any writing.
    const std::int32_t pattern = ReadPattern(options->Pattern);
    FillSources sources;
    if (pattern == PatternCustomByte) {
        std::uint8_t value = 0;
        if (!ParseHexByte(options->Custom, value)) {
            return BadInput(
                "Enter a byte value in hex from 00 to FF (for example AA, 0x55 or &H7F).");
        }
        // A custom byte becomes a one-byte sequence, so both custom patterns hand over their data
        // in the same field.
        sources.CustomBytes = {value};
    } else if (pattern == PatternCustomText) {
        if (options->Custom.empty()) {
            return BadInput("Enter the text to overwrite the file with.");
        }
        // Arguments arrive in the locale's narrow encoding already: the bytes are the text.
        sources.CustomBytes.assign(options->Custom.begin(), options->Custom.end());
    } else if (pattern < 0) {
        return BadInput("Choose what to overwrite the file with.");
    }
    // Filled for every pattern, so the run finds its sources ready whichever one was chosen.
    sources.AlphabetBytes = BuildAlphabetBytes();
    sources.Random.SeedFromClock();

    // When stderr goes to a log or a pipe, the status is printed line by line instead of being
    // rewritten in place.
    cli::TerminalView view(stderr, ::isatty(STDERR_FILENO) == 1,
                           std::string(PatternCatalogue(pattern).ListLabel));
    PosixFileServices files;
    OverwriteContext context{view, files, sources};
    // Returning here also skips the deletion, so a file whose run did not complete is kept even
    // with --delete.
    if (!OverwriteFile(path, passes, pattern, context)) {
        return kNotCompleted;
    }
    if (!options->DeleteAfter) {
        return kCompleted;
    }
    try {
        files.DeleteFile(path);
    } catch (const FileError& failure) {
        // The overwrite itself is complete at this point, but the exit status is still 1, so that
        // a script notices the file is still there.
        view.PrintLine("File overwritten, but could not be deleted.");
        view.PrintLine(failure.what());
        return kNotCompleted;
    }
    view.PrintLine("File overwritten and deleted.");
    return kCompleted;
}
