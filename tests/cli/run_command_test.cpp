// The whole command run in this process, over a small tree of its own: what it answers, what it
// prints where, and what it leaves on disk.

#include "velloran/cli/run_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "read_back.h"
#include "support/engine_test_support.h"

namespace velloran::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "secret contents";

// What a row expects of one file of the tree afterwards.
enum class Left {
    Gone,
    // Still holds kSecret.
    Untouched,
    // Holds as many zero bytes as kSecret has bytes.
    OverwrittenInPlace,
    // Still there, whatever it holds (a link is not followed).
    There,
};

struct CommandCase {
    const char* name;
    // The words after the program's name; "{}" stands for the tree's folder.
    std::vector<std::string> words;
    int exitStatus;
    // Found in the standard output (empty: it stays empty).
    const char* out;
    // Each found in the standard error, in any order, "{}" the tree's folder (none: it stays
    // empty).
    std::vector<std::string> err;
    // Each file of the tree, by its name in the tree, and what must become of it.
    std::vector<std::pair<const char*, Left>> files;
    // Adds to the tree (f, d/a, d/sub/b) before the run.
    void (*arrange)(const fs::path& tree) = nullptr;
    // Each found in the standard error exactly this many times.
    std::vector<std::pair<const char*, int>> times = {};
    // The command's working folder during the run, in the tree (empty: the test's own).
    const char* workIn = "";
    // The tree lies in memory (/dev/shm), where a deep tree takes no disk's time to make, and its
    // names none to erase (each rename of a name is flushed).
    bool inMemory = false;
    // A look at what is left that the file list cannot take (a path longer than PATH_MAX).
    void (*check)(const fs::path& tree) = nullptr;
};

void PrintTo(const CommandCase& row, std::ostream* out) {
    *out << row.name;
}

using velloran::testing::ReadBack;
using velloran::testing::Slurp;

// Storage warnings depend on the disk the tests run on, so they are left out of what is compared.
std::string WithoutWarnings(const std::string& text) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("warning: ") == std::string::npos) {
            kept += line + "\n";
        }
    }
    return kept;
}

// text with its first "{}" replaced by folder.
std::string In(const fs::path& folder, std::string text) {
    if (const std::size_t at = text.find("{}"); at != std::string::npos) {
        text.replace(at, 2, folder.string());
    }
    return text;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// What one run of the command answered and wrote.
struct Ran {
    int status = -1;
    std::string out;
    // The standard error without the storage warnings.
    std::string err;
};

// Runs the command with words after its name, each "{}" the folder given.
Ran RunWords(const std::vector<std::string>& words, const fs::path& folder) {
    std::vector<std::string> line{"velloran-cli"};
    for (const std::string& word : words) {
        line.push_back(In(folder, word));
    }
    std::vector<const char*> args;
    for (const std::string& word : line) {
        args.push_back(word.c_str());
    }
    File out(std::tmpfile(), &std::fclose), err(std::tmpfile(), &std::fclose);
    if (!out || !err) {
        ADD_FAILURE() << "no temporary file for the command's streams";
        return {};
    }
    Ran ran;
    ran.status = RunCommand(args, {out.get(), err.get()});
    ran.out = ReadBack(out.get());
    ran.err = WithoutWarnings(ReadBack(err.get()));
    return ran;
}

void Write(const fs::path& path, const std::string& contents = kSecret) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Makes a chain of folders, each named by name(level), with kSecret in a file f at the bottom,
// through folder descriptors: the chain's path may be longer than any path the system takes.
void MakeChain(const fs::path& top, int levels, std::string (*name)(int)) {
    fs::create_directory(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; fd >= 0 && level <= levels; ++level) {
        const std::string below = name(level);
        const int next = ::mkdirat(fd, below.c_str(), 0755) == 0
                             ? ::openat(fd, below.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0) << "the chain under " << top << " could not be made";
    const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, kSecret, std::strlen(kSecret)),
              static_cast<ssize_t>(std::strlen(kSecret)));
    ::close(file);
}

// 17 levels of 252-byte names: over 4,000 bytes of path, beyond PATH_MAX.
std::string LongLevelName(int level) {
    std::string name = std::to_string(level);
    return std::string(252 - name.size(), '0') + name;
}
std::string ChainLevelName(int) {
    return "d";
}

// Removes the entry name of folder fd and everything below it, through descriptors.
void RemoveBelow(int fd, const char* name) {
    const int below = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below < 0) {
        ::unlinkat(fd, name, 0);
        return;
    }
    std::vector<std::string> names;
    if (DIR* listing = ::fdopendir(::dup(below))) {
        while (const dirent* entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(listing);
    }
    for (const std::string& entry : names) {
        RemoveBelow(below, entry.c_str());
    }
    ::close(below);
    ::unlinkat(fd, name, AT_REMOVEDIR);
}

// The file at the bottom of the 17 long levels holds only zeros, as many as it held bytes; then
// the chain goes, which the tree's own removal could not reach.
void LongChainBottomIsZeros(const fs::path& tree) {
    int fd = ::open((tree / "long").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; fd >= 0 && level <= 17; ++level) {
        const int next =
            ::openat(fd, LongLevelName(level).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0) << "the chain is not whole";
    std::string contents(64, 'x');
    const int file = ::openat(fd, "f", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(file, 0);
    const ssize_t read = ::read(file, contents.data(), contents.size());
    ::close(file);
    ASSERT_GE(read, 0);
    contents.resize(static_cast<std::size_t>(read));
    EXPECT_EQ(contents, std::string(std::strlen(kSecret), '\0'));
    const int top = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    RemoveBelow(top, "long");
    ::close(top);
}

class RunCommandTest : public ::testing::TestWithParam<CommandCase> {
protected:
    void SetUp() override {
        const bool memory = GetParam().inMemory && fs::exists("/dev/shm");
        tree_ =
            std::make_unique<testing::TemporaryFolder>(memory ? fs::path("/dev/shm") : fs::path());
        fs::create_directories(Tree() / "d" / "sub");
        for (const char* name : {"f", "d/a", "d/sub/b"}) {
            Write(Tree() / name);
        }
    }
    void TearDown() override {
        if (!workedIn_.empty()) {
            fs::current_path(workedIn_);
        }
    }

    const fs::path& Tree() const { return tree_->Path(); }

    std::unique_ptr<testing::TemporaryFolder> tree_;
    // The test's own working folder, while a row's run works in the tree.
    fs::path workedIn_;
};

TEST_P(RunCommandTest, AnswersPrintsAndLeavesWhatTheCommandLineAsks) {
    const CommandCase& row = GetParam();
    if (row.arrange != nullptr) {
        ASSERT_NO_FATAL_FAILURE(row.arrange(Tree()));
    }
    if (*row.workIn != '\0') {
        workedIn_ = fs::current_path();
        fs::current_path(Tree() / row.workIn);
    }

    const Ran ran = RunWords(row.words, Tree());

    EXPECT_EQ(ran.status, row.exitStatus) << ran.err;
    if (*row.out == '\0') {
        EXPECT_EQ(ran.out, "");
    } else {
        EXPECT_NE(ran.out.find(row.out), std::string::npos) << ran.out;
    }
    if (row.err.empty()) {
        EXPECT_EQ(ran.err, "");
    }
    for (const std::string& text : row.err) {
        EXPECT_NE(ran.err.find(In(Tree(), text)), std::string::npos) << ran.err;
    }
    for (const auto& [text, count] : row.times) {
        EXPECT_EQ(Occurrences(ran.err, text), static_cast<std::size_t>(count)) << text << " in:\n"
                                                                               << ran.err;
    }
    for (const auto& [name, left] : row.files) {
        const fs::path path = Tree() / name;
        switch (left) {
            case Left::Gone:
                EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << name;
                break;
            case Left::Untouched:
                EXPECT_EQ(Slurp(path), kSecret) << name;
                break;
            case Left::OverwrittenInPlace:
                EXPECT_EQ(Slurp(path), std::string(std::string(kSecret).size(), '\0')) << name;
                break;
            case Left::There:
                EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << name;
                break;
        }
    }
    if (row.check != nullptr) {
        row.check(Tree());
    }
}

// The single run's lines for f, overwritten with one pass of zeros.
constexpr const char* kOnePassDone = "Done. Overwrote 15 bytes x 1 pass(es) with zeros (0x00).\n";
constexpr const char* kNameTheFolder = "Name the folder itself, not \".\" or \"..\".";

INSTANTIATE_TEST_SUITE_P(
    Table, RunCommandTest,
    ::testing::Values(
        CommandCase{"OneFileOverwrittenAndKept",
                    {"-n", "1", "{}/f"},
                    0,
                    "",
                    {kOnePassDone},
                    {{"f", Left::OverwrittenInPlace}, {"d/a", Left::Untouched}}},
        CommandCase{"OneFileOverwrittenAndDeleted",
                    {"-n", "1", "-u", "{}/f"},
                    0,
                    "",
                    {"Done. Overwrote 15 bytes x 1 pass(es) with zeros (0x00).\n"
                     "File overwritten and deleted.\n"},
                    {{"f", Left::Gone}, {"d/a", Left::Untouched}}},
        CommandCase{
            "FolderWithRecursive",
            {"-r", "-u", "-n", "1", "{}/d"},
            0,
            "",
            {"/d/a: File overwritten and deleted.\n", "/d/sub/b: File overwritten and deleted.\n",
             "/d: note: Folder deleted, its name erased.\n", "velloran-cli: 2 complete.\n"},
            {{"d/a", Left::Gone},
             {"d/sub/b", Left::Gone},
             {"d", Left::Gone},
             {"f", Left::Untouched}}},
        CommandCase{"FolderWithoutRecursiveIsRefused",
                    {"-u", "{}/d"},
                    2,
                    "",
                    {"That is a folder, not a file. With -r every file in it is overwritten, "
                     "and with -u the folder and all it holds are deleted afterwards.\n"},
                    {{"d/a", Left::Untouched}, {"d/sub/b", Left::Untouched}}},
        CommandCase{"UnknownOptionIsAUsageError",
                    {"--bogus", "-u", "{}/f"},
                    2,
                    "",
                    {"velloran-cli: unknown option --bogus\nTry 'velloran-cli --help'.\n"},
                    {{"f", Left::Untouched}}},
        CommandCase{"HelpGoesToTheOutput",
                    {"--help", "-u", "{}/f"},
                    0,
                    "Usage: velloran-cli [options] FILE...",
                    {},
                    {{"f", Left::Untouched}}},
        CommandCase{.name = "CustomValueForAPatternThatTakesNoneIsAUsageError",
                    .words = {"--pattern", "2", "--custom", "AA", "{}/f"},
                    .exitStatus = 2,
                    .out = "",
                    .err = {"velloran-cli: --custom: pattern 2 takes no custom value (only 5 and 6 "
                            "do)\nTry 'velloran-cli --help'.\n"},
                    .files = {{"f", Left::Untouched}}},
        CommandCase{.name = "OneOfThreeFilesMissingIsRefusedAndTheOthersRun",
                    .words = {"-n", "1", "{}/f", "{}/missing", "{}/d/a"},
                    .exitStatus = 1,
                    .out = "",
                    .err = {"velloran-cli: {}/missing: That file does not exist.\n",
                            "velloran-cli: 2 complete, 1 refused.\n"},
                    .files = {{"f", Left::OverwrittenInPlace}, {"d/a", Left::OverwrittenInPlace}}},
        CommandCase{.name = "EmptyFileIsDeletedWithDelete",
                    .words = {"-u", "{}/empty"},
                    .exitStatus = 0,
                    .out = "",
                    .err = {"The empty file was deleted, its name erased.\n"},
                    .files = {{"empty", Left::Gone}},
                    .arrange = [](const fs::path& tree) { Write(tree / "empty", ""); }},
        CommandCase{.name = "EmptyFileWithoutDeleteFails",
                    .words = {"{}/empty"},
                    .exitStatus = 1,
                    .out = "",
                    .err = {"File is empty - nothing to overwrite.\n"},
                    .files = {{"empty", Left::There}},
                    .arrange = [](const fs::path& tree) { Write(tree / "empty", ""); }},
        // What the walk refuses to start from is told with the walk's reason, and nothing
        // changes.
        CommandCase{.name = "WalkFromDotIsRefused",
                    .words = {"-n", "1", "-r", "-u", "{}/."},
                    .exitStatus = 2,
                    .out = "",
                    .err = {std::string("velloran-cli: {}/.: ") + kNameTheFolder},
                    .files = {{"f", Left::Untouched}, {"d/a", Left::Untouched}}},
        CommandCase{.name = "WalkFromDotDotIsRefused",
                    .words = {"-n", "1", "-r", "-u", "{}/d/.."},
                    .exitStatus = 2,
                    .out = "",
                    .err = {std::string("velloran-cli: {}/d/..: ") + kNameTheFolder},
                    .files = {{"f", Left::Untouched}, {"d/a", Left::Untouched}}},
        CommandCase{.name = "WalkFromALinkIsRefused",
                    .words = {"-n", "1", "-r", "-u", "{}/l"},
                    .exitStatus = 2,
                    .out = "",
                    .err = {"velloran-cli: {}/l: This is a symbolic link; name the folder itself "
                            "to walk it.\n"},
                    .files = {{"l", Left::There}, {"d/a", Left::Untouched}},
                    .arrange = [](const fs::path& tree) { fs::create_symlink("d", tree / "l"); }},
        CommandCase{
            .name = "LinkOutOfTheTreeIsRemovedNotFollowed",
            .words = {"-n", "1", "-r", "-u", "{}/d"},
            .exitStatus = 0,
            .out = "",
            .err = {"{}/d/out-link: note: A symbolic link, not followed; its name was "
                    "erased and removed.\n"},
            .files = {{"d", Left::Gone}, {"f", Left::Untouched}},
            .arrange =
                [](const fs::path& tree) { fs::create_symlink("../f", tree / "d" / "out-link"); }},
        CommandCase{
            .name = "LinkInsideTheTreeIsLeftAndItsFileRunOnce",
            .words = {"-n", "1", "-r", "{}/d"},
            .exitStatus = 0,
            .out = "",
            .err = {"{}/d/a: Done. Overwrote 15 bytes"},
            .files = {{"d/a", Left::OverwrittenInPlace}, {"d/in-link", Left::There}},
            .arrange = [](const fs::path& tree) { fs::create_symlink("a", tree / "d/in-link"); },
            .times = {{"Done.", 2}}},
        CommandCase{.name = "FifoInsideIsRemovedNotOpened",
                    .words = {"-n", "1", "-r", "-u", "{}/d"},
                    .exitStatus = 0,
                    .out = "",
                    .err = {"{}/d/fifo: note: A named pipe, not opened; its name was erased and "
                            "removed.\n"},
                    .files = {{"d", Left::Gone}},
                    .arrange =
                        [](const fs::path& tree) {
                            ASSERT_EQ(::mkfifo((tree / "d" / "fifo").c_str(), 0600), 0);
                        }},
        CommandCase{
            .name = "HardLinkedFileIsOverwrittenOnce",
            .words = {"-n", "1", "-r", "{}/d"},
            .exitStatus = 0,
            .out = "",
            .err = {"note: Already overwritten"},
            .files = {{"d/a", Left::OverwrittenInPlace}, {"d/a-too", Left::OverwrittenInPlace}},
            .arrange =
                [](const fs::path& tree) {
                    fs::create_hard_link(tree / "d" / "a", tree / "d" / "a-too");
                },
            .times = {{"Done.", 2}}},
        CommandCase{.name = "NameThatIsNotUtf8IsShownEscaped",
                    .words = {"-n", "1", "-r", "-u", "{}/d"},
                    .exitStatus = 0,
                    .out = "",
                    .err = {"{}/d/bad\\xffname: File overwritten and deleted.\n"},
                    .files = {{"d", Left::Gone}},
                    .arrange = [](const fs::path& tree) { Write(tree / "d" / "bad\xffname"); }},
        CommandCase{.name = "FileNamedDirectlyAndThroughItsFolderRunsOnce",
                    .words = {"-n", "1", "-u", "-r", "{}/d/a", "{}/d"},
                    .exitStatus = 0,
                    .out = "",
                    .err = {"velloran-cli: 2 complete.\n"},
                    .files = {{"d", Left::Gone}, {"f", Left::Untouched}},
                    .times = {{"Done.", 2}}},
        CommandCase{.name = "WorkingFolderInsideTheTreeStays",
                    .words = {"-n", "1", "-r", "-u", "{}/d"},
                    .exitStatus = 0,
                    .out = "",
                    .err = {"The folder stays: it is the program's working folder"},
                    .files = {{"d/sub", Left::There}, {"d/sub/b", Left::Gone}, {"d/a", Left::Gone}},
                    .workIn = "d/sub"},
        // Every file is opened through its folder's descriptor: a path longer than PATH_MAX is
        // no obstacle, as it is none for rm -r.
        CommandCase{
            .name = "PathLongerThanPathMaxIsOverwritten",
            .words = {"-q", "-n", "1", "-r", "{}/long"},
            .exitStatus = 0,
            .out = "",
            .err = {},
            .files = {},
            .arrange = [](const fs::path& tree) { MakeChain(tree / "long", 17, LongLevelName); },
            .inMemory = true,
            .check = LongChainBottomIsZeros},
        CommandCase{
            .name = "PathLongerThanPathMaxIsDeleted",
            .words = {"-q", "-n", "1", "-r", "-u", "{}/long"},
            .exitStatus = 0,
            .out = "",
            .err = {},
            .files = {{"long", Left::Gone}},
            .arrange = [](const fs::path& tree) { MakeChain(tree / "long", 17, LongLevelName); },
            .inMemory = true},
        // The walk keeps its own stack: no depth of tree exhausts the call stack.
        CommandCase{
            .name = "ChainOfTenThousandFoldersIsDeleted",
            .words = {"-q", "-n", "1", "-r", "-u", "{}/chain"},
            .exitStatus = 0,
            .out = "",
            .err = {},
            .files = {{"chain", Left::Gone}},
            .arrange =
                [](const fs::path& tree) { MakeChain(tree / "chain", 10000, ChainLevelName); },
            .inMemory = true}),
    [](const auto& row) { return std::string(row.param.name); });

// Names a report may not take, refused with exit status 2 before anything is written: the target
// and the walked folder's file stay as they were, the name stays what it was (a device node or a
// FIFO is never renamed over, a link never followed), and nothing is left in its folder.
struct ReportNameCase {
    const char* name;
    // Makes the name in the folder of names, given with the tree.
    void (*arrange)(const fs::path& names, const fs::path& tree);
    // The report's name; "{}" is the tree.
    const char* report;
    // What the job is asked to erase, after the report's name.
    std::vector<std::string> targets;
    // The refusal's words, after "--report: ".
    const char* words;
    bool needsRoot = false;
};

void PrintTo(const ReportNameCase& row, std::ostream* out) {
    *out << row.name;
}

// What a name is, as far as replacing it would change: its kind, inode and size (empty: none).
std::string EntryOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return "";
    }
    return std::to_string(info.st_mode & S_IFMT) + " " + std::to_string(info.st_ino) + " " +
           std::to_string(info.st_size);
}

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ReportNameTest : public ::testing::TestWithParam<ReportNameCase> {
protected:
    void SetUp() override {
        Write(tree_ / "target");
        Write(tree_ / "sub" / "inside");
        fs::create_symlink("target", tree_ / "link-to-target");
        Write(tree_ / "names" / "old.json", "old report");
    }

    testing::TemporaryFolder tree_;
};

TEST_P(ReportNameTest, IsRefusedBeforeAnythingIsWritten) {
    const ReportNameCase& row = GetParam();
    if (row.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a device node";
    }
    const fs::path names = tree_ / "names";
    if (row.arrange != nullptr) {
        ASSERT_NO_FATAL_FAILURE(row.arrange(names, tree_.Path()));
    }
    const fs::path report = In(tree_.Path(), row.report);
    const std::string entryBefore = EntryOf(report);
    const std::vector<std::string> listingBefore = Listing(names);
    std::vector<std::string> words{"--passes", "1", "--report", report.string()};
    for (const std::string& target : row.targets) {
        words.push_back(target);
    }

    const Ran ran = RunWords(words, tree_.Path());

    EXPECT_EQ(ran.status, 2) << ran.err;
    EXPECT_NE(ran.err.find(std::string("--report: ")), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find(row.words, ran.err.find("--report: ")), std::string::npos) << ran.err;
    EXPECT_EQ(Slurp(tree_ / "target"), kSecret);
    EXPECT_EQ(Slurp(tree_ / "sub" / "inside"), kSecret);
    EXPECT_EQ(EntryOf(report), entryBefore);
    EXPECT_EQ(Listing(names), listingBefore);
}

constexpr const char* kErasedByTheJob =
    "The report cannot be written to a file that the job erases";

INSTANTIATE_TEST_SUITE_P(
    Table, ReportNameTest,
    ::testing::Values(
        ReportNameCase{"MissingFolder",
                       nullptr,
                       "{}/names/no-such-folder/r.json",
                       {"{}/target"},
                       "No such file or directory"},
        ReportNameCase{"Folder",
                       [](const fs::path& names, const fs::path&) {
                           fs::create_directory(names / "folder.json");
                       },
                       "{}/names/folder.json",
                       {"{}/target"},
                       "is a folder, not a regular file"},
        ReportNameCase{"Fifo",
                       [](const fs::path& names, const fs::path&) {
                           ASSERT_EQ(::mkfifo((names / "fifo").c_str(), 0600), 0);
                       },
                       "{}/names/fifo",
                       {"{}/target"},
                       "is a FIFO, not a regular file"},
        ReportNameCase{"Device",
                       [](const fs::path& names, const fs::path&) {
                           ASSERT_EQ(
                               ::mknod((names / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                       },
                       "{}/names/null",
                       {"{}/target"},
                       "is a device, not a regular file",
                       true},
        ReportNameCase{"LinkToAFile",
                       [](const fs::path& names, const fs::path&) {
                           fs::create_symlink("old.json", names / "link.json");
                       },
                       "{}/names/link.json",
                       {"{}/target"},
                       "is a symbolic link"},
        ReportNameCase{"LinkToTheStandardOutput",
                       [](const fs::path& names, const fs::path&) {
                           fs::create_symlink("/proc/self/fd/1", names / "stdout");
                       },
                       "{}/names/stdout",
                       {"{}/target"},
                       "is a symbolic link"},
        ReportNameCase{"TheTarget", nullptr, "{}/target", {"{}/target"}, kErasedByTheJob},
        ReportNameCase{
            "LinkToTheTarget", nullptr, "{}/link-to-target", {"{}/target"}, kErasedByTheJob},
        ReportNameCase{"InsideAWalkedFolder",
                       nullptr,
                       "{}/sub/r.json",
                       {"-r", "{}/sub"},
                       "The report cannot be written inside a folder"},
        ReportNameCase{"HardLinkReachedByTheWalk",
                       [](const fs::path& names, const fs::path& tree) {
                           fs::create_hard_link(tree / "sub" / "inside", names / "linked.json");
                       },
                       "{}/names/linked.json",
                       {"-r", "{}/sub"},
                       kErasedByTheJob}),
    [](const auto& row) { return std::string(row.param.name); });

// The mode and owner of the report: an existing one keeps its own, a new one is its owner's only
// whatever the umask (it lists paths, the host and disk serial numbers).
struct ReportModeCase {
    const char* name;
    // An existing report, its owner's uid and mode; none when absent.
    std::optional<uid_t> owner;
    mode_t mode;
    // The report's owner afterwards (absent: the test's user) and mode.
    std::optional<uid_t> expectedOwner;
    mode_t expectedMode;
};

void PrintTo(const ReportModeCase& row, std::ostream* out) {
    *out << row.name;
}

// nobody, whom Debian gives this number.
constexpr uid_t kNobody = 65534;

class ReportModeTest : public ::testing::TestWithParam<ReportModeCase> {
protected:
    void TearDown() override { ::umask(umask_); }

    testing::TemporaryFolder tree_;
    mode_t umask_ = ::umask(022);
};

TEST_P(ReportModeTest, KeepsAnExistingReportsOwnerAndModeOrIsTheOwnersOnly) {
    const ReportModeCase& row = GetParam();
    if (row.owner.value_or(::geteuid()) != ::geteuid() && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the old report to another user";
    }
    Write(tree_ / "kept");
    const fs::path report = tree_ / "report.json";
    if (row.owner) {
        Write(report, "old report");
        ASSERT_EQ(::chown(report.c_str(), *row.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(report.c_str(), row.mode), 0);
    }

    const Ran ran =
        RunWords({"--passes", "1", "--report", report.string(), "{}/kept"}, tree_.Path());

    EXPECT_EQ(ran.status, 0) << ran.err;
    struct stat info {};
    ASSERT_EQ(::stat(report.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, row.expectedOwner.value_or(::geteuid()));
    EXPECT_EQ(info.st_mode & 07777, row.expectedMode);
    EXPECT_NE(Slurp(report), "old report");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportModeTest,
    ::testing::Values(ReportModeCase{"NewReport", std::nullopt, 0, std::nullopt, 0600},
                      ReportModeCase{"Existing0640", ::geteuid(), 0640, std::nullopt, 0640},
                      ReportModeCase{"AnotherUsers0600", kNobody, 0600, kNobody, 0600}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velloran::cli
