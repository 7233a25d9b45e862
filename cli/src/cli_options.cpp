#include "velloran/cli/cli_options.h"

#include <getopt.h>

#include <string_view>
#include <vector>

#include "velloran/fill/fill_pattern.h"
#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"

namespace velloran::cli {

namespace {

// The help in English, as keys of the catalogue, in blocks that a translator can align and wrap
// as a whole; Usage gives them in the user's language.
// TRANSLATORS: keep the option names and the columns; lines stay within 88 columns.
constexpr const char* kUsageStart = TrNoop(
    "Usage: velloran-cli [options] FILE...\n"
    "       velloran-cli --free-space FOLDER [--passes N] [--pattern 0-6] [--custom TEXT]\n"
    "                    [--trim] [-q] [--report FILE]\n"
    "       velloran-cli --empty-trash [-f] [--passes N] [--pattern 0-6] [--custom TEXT]\n"
    "                    [--verify] [-z] [-q] [--report FILE]\n"
    "Overwrites each FILE in place, keeping its length, then optionally deletes it.\n"
    "With --free-space, fills the free space of the file system that holds FOLDER with the\n"
    "pattern (1 pass unless --passes says otherwise) and releases it at once: this reaches\n"
    "what deleted files and copy-on-write left in the free blocks.\n"
    "With --empty-trash, overwrites and deletes everything in your trash folders.\n"
    "\n"
    "  -n, --passes N     number of passes, 1 to 2147483647 (default 3). Read as the\n"
    "                     window reads it: spaces around it and a leading + are allowed,\n"
    "                     and a fraction (with the locale's decimal separator) is rounded\n"
    "                     to the nearest whole number, a half to the even one: 2.5 gives\n"
    "                     2, 3.5 gives 4, and 0.5 gives 0, which is refused\n");

// TRANSLATORS: keep the option names and the columns; lines stay within 88 columns.
constexpr const char* kUsageOptions = TrNoop(
    "  -z, --zero         finish with a pass of zeros, so the file does not look shredded\n"
    "      --custom TEXT  the byte in hex for pattern 5 (AA, 0x55, &H7F), the text for 6\n"
    "      --verify       read each file back from the device after the last pass\n"
    "      --refuse-unsafe  write nothing when the file system is known to keep the old\n"
    "                     contents elsewhere (copy-on-write, journaled data, overlay, ...)\n"
    "  -u, --delete       delete each file after a complete run, leaving neither its name\n"
    "                     nor its size in the folder; an empty file is just deleted\n"
    "  -r, -R, --recursive  overwrite the files in the folders named, and with --delete\n"
    "                     remove the folders; never follows a symbolic link and never\n"
    "                     enters another file system (a mount point is left alone)\n"
    "  -f, --force        make a read-only file writable first, when it is yours; with\n"
    "                     --empty-trash also empty it without asking\n"
    "  -v, --verbose      a line for each file and each pass\n"
    "  -q, --quiet        only errors and warnings\n"
    "      --report FILE  write a JSON report of the job to FILE (- for the standard\n"
    "                     output): each file's storage, passes, check and deletion\n"
    "      --free-space FOLDER  wipe the free space of FOLDER's file system\n"
    "      --trim         with --free-space: let the disk discard the free blocks afterwards\n"
    "                     (root only), which is what reaches the cells of a flash drive\n"
    "      --empty-trash  overwrite and delete every item in your trash folders (the home\n"
    "                     trash and .Trash-UID or .Trash/UID on each mounted file system),\n"
    "                     each with its .trashinfo; asks first unless -f is given\n"
    "      --help         show this help\n"
    "      --version      show the version\n");

constexpr const char* kUsageNotes = TrNoop(
    "A long option may be shortened to any part of its start that no other option\n"
    "shares (--del for --delete, --pas for --passes).\n"
    "\n"
    "A 'warning:' line says when the old contents will survive the overwrite, or may\n"
    "survive because that cannot be told (network, FUSE, flash storage, a file system\n"
    "that could not say where it wrote). With more than one file each line starts\n"
    "with 'velloran-cli: FILE: ' and a summary ends.\n"
    "\n");

constexpr const char* kUsageExit = TrNoop(
    "Exit status: 0 when every file is complete with no warning; 1 when a file failed\n"
    "or was refused (a --verify mismatch, an empty file without --delete, a refused\n"
    "deletion); 2 for bad input, or a --refuse-unsafe refusal before anything was\n"
    "written; 3 when every file is complete but a warning said that the old contents\n"
    "of some survive or may survive (with --delete: those files were deleted too);\n"
    "128+N when signal N stopped the job.\n"
    "--free-space: 0 complete, 1 failure, 2 refused, 3 complete but the image file\n"
    "that holds the file system keeps copies on copy-on-write storage, 128+N stopped.\n"
    "--empty-trash: as for files; 1 also when the question was not answered yes, or\n"
    "when an item stayed in the trash (named on its line).\n");

// "  --pattern N     0 zeros (0x00), 1 ones (0xFF), ..." from the catalogue, wrapped at 88
// columns under the options' descriptions.
std::string PatternLines() {
    constexpr std::string_view kIndent = "                     ";
    constexpr std::size_t kWidth = 88;
    std::string lines = "      --pattern N    ";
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
        entry += Tr(PatternCatalogue(pattern).CommandName);
        entry += pattern + 1 < kPatternCount ? "," : " " + Tr("(default 0)");
        add(entry);
    }
    return lines + '\n';
}

// The short options are the letters users of shred type; the long-only ones take values past
// every character.
enum OptionKey : int {
    kPasses = 'n',
    kDelete = 'u',
    kZero = 'z',
    kForce = 'f',
    kVerbose = 'v',
    kQuiet = 'q',
    kRecursive = 'r',
    kRecursiveUpper = 'R',
    kHelp = 'h',
    kPattern = 256,
    kCustom,
    kVersion,
    kVerify,
    kRefuseUnsafe,
    kFreeSpace,
    kTrim,
    kReport,
    kEmptyTrash,
};

constexpr option kOptions[] = {
    {"passes", required_argument, nullptr, kPasses},
    {"pattern", required_argument, nullptr, kPattern},
    {"custom", required_argument, nullptr, kCustom},
    {"delete", no_argument, nullptr, kDelete},
    {"zero", no_argument, nullptr, kZero},
    {"force", no_argument, nullptr, kForce},
    {"verbose", no_argument, nullptr, kVerbose},
    {"quiet", no_argument, nullptr, kQuiet},
    {"recursive", no_argument, nullptr, kRecursive},
    {"verify", no_argument, nullptr, kVerify},
    {"refuse-unsafe", no_argument, nullptr, kRefuseUnsafe},
    {"free-space", required_argument, nullptr, kFreeSpace},
    {"trim", no_argument, nullptr, kTrim},
    {"report", required_argument, nullptr, kReport},
    {"empty-trash", no_argument, nullptr, kEmptyTrash},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The long options that the word "--name" or "--name=value" may stand for: the one it spells out,
// or every one it begins.
std::vector<std::string_view> OptionsMeant(std::string_view word) {
    if (!word.starts_with("--")) {
        return {};
    }
    const std::string_view name = word.substr(2, word.find('=') - 2);
    std::vector<std::string_view> meant;
    for (const option& known : kOptions) {
        if (known.name == nullptr) {
            continue;
        }
        const std::string_view full = known.name;
        if (full == name) {
            return {full};
        }
        if (full.starts_with(name)) {
            meant.push_back(full);
        }
    }
    return meant;
}

// Whether key is the key of one of the options above.
bool IsOptionKey(int key) {
    for (const option& known : kOptions) {
        if (known.name != nullptr && known.val == key) {
            return true;
        }
    }
    return false;
}

// Sets what the option key (one of kOptions' keys) asks for. Answers false for any other key:
// a missing value or a word that is no option.
bool SetOption(int key, CliOptions& options) {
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
            options.CustomGiven = true;
            break;
        case kDelete:
            options.DeleteAfter = true;
            break;
        case kZero:
            options.FinalZeros = true;
            break;
        case kForce:
            options.Force = true;
            break;
        case kVerbose:
            options.Verbose = true;
            options.Quiet = false;
            break;
        case kQuiet:
            options.Quiet = true;
            options.Verbose = false;
            break;
        case kRecursive:
        case kRecursiveUpper:
            options.Recursive = true;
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
        case kReport:
            options.Report = optarg;
            break;
        case kEmptyTrash:
            options.EmptyTrash = true;
            break;
        case kHelp:
            options.Help = true;
            break;
        case kVersion:
            options.Version = true;
            break;
        default:
            return false;
    }
    return true;
}

// Sets error to why the word just read (argv[optind - 1]) is no option getopt_long knows.
void DescribeBadOption(char* const* argv, std::string& error) {
    // The word is shown escaped, as names are: it is the user's text, and may carry
    // control characters that would drive the terminal.
    const std::string_view given = argv[optind - 1];
    // optopt is 0 for an unknown or ambiguous long option and the option's own key
    // for a long flag given a value; any other key is an unknown short option, whose
    // cluster may stand after a long option's word.
    const bool longWord = given.starts_with("--") && (optopt == 0 || IsOptionKey(optopt));
    const std::string_view word = longWord ? given : std::string_view();
    const std::vector<std::string_view> meant = OptionsMeant(word);
    if (meant.size() > 1) {
        // "--delete, --passes or --pattern": the list's own joining words are the language's.
        // TRANSLATORS: %1 and %2 are option names, or a list of them.
        std::string list = "--" + std::string(meant[0]);
        for (std::size_t i = 1; i < meant.size(); ++i) {
            const std::string next = "--" + std::string(meant[i]);
            list = i + 1 == meant.size() ? Args(Tr("%1 or %2"), {list, next})
                                         : Args(Tr("%1, %2"), {list, next});
        }
        error = Args(Tr("option %1 is ambiguous: it could be %2"),
                     {ShownName(word.substr(0, word.find('='))), list});
        return;
    }
    if (meant.size() == 1) {
        // A flag given a value ("--delete=yes").
        error = Args(Tr("option %1 takes no value"), {"--" + std::string(meant[0])});
        return;
    }
    // A short option that is unknown is named by optopt; a long one by its word.
    // Built by appending: GCC 12 at -O3 takes "-" + std::string(...) for an
    // overlapping copy and fails the release build with a false -Wrestrict.
    std::string shown;
    if (!word.empty()) {
        shown = ShownName(word);
    } else {
        shown = ShownName(std::string(1, '-') + static_cast<char>(optopt));
    }
    error = Args(Tr("unknown option %1"), {shown});
}

}  // namespace

std::string Usage() {
    return Tr(kUsageStart) + PatternLines() + Tr(kUsageOptions) + Tr(kUsageNotes) + Tr(kUsageExit);
}

std::optional<CliOptions> ParseCommandLine(int argc, char* const* argv, std::string& error) {
    CliOptions options;
    // ":" reports a missing value apart from an unknown option. The messages are ours (opterr
    // off), on one line. Options may stand before or after the file, as with GNU tools.
    opterr = 0;
    optind = 0;
    int key = 0;
    while ((key = getopt_long(argc, argv, ":hn:uzfvqrR", kOptions, nullptr)) != -1) {
        if (SetOption(key, options)) {
            continue;
        }
        if (key == ':') {
            error = Args(Tr("option %1 needs a value"), {ShownName(argv[optind - 1])});
        } else {
            DescribeBadOption(argv, error);
        }
        return std::nullopt;
    }
    for (int i = optind; i < argc; ++i) {
        options.Files.emplace_back(argv[i]);
    }
    return options;
}

}  // namespace velloran::cli
