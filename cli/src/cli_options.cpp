#include "velloran/cli/cli_options.h"

#include <getopt.h>

#include <string_view>

#include "velloran/fill/fill_pattern.h"

namespace velloran::cli {

namespace {

constexpr std::string_view kUsageStart =
    "Usage: velloran-cli [--passes TEXT] [--pattern 0-6] [--custom TEXT] [--verify]\n"
    "                    [--refuse-unsafe] [--delete] FILE\n"
    "       velloran-cli --free-space FOLDER [--passes TEXT] [--pattern 0-6] [--custom TEXT]\n"
    "                    [--trim]\n"
    "Overwrites FILE in place, keeping its length, then optionally deletes it.\n"
    "With --free-space, fills the free space of the file system that holds FOLDER with the\n"
    "pattern (1 pass unless --passes says otherwise) and releases it at once: this reaches\n"
    "what deleted files and copy-on-write left in the free blocks.\n"
    "\n"
    "  --passes TEXT   number of passes (default 3)\n";

constexpr std::string_view kUsageRest =
    "  --custom TEXT   the byte in hex for pattern 5 (AA, 0x55, &H7F), the text for pattern 6\n"
    "  --verify        read FILE back from the device after the last pass and compare\n"
    "  --refuse-unsafe write nothing when the file system is known to keep the old\n"
    "                  contents elsewhere (copy-on-write, journaled data, overlay, ...)\n"
    "  --delete        delete FILE after a complete run, leaving neither its name nor\n"
    "                  its size in the folder\n"
    "  --free-space FOLDER  wipe the free space of FOLDER's file system\n"
    "  --trim          with --free-space: let the disk discard the free blocks afterwards\n"
    "                  (root only), which is what reaches the cells of a flash drive\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "\n"
    "Before the run a 'warning:' line says when the old contents will survive the\n"
    "overwrite or when that cannot be told (network, FUSE, flash storage).\n"
    "\n"
    "Exit status: 0 after a complete run, 1 after a failure (a --verify mismatch too), an\n"
    "empty file or a refused deletion, 2 for bad input or a --refuse-unsafe refusal, 3 after\n"
    "a complete run when the old contents may survive (the file system wrote elsewhere, or\n"
    "keeps copies by design), 128+N when signal N stopped the run part way. --free-space: 0\n"
    "complete, 1 failure, 2 refused, 128+N stopped.\n";

// "  --pattern N     0 zeros (0x00), 1 ones (0xFF), ..." from the catalogue, wrapped at 88
// columns under the options' descriptions.
std::string PatternLines() {
    constexpr std::string_view kIndent = "                  ";
    constexpr std::size_t kWidth = 88;
    std::string lines = "  --pattern N     ";
    std::size_t column = lines.size();
    auto add = [&](std::string_view words) {
        std::size_t start = 0;
        while (start < words.size()) {
            std::size_t end = words.find(' ', start);
            if (end == std::string_view::npos) {
                end = words.size();
            }
            const std::string_view word = words.substr(start, end - start);
            if (column > kIndent.size() && column + 1 + word.size() > kWidth) {
                lines += '\n';
                lines += kIndent;
                column = kIndent.size();
            } else if (column > kIndent.size()) {
                lines += ' ';
                ++column;
            }
            lines += word;
            column += word.size();
            start = end + 1;
        }
    };
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        std::string entry = std::to_string(pattern) + " ";
        entry += PatternCatalogue(pattern).CommandName;
        entry += pattern + 1 < kPatternCount ? "," : " (default 0)";
        add(entry);
    }
    return lines + '\n';
}

enum OptionKey : int {
    kPasses = 'p',
    kPattern = 't',
    kCustom = 'c',
    kDelete = 'd',
    kHelp = 'h',
    kVersion = 'V',
    kVerify = 'v',
    kRefuseUnsafe = 'r',
    kFreeSpace = 'f',
    kTrim = 'T'
};

constexpr option kOptions[] = {
    {"passes", required_argument, nullptr, kPasses},
    {"pattern", required_argument, nullptr, kPattern},
    {"custom", required_argument, nullptr, kCustom},
    {"delete", no_argument, nullptr, kDelete},
    {"verify", no_argument, nullptr, kVerify},
    {"refuse-unsafe", no_argument, nullptr, kRefuseUnsafe},
    {"free-space", required_argument, nullptr, kFreeSpace},
    {"trim", no_argument, nullptr, kTrim},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

std::string Usage() {
    std::string usage(kUsageStart);
    usage += PatternLines();
    usage += kUsageRest;
    return usage;
}

std::optional<CliOptions> ParseCommandLine(int argc, char* const* argv, std::string& error) {
    CliOptions options;
    // ":" reports a missing value apart from an unknown option. The messages are ours (opterr
    // off), on one line. Options may stand before or after the file, as with GNU tools.
    opterr = 0;
    optind = 0;
    int key = 0;
    while ((key = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
        switch (key) {
            case kPasses:
                options.Passes = optarg;
                options.PassesGiven = true;
                break;
            case kPattern:
                options.Pattern = optarg;
                break;
            case kCustom:
                options.Custom = optarg;
                break;
            case kDelete:
                options.DeleteAfter = true;
                break;
            case kVerify:
                options.Verify = true;
                break;
            case kRefuseUnsafe:
                options.RefuseUnsafe = true;
                break;
            case kFreeSpace:
                options.FreeSpace = optarg;
                break;
            case kTrim:
                options.Trim = true;
                break;
            case kHelp:
                options.Help = true;
                break;
            case kVersion:
                options.Version = true;
                break;
            case ':':
                error = "option " + std::string(argv[optind - 1]) + " needs a value";
                return std::nullopt;
            default:
                // A short option that is unknown is named by optopt; a long one by its word.
                // Built by appending: GCC 12 at -O3 takes "-" + std::string(...) for an
                // overlapping copy and fails the release build with a false -Wrestrict.
                error = "unknown option ";
                if (optopt != 0) {
                    error += '-';
                    error += static_cast<char>(optopt);
                } else {
                    error += argv[optind - 1];
                }
                return std::nullopt;
        }
    }
    for (int i = optind; i < argc; ++i) {
        options.Files.emplace_back(argv[i]);
    }
    if (options.Files.size() > 1) {
        error = "give one file only";
        return std::nullopt;
    }
    return options;
}

}  // namespace velloran::cli
