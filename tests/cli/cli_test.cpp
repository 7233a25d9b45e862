// velloran-cli as a whole process on real files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "read_back.h"
#include "support/engine_test_support.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/run/run_texts.h"
#include "velloran/text/translation.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitStatus = -1;
    std::string out, err;
    // The "warning: " lines about the storage, taken out of err: whether they come depends on
    // the disk the tests run on (a flash disk gets one before every run).
    std::string warnings;
};

using velloran::testing::Slurp;

struct RunOptions {
    // Put before the program on the command line (e.g. a tool that drops privileges).
    std::vector<std::string> wrapper;
    // Added to the environment.
    std::vector<std::string> environment;
    // Standard error into a pipe whose reader is already gone.
    bool stderrToClosedPipe = false;
    // Standard descriptors the program starts without.
    std::vector<int> closed;
};

RunOptions Wrapped(std::vector<std::string> wrapper) {
    RunOptions options;
    options.wrapper = std::move(wrapper);
    return options;
}

// Runs the program under strace with these arguments. Leak checking stays off in the traced
// program: LeakSanitizer cannot work under ptrace and would fail a sanitizer build's run.
RunOptions Traced(const std::vector<std::string>& straceArguments) {
    std::vector<std::string> wrapper{"strace"};
    wrapper.insert(wrapper.end(), straceArguments.begin(), straceArguments.end());
    RunOptions options = Wrapped(std::move(wrapper));
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    options.environment.push_back("ASAN_OPTIONS=" +
                                  (sanitizerOptions != nullptr && *sanitizerOptions != '\0'
                                       ? std::string(sanitizerOptions) + ":"
                                       : std::string()) +
                                  "detect_leaks=0");
    return options;
}

class CliTest : public ::testing::Test {
protected:
    // A test may take the folder's rights away; they come back so that it can be removed.
    void TearDown() override { fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add); }

    fs::path MakeFile(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Starts the program with args; its standard streams go to files in the test's folder.
    pid_t Start(const std::vector<std::string>& args, const RunOptions& options = {}) {
        const fs::path outPath = dir_ / "stdout", errPath = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        int pipeEnds[2] = {-1, -1};
        if (options.stderrToClosedPipe) {
            EXPECT_EQ(::pipe(pipeEnds), 0);
            ::close(pipeEnds[0]);
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        for (const int fd : options.closed) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        std::vector<std::string> words = options.wrapper;
        words.push_back(VELLORAN_CLI_PATH);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> variables = options.environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            variables.emplace_back(*variable);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        // The stop signals as a terminal would deliver them, whatever the test runner ignores
        // (a shell's background job ignores SIGINT, and the program keeps what it inherits).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
            pid = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (pipeEnds[1] >= 0) {
            ::close(pipeEnds[1]);
        }
        return pid;
    }

    // Waits for a started program: its exit status (-1 when a signal ended it) and streams.
    Outcome Finish(pid_t pid) {
        Outcome outcome;
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
            outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        outcome.out = Slurp(dir_ / "stdout");
        std::istringstream err(Slurp(dir_ / "stderr"));
        for (std::string line; std::getline(err, line);) {
            (line.starts_with("warning: ") ? outcome.warnings : outcome.err) += line + "\n";
        }
        return outcome;
    }

    Outcome Run(const std::vector<std::string>& args, const RunOptions& options = {}) {
        return Finish(Start(args, options));
    }

    velloran::testing::TemporaryFolder temp_;
    const fs::path dir_ = temp_.Path();
};

struct PatternCase {
    const char* name;
    std::vector<std::string> args;
    std::string phrase;
    std::function<bool(std::size_t, char)> fits;
};
// A row prints as its name, in failure messages and in the test list that ctest reads.
void PrintTo(const PatternCase& row, std::ostream* out) {
    *out << row.name;
}

class CliPatternTest : public CliTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(CliPatternTest, OverwritesWithEachPatternAndKeepsTheLength) {
    const PatternCase& row = GetParam();
    const std::string old(100000, 'q');
    const fs::path file = MakeFile("target", old);
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--passes", "2", file.string()});
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    // Without a terminal the progress lines are left out: a log keeps the result.
    EXPECT_EQ(outcome.err, "Done. Overwrote 100,000 bytes x 2 pass(es) with " + row.phrase + ".\n");
    const std::string now = Slurp(file);
    ASSERT_EQ(now.size(), old.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        ASSERT_TRUE(row.fits(i, now[i])) << "byte " << i;
    }
}

// -z adds a last pass of zeros: the file ends all zeros whatever pattern came before it.
TEST_P(CliPatternTest, AFinalPassOfZerosLeavesOnlyZeros) {
    const fs::path file = MakeFile("target", std::string(100000, 'q'));
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"-z", "--passes", "2", file.string()});
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(Slurp(file), std::string(100000, '\0'));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliPatternTest,
    ::testing::Values(
        PatternCase{
            "Zeros", {"--pattern", "0"}, "zeros (0x00)", [](auto, char c) { return c == '\0'; }},
        PatternCase{
            "Ones", {"--pattern", "1"}, "ones (0xff)", [](auto, char c) { return c == '\xFF'; }},
        PatternCase{"Digits",
                    {"--pattern", "4"},
                    "random numbers (0-9)",
                    [](auto, char c) { return c >= '0' && c <= '9'; }},
        PatternCase{"CustomByte",
                    {"--pattern", "5", "--custom", "&h7f"},
                    "custom byte value",
                    [](auto, char c) { return c == 0x7F; }},
        PatternCase{"CustomText",
                    {"--pattern", "6", "--custom", "ab c"},
                    "custom text (repeated)",
                    [](std::size_t i, char c) { return c == "ab c"[i % 4]; }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CliTest, VerifyReadsTheLastPassBackFromTheDevice) {
    const fs::path file = MakeFile("target", std::string(3 << 20, 'q'));
    // -v: a line as each pass and the reading back begin.
    const Outcome outcome =
        Run({"--pattern", "2", "--passes", "2", "--verify", "-v", file.string()});
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err << outcome.warnings;
    EXPECT_EQ(outcome.err,
              "Pass 1 of 2\nPass 2 of 2\nVerifying\nDone. Overwrote 3,145,728 bytes x 2 "
              "pass(es) with random bytes (0-255). Verified.\n");
    EXPECT_EQ(Slurp(file).find("qqqq"), std::string::npos);
}

// The words of each refusal are the request check's (its own table); here: the stream, the status,
// and that nothing is written.
struct BadInputCase {
    const char* name;
    // The words after the program's name; "@file" stands for the path of the test's file,
    // "@folder" for its folder and "@fifo" for a FIFO in it.
    std::vector<std::string> args;
};
void PrintTo(const BadInputCase& row, std::ostream* out) {
    *out << row.name;
}

class CliBadInputTest : public CliTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(CliBadInputTest, BadInputIsOneLineOnStandardErrorExitTwoAndNothingWritten) {
    const std::string old = "keep me";
    const fs::path file = MakeFile("target", old);
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> args;
    for (const std::string& word : GetParam().args) {
        args.push_back(word.starts_with("@file") ? file.string() + word.substr(5)
                       : word == "@folder"       ? dir_.string()
                       : word == "@fifo"         ? fifo.string()
                                                 : word);
    }
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.out, "");
    ASSERT_FALSE(outcome.err.empty());
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    EXPECT_EQ(Slurp(file), old);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliBadInputTest,
    ::testing::Values(BadInputCase{"NoFile", {"--passes", "x"}},
                      BadInputCase{"ANameWithATrailingSpaceBesideTheRealOne", {"@file "}},
                      BadInputCase{"AFolder", {"@folder"}},
                      BadInputCase{"AFifoMustNotWaitForAReader", {"@fifo"}},
                      BadInputCase{"AKernelFile", {"/proc/self/oom_score_adj"}},
                      BadInputCase{"PassesNotANumber", {"--passes", "3x", "@file"}},
                      BadInputCase{"PassesAboveTheLargestCount",
                                   {"--passes", "2147483648", "@file"}},
                      BadInputCase{"AFilesNameWithASlashAfterIt", {"@file/"}},
                      BadInputCase{"BadCustomByte", {"--pattern", "5", "--custom", "0x", "@file"}},
                      BadInputCase{"UnknownPattern", {"--pattern", "7", "@file"}}),
    [](const auto& row) { return std::string(row.param.name); });

// The choices are checked once, by the engine, for every path the command takes: one file, a job
// of a folder, and the free-space wipe (pointed at /proc, which no wipe can fill were the check
// ever lost). Each refuses in the same words, its numbers in the user's locale, and writes nothing.
struct ChoiceRefusalCase {
    const char* name;
    std::vector<std::string> choices;
    bool german;
    std::string words;
};
void PrintTo(const ChoiceRefusalCase& row, std::ostream* out) {
    *out << row.name;
}

class CliChoiceRefusalTest : public CliTest,
                             public ::testing::WithParamInterface<ChoiceRefusalCase> {};

TEST_P(CliChoiceRefusalTest, EveryPathRefusesInTheSameWords) {
    const ChoiceRefusalCase& row = GetParam();
    RunOptions options;
    if (row.german) {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (tools/install-deps.sh "
                            "makes it)";
        }
        std::setlocale(LC_ALL, "C");
        // German numbers, English words: the words' language is the catalogue's to show.
        options.environment = {"LC_ALL=", "LANG=de_DE.UTF-8", "LC_MESSAGES=C"};
    }
    const std::string old = "keep me";
    const fs::path file = MakeFile("target", old);
    fs::create_directory(dir_ / "folder");
    const fs::path inFolder = MakeFile("folder/inside", old);
    const std::pair<const char*, std::vector<std::string>> paths[] = {
        {"one file", {file.string()}},
        {"a folder's job", {"-r", (dir_ / "folder").string()}},
        {"free space", {"--free-space", "/proc"}},
    };
    for (const auto& [path, target] : paths) {
        SCOPED_TRACE(path);
        std::vector<std::string> args = row.choices;
        args.insert(args.end(), target.begin(), target.end());
        const Outcome outcome = Run(args, options);
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_EQ(outcome.err, row.words + "\n");
    }
    EXPECT_EQ(Slurp(file), old);
    EXPECT_EQ(Slurp(inFolder), old);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliChoiceRefusalTest,
    ::testing::Values(
        ChoiceRefusalCase{
            "PassesZero", {"-n", "0"}, false, "Enter a number of passes (1 or more)."},
        ChoiceRefusalCase{"PassesAboveTheMostInGerman",
                          {"-n", "2147483648"},
                          true,
                          "Enter a number of passes from 1 to 2.147.483.647."},
        ChoiceRefusalCase{"PatternBeyondTheList",
                          {"--pattern", "7"},
                          false,
                          "Choose what to overwrite the file with."},
        ChoiceRefusalCase{
            "CustomByteMalformed",
            {"--pattern", "5", "--custom", "0x"},
            false,
            "Enter a byte value in hex from 00 to FF (for example AA, 0x55 or &H7F)."},
        ChoiceRefusalCase{"CustomTextEmpty",
                          {"--pattern", "6", "--custom", ""},
                          false,
                          "Enter the text to overwrite the file with."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CliTest, MalformedCommandLinesAndHelp) {
    const Outcome unknown = Run({"--fast", "x"});
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_EQ(unknown.err, "velloran-cli: unknown option --fast\nTry 'velloran-cli --help'.\n");
    EXPECT_EQ(Run({"a", "b"}).exitStatus, 2);
    EXPECT_EQ(Run({"--passes"}).exitStatus, 2);

    const struct {
        const char* name;
        std::string word, error;
    } rows[] = {
        {"control characters are shown escaped", "--\x1b]0;owned\a\x1b[2J",
         "unknown option --\\x1b]0;owned\\x07\\x1b[2J"},
        {"an ambiguous abbreviation", "--pa=3",
         "option --pa is ambiguous: it could be --passes or --pattern"},
        {"a flag given a value", "--delete=yes", "option --delete takes no value"},
        {"an unknown short option", "-x", "unknown option -x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = Run({row.word, "file"});
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_EQ(outcome.err, "velloran-cli: " + row.error + "\nTry 'velloran-cli --help'.\n");
    }
    const fs::path file = MakeFile("abbreviated", "abc");
    EXPECT_EQ(Run({"--pas=1", "--pat", "1", file.string()}).exitStatus, 0);
    EXPECT_EQ(Slurp(file), "\xFF\xFF\xFF");

    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("Usage: velloran-cli"), std::string::npos);

    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "velloran-cli 1.0.0\n");
}

TEST_F(CliTest, OptionsTakeTheirValueJoinedOrApartAndDashDashEndsThem) {
    const fs::path file = MakeFile("-looks-like-an-option", "abc");
    const Outcome outcome = Run({"--passes=1", "--pattern", "1", "--", file.filename().string()},
                                Wrapped({"env", "-C", dir_.string()}));
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(Slurp(file), "\xFF\xFF\xFF");
}

// Nothing to overwrite is no complete run; asked to delete it, as with shred -u, the name goes.
TEST_F(CliTest, AnEmptyFileFailsUnlessItIsToBeDeleted) {
    const fs::path file = MakeFile("empty", "");
    const Outcome kept = Run({file.string()});
    EXPECT_EQ(kept.exitStatus, 1);
    EXPECT_EQ(kept.err, "File is empty - nothing to overwrite.\n");
    EXPECT_TRUE(fs::exists(file));

    const Outcome deleted = Run({"-u", file.string()});
    EXPECT_EQ(deleted.exitStatus, 0);
    EXPECT_EQ(deleted.err,
              "File is empty - nothing to overwrite.\n"
              "The empty file was deleted, its name erased.\n");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(CliTest, DeleteAfterACompleteRun) {
    const fs::path file = MakeFile("target", "secret");
    const Outcome outcome = Run({"--passes", "1", "--delete", file.string()});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err,
              "Done. Overwrote 6 bytes x 1 pass(es) with zeros (0x00).\n"
              "File overwritten and deleted.\n");
    EXPECT_FALSE(fs::exists(file));
}

// A memory file system keeps no map of where its data lies, and overwrites in place: that is
// nothing to warn about on every run in a memory-backed folder.
TEST_F(CliTest, AMemoryFileSystemWithoutSwapGetsNoWarning) {
    struct statfs info {};
    if (::statfs("/dev/shm", &info) != 0 || info.f_type != TMPFS_MAGIC) {
        GTEST_SKIP() << "/dev/shm is no tmpfs here";
    }
    std::ifstream swaps("/proc/swaps");
    std::string line;
    int lines = 0;
    while (std::getline(swaps, line)) {
        ++lines;
    }
    if (lines > 1) {
        GTEST_SKIP() << "swap is in use, so tmpfs may keep the old contents";
    }
    char pattern[] = "/dev/shm/velloran-cli-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const fs::path file = pattern;
    std::ofstream(file, std::ios::binary) << "secret";

    const Outcome outcome = Run({"--passes", "1", file.string()});
    const std::string now = Slurp(file);
    fs::remove(file);

    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err << outcome.warnings;
    EXPECT_EQ(outcome.warnings, "");
    EXPECT_EQ(outcome.err, "Done. Overwrote 6 bytes x 1 pass(es) with zeros (0x00).\n");
    EXPECT_EQ(now, std::string(6, '\0'));
}

TEST_F(CliTest, AFailedRunIsReportedAndExitsWithOne) {
    // A running program's image cannot be opened for writing: a real refusal even for root.
    const fs::path image = dir_ / "busy-program";
    fs::copy_file("/bin/sleep", image);
    pid_t pid = 0;
    char* const argv[] = {const_cast<char*>(image.c_str()), const_cast<char*>("30"), nullptr};
    ASSERT_EQ(posix_spawn(&pid, image.c_str(), nullptr, nullptr, argv, environ), 0);
    const int probe = ::open(image.c_str(), O_WRONLY);
    const bool refused = probe < 0 && errno == ETXTBSY;
    if (probe >= 0) {
        ::close(probe);
    }
    Outcome outcome;
    if (refused) {
        outcome = Run({"--delete", image.string()});
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    if (!refused) {
        GTEST_SKIP() << "this kernel lets a running program's image be written";
    }
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err,
              "Could not overwrite the file:\nvelloran-cli: " + image.string() +
                  ": open: Text file busy\n\nIf the file is open in another program (for "
                  "example the browser), close it and try again.\nFailed.\n");
    EXPECT_TRUE(fs::exists(image)) << "a failed run deletes nothing";
}

// The file the user named is the one overwritten and deleted, whatever name leads to it; the
// messages say what happened to every name.
TEST_F(CliTest, TheNamedFileIsTheOneTouched) {
    const std::string old(1000, 'q');
    const std::string zeros(1000, '\0');

    {
        SCOPED_TRACE("a trailing space names another file");
        const fs::path report = MakeFile("report", old);
        const fs::path spaced = MakeFile("report ", old);
        const Outcome outcome = Run({"--passes", "1", "--delete", spaced.string()});
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_FALSE(fs::exists(spaced));
        EXPECT_EQ(Slurp(report), old);
    }
    {
        SCOPED_TRACE("a symbolic link: the file it leads to, then the link");
        const fs::path target = MakeFile("target", old);
        const fs::path link = dir_ / "link";
        fs::create_symlink(target, link);
        const Outcome outcome = Run({"--passes", "1", "--delete", link.string()});
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_NE(outcome.err.find("The file that will be overwritten is " + target.string()),
                  std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("File overwritten and deleted: " + target.string() +
                                   ", and the link " + link.string()),
                  std::string::npos)
            << outcome.err;
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        EXPECT_FALSE(fs::exists(target));
    }
    {
        SCOPED_TRACE("a hard link: one name goes, the other shows the overwritten bytes");
        const fs::path first = MakeFile("first", old);
        const fs::path second = dir_ / "second";
        fs::create_hard_link(first, second);
        const Outcome outcome = Run({"--passes", "1", "--delete", first.string()});
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_NE(outcome.err.find("1 other name"), std::string::npos) << outcome.err;
        EXPECT_NE(
            outcome.err.find("File overwritten. This name was removed; the file keeps 1 other "
                             "name, which still shows the overwritten contents.\n"),
            std::string::npos)
            << outcome.err;
        EXPECT_EQ(outcome.err.find("deleted"), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(first));
        EXPECT_EQ(Slurp(second), zeros);
    }
    {
        SCOPED_TRACE("control characters in a name are shown escaped");
        const fs::path target = MakeFile("plain", old);
        const fs::path link = dir_ / "evil\x1b[2J\nDone. Overwrote everything.";
        fs::create_symlink(target, link);
        const Outcome outcome = Run({"--passes", "1", link.string()});
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("evil\\x1b[2J\\nDone."), std::string::npos) << outcome.err;
    }
    for (const char* glob : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state",
                             "/sys/kernel/uevent_seqnum"}) {
        if (!fs::is_regular_file(glob)) {
            continue;
        }
        SCOPED_TRACE(glob);
        const Outcome outcome = Run({"--passes", "1", glob});
        EXPECT_EQ(outcome.exitStatus, 2);
        EXPECT_NE(outcome.err.find("kernel"), std::string::npos) << outcome.err;
        break;
    }
}

// A reader of the messages that goes away must not cut the overwrite short.
TEST_F(CliTest, AClosedStandardErrorDoesNotEndTheRun) {
    const fs::path file = MakeFile("target", std::string(1 << 20, 'q'));
    RunOptions closedPipe;
    closedPipe.stderrToClosedPipe = true;
    const Outcome outcome = Run({"--passes", "3", file.string()}, closedPipe);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(Slurp(file), std::string(1 << 20, '\0'));
}

// Started with standard descriptors closed, the program must not take the file it overwrites for
// one of them: -v's lines would land in the file, after its last pass.
struct ClosedDescriptorsCase {
    const char* name;
    std::vector<int> closed;
};
void PrintTo(const ClosedDescriptorsCase& row, std::ostream* out) {
    *out << row.name;
}

class CliClosedDescriptorsTest : public CliTest,
                                 public ::testing::WithParamInterface<ClosedDescriptorsCase> {};

TEST_P(CliClosedDescriptorsTest, TheFileGetsOnlyItsPasses) {
    const fs::path file = MakeFile("target", std::string(100000, 'q'));
    RunOptions options;
    options.closed = GetParam().closed;
    const Outcome outcome = Run({"-v", "--passes", "2", file.string()}, options);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(Slurp(file), std::string(100000, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Table, CliClosedDescriptorsTest,
                         ::testing::Values(ClosedDescriptorsCase{"OutputAndError", {1, 2}},
                                           ClosedDescriptorsCase{"AllThree", {0, 1, 2}}),
                         [](const auto& row) { return std::string(row.param.name); });

// The number is taken, but a closed standard output stays closed to writing: a report asked for
// there is told as not written, not lost.
TEST_F(CliTest, AReportOnAClosedStandardOutputIsNotWritten) {
    const fs::path file = MakeFile("target", std::string(1000, 'q'));
    RunOptions options;
    options.closed = {1};
    const Outcome outcome = Run({"--passes", "1", "--report", "-", file.string()}, options);
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("report not written to the standard output"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(Slurp(file), std::string(1000, '\0'));
}

TEST_F(CliTest, AnInterruptStopsBetweenChunksAndSaysSo) {
    constexpr std::size_t kLength = 8 << 20;
    const fs::path file = MakeFile("target", std::string(kLength, 'q'));
    const pid_t pid = Start({"-v", "--passes", "100000", file.string()});
    // Wait until the run is under way: -v puts a line on standard error as the pass begins.
    for (int i = 0; i < 500 && Slurp(dir_ / "stderr").find("Pass 1 of") == std::string::npos; ++i) {
        ::usleep(10000);
    }
    ::kill(pid, SIGINT);
    const Outcome outcome = Finish(pid);
    EXPECT_EQ(outcome.exitStatus, 128 + SIGINT);
    const std::string lastLine =
        outcome.err.substr(outcome.err.rfind('\n', outcome.err.size() - 2) + 1);
    EXPECT_TRUE(lastLine.starts_with("Stopped during pass ")) << lastLine;
    EXPECT_NE(lastLine.find(" of 100000: the file is only partly overwritten.\n"),
              std::string::npos)
        << lastLine;
    EXPECT_EQ(outcome.err.find("Done."), std::string::npos);
    EXPECT_EQ(fs::file_size(file), kLength);
}

// Root may remove any name; without its capabilities a folder that may not be written keeps the
// file, and the run's exit status must say the deletion did not happen.
TEST_F(CliTest, ARefusedDeletionExitsWithOne) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "setpriv (util-linux) is needed to run without capabilities";
    }
    const fs::path folder = dir_ / "locked";
    fs::create_directory(folder);
    const fs::path file = folder / "target";
    std::ofstream(file) << "secret";
    fs::permissions(file, fs::perms::all, fs::perm_options::add);
    fs::permissions(folder, fs::perms(0555));
    const Outcome outcome =
        Run({"--passes", "1", "--delete", file.string()},
            Wrapped({"setpriv", "--bounding-set=-all", "--inh-caps=-all", "--"}));
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    // The sentence, then where and why in the form of a run's failure: the file, the call.
    EXPECT_NE(outcome.err.find("File overwritten, but could not be deleted.\nvelloran-cli: " +
                               file.string() + ": access: " + std::strerror(EACCES) + "\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Slurp(file), std::string(6, '\0'));
}

// Exit status 2 says that nothing was changed: once a job has removed names (here only a link, a
// pipe and folders, no file written), a refused target makes it 1.
TEST_F(CliTest, ARefusalAfterNamesWereRemovedExitsWithOne) {
    const fs::path tree = dir_ / "tree";
    fs::create_directories(tree / "folder");
    fs::create_symlink("nowhere", tree / "link");
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
    const Outcome outcome = Run({"-r", "-u", tree.string(), (dir_ / "missing").string()});
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
}

// Overwriting needs only the right to write the file, and deleting only the rights to write and
// enter its folder, as with rm: neither needs the right to read.
TEST_F(CliTest, TheRightsTheStepsNeedAreEnough) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    }
    const fs::path folder = dir_ / "write-and-enter";
    fs::create_directory(folder);
    const fs::path file = folder / "write-only";
    std::ofstream(file) << "secret";
    for (const fs::path& path : {dir_, folder, file}) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    fs::permissions(file, fs::perms(0200));
    const auto asNobody =
        Wrapped({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    const Outcome overwrite = Run({"--passes", "1", file.string()}, asNobody);
    EXPECT_EQ(overwrite.exitStatus, 0) << overwrite.err;
    EXPECT_EQ(Slurp(file), std::string(6, '\0'));

    fs::permissions(folder, fs::perms(0300));
    const Outcome deletion = Run({"--passes", "1", "--delete", file.string()}, asNobody);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(deletion.exitStatus, 0) << deletion.err;
    EXPECT_FALSE(fs::exists(file));
}

// The deletion against other programs that act on its folder while it works, held at one system
// call by strace: each case pauses the program at a step, changes the folder there as another
// program could, and checks what the program then did and said.
class DeletionRaceTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (::access("/usr/bin/strace", X_OK) != 0) {
            GTEST_SKIP() << "strace is needed to pause the program at a system call";
        }
    }

    // Starts a one-pass --delete run of the file "t" (one character, so exactly one rename) with
    // the call syscall paused after it returns for the when-th time (or failed, for an
    // injected error such as "error=EINVAL").
    pid_t StartHeld(const std::string& syscall, int when, const std::string& effect) {
        MakeFile("t", std::string(100000, 'q'));
        return Start(
            {"--passes", "1", "--delete", (dir_ / "t").string()},
            Traced({"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
                    "inject=" + syscall + ":" + effect + ":when=" + std::to_string(when)}));
    }

    // The folder's entries other than the program's output files.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name != "stdout" && name != "stderr") {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The program strace started as tracer: the velloran-cli among its descendants, waited for
    // a while; 0 when there is none.
    static pid_t TracedChild(pid_t tracer) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::vector<pid_t> pending{tracer};
            while (!pending.empty()) {
                const pid_t pid = pending.back();
                pending.pop_back();
                std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
                std::string name;
                std::getline(comm, name);
                if (pid != tracer && name == "velloran-cli") {
                    return pid;
                }
                std::ifstream children("/proc/" + std::to_string(pid) + "/task/" +
                                       std::to_string(pid) + "/children");
                for (pid_t child = 0; children >> child;) {
                    pending.push_back(child);
                }
            }
            ::usleep(10000);
        }
        return 0;
    }

    // Waits until the file "t" has gone under a random name; returns that name. Up to half a
    // minute: on a busy machine strace and the run can take seconds to get to the rename. Gives
    // up at once when the tracer has ended (not reaped: Finish still waits for it), and then
    // says what the folder held and what was printed, since a run that never paused is the
    // fault to see.
    std::string WaitForTheRandomName(pid_t tracer) {
        for (int i = 0; i < 6000; ++i) {
            const std::vector<std::string> names = Entries();
            if (names.size() == 1 && names[0] != "t") {
                return names[0];
            }
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(tracer), &info, WEXITED | WNOHANG | WNOWAIT) ==
                    0 &&
                info.si_pid == tracer) {
                break;
            }
            ::usleep(5000);
        }
        std::string held;
        for (const std::string& name : Entries()) {
            held += " " + name;
        }
        ADD_FAILURE() << "the file never stood under a random name; the folder holds:" << held
                      << "\nprinted: " << Slurp(dir_ / "stderr");
        return {};
    }
};

// Killed right after the first rename: what is left under the name nobody knows holds nothing.
// The program itself is killed, not strace: a tracer's death lets the program run on and finish
// the deletion, which proves nothing and races the test's cleaning up.
TEST_F(DeletionRaceTest, AKillAfterTheFirstRenameLeavesNoFullFileBehind) {
    const pid_t tracer = StartHeld("renameat2", 1, "delay_exit=2000000");
    const std::string random = WaitForTheRandomName(tracer);
    const pid_t program = TracedChild(tracer);
    ASSERT_GT(program, 0);
    ::kill(program, SIGKILL);
    Finish(tracer);
    ASSERT_FALSE(random.empty());
    EXPECT_EQ(Entries(), std::vector<std::string>{random});
    EXPECT_EQ(fs::file_size(dir_ / random), 0u);
}

// Between two renames another program moves the file away and puts a FIFO under its current
// name: the FIFO is not renamed on, and no message calls it the file.
TEST_F(DeletionRaceTest, RenamesGoOnOnlyWhileTheNameNamesTheFile) {
    const pid_t tracer = StartHeld("renameat2", 1, "delay_exit=1000000");
    const std::string random = WaitForTheRandomName(tracer);
    ASSERT_FALSE(random.empty());
    fs::rename(dir_ / random, dir_ / "keep");
    ASSERT_EQ(::mkfifo((dir_ / random).c_str(), 0600), 0);
    const Outcome outcome = Finish(tracer);
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    // The file was emptied before its first rename: the failure says so, then names the file.
    EXPECT_NE(outcome.err.find("File overwritten and emptied (cut to nothing), but its name could "
                               "not be removed.\nvelloran-cli: " +
                               (dir_ / "t").string() +
                               ": The file was moved or replaced while it was being deleted"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("now named"), std::string::npos) << outcome.err;
    EXPECT_TRUE(fs::is_fifo(dir_ / random));
    std::vector<std::string> expected{"keep", random};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected);
}

// The last check before the name is removed: the file was emptied and renamed, then another
// program renamed it away and put a different file under its current name. That file stays.
TEST_F(DeletionRaceTest, TheLastCheckBeforeTheUnlinkHolds) {
    // fsync: the emptied file's, then the folder's after the one rename; the pause is there.
    const pid_t tracer = StartHeld("fsync", 2, "delay_exit=1000000");
    const std::string random = WaitForTheRandomName(tracer);
    ASSERT_FALSE(random.empty());
    fs::rename(dir_ / random, dir_ / "away");
    std::ofstream(dir_ / random) << "someone else's";
    const Outcome outcome = Finish(tracer);
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("moved or replaced"), std::string::npos) << outcome.err;
    EXPECT_EQ(Slurp(dir_ / random), "someone else's");
    EXPECT_EQ(fs::file_size(dir_ / "away"), 0u);
}

// A file system that refuses renames that must not replace (as NFS and CIFS do): the file is
// deleted, and the words do not claim that its name was erased.
TEST_F(DeletionRaceTest, NoRenamesMeansNoClaimThatTheNameIsGone) {
    const Outcome outcome = Finish(StartHeld("renameat2", 1, "error=EINVAL"));
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("File overwritten and deleted. Its name could not be replaced by "
                               "random ones first"),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(Entries().empty());
}

// Many files of one folder are deleted together, a round of renames at a time: a stop and a file
// system without renames are told for each name, not once for the batch.
class BatchedDeletionTest : public DeletionRaceTest {
protected:
    static constexpr std::array<const char*, 3> kNames{"a-long-name", "mid", "x"};

    // Starts a one-pass recursive --delete run of the folder "d" holding kNames, held like
    // StartHeld.
    pid_t StartHeldFolder(const std::string& syscall, const std::string& effect) {
        fs::create_directory(dir_ / "d");
        for (const char* name : kNames) {
            MakeFile(std::string("d/") + name, std::string(5000, 'q'));
        }
        return Start({"--passes", "1", "-r", "--delete", (dir_ / "d").string()},
                     Traced({"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
                             "inject=" + syscall + ":" + effect}));
    }

    // The lines about the file name of the folder "d".
    static std::size_t LinesAbout(const std::string& err, const std::string& name,
                                  const std::string& words) {
        std::size_t count = 0;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) {
            if (line.find("/d/" + name + ": ") != std::string::npos &&
                line.find(words) != std::string::npos) {
                ++count;
            }
        }
        return count;
    }
};

TEST_F(BatchedDeletionTest, AStopDuringTheRenamesIsToldForEveryName) {
    const pid_t tracer = StartHeldFolder("renameat2", "delay_exit=2000000:when=1");
    // The first rename of the batch is under way once a name of the folder is gone.
    for (int i = 0; i < 1000 && fs::exists(dir_ / "d" / "a-long-name"); ++i) {
        ::usleep(5000);
    }
    const pid_t program = TracedChild(tracer);
    ASSERT_GT(program, 0);
    ::kill(program, SIGTERM);
    const Outcome outcome = Finish(tracer);
    EXPECT_EQ(outcome.exitStatus, 128 + SIGTERM) << outcome.err;
    for (const char* name : kNames) {
        EXPECT_EQ(LinesAbout(outcome.err, name,
                             "Stopped during the deletion: the file was emptied "
                             "and its name removed at once"),
                  1u)
            << name << "\n"
            << outcome.err;
        EXPECT_EQ(LinesAbout(outcome.err, name, "File overwritten and deleted."), 0u) << name;
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "d"));
}

TEST_F(BatchedDeletionTest, NoRenamesAreToldForEveryNameAndTheFolder) {
    const Outcome outcome = Finish(StartHeldFolder("renameat2", "error=EINVAL:when=1+"));
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    for (const char* name : kNames) {
        EXPECT_EQ(LinesAbout(outcome.err, name,
                             "File overwritten and deleted. Its name could not be replaced by "
                             "random ones first"),
                  1u)
            << name << "\n"
            << outcome.err;
    }
    EXPECT_NE(outcome.err.find("/d: note: Folder deleted. Its name could not be replaced"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("erased"), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(dir_ / "d"));
}

// A hard link made or removed while the file was overwritten: the deletion's words count the names
// there are when the name goes.
TEST_F(DeletionRaceTest, TheDeletionCountsTheNamesThereAreThen) {
    // Held at the first write, after the start's count of names.
    MakeFile("t", std::string(100000, 'q'));
    const pid_t added = Start({"--passes", "1", "--delete", (dir_ / "t").string()},
                              Traced({"-f", "-qq", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                                      "inject=pwrite64:delay_exit=1000000:when=1"}));
    for (int i = 0;
         i < 500 && fs::file_size(dir_ / "t") == 100000 && Slurp(dir_ / "t").starts_with("qqqq");
         ++i) {
        ::usleep(5000);
    }
    fs::create_hard_link(dir_ / "t", dir_ / "extra");
    const Outcome outcome = Finish(added);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("the file keeps 1 other name"), std::string::npos) << outcome.err;
    EXPECT_EQ(Slurp(dir_ / "extra"), std::string(100000, '\0'));
}

// The read-back after the last pass, held by strace as the deletion races are: every read is paused
// for half a second, so a signal sent once the check has begun always finds it under way, however
// busy the machine.
class HeldCheckTest : public DeletionRaceTest {};

// A long check is stopped like a long pass: no "Verified.", no deletion.
TEST_F(HeldCheckTest, AStopDuringTheCheckEndsIt) {
    const fs::path file = MakeFile("target", std::string(16 << 20, 'q'));
    const pid_t tracer = Start({"-v", "--passes", "1", "--verify", "--delete", file.string()},
                               Traced({"-f", "-qq", "-o", "/dev/null", "-e", "trace=pread64", "-e",
                                       "inject=pread64:delay_exit=500000:when=1+"}));
    // -v names the check as it begins, after its first read.
    for (int i = 0; i < 6000 && Slurp(dir_ / "stderr").find("Verifying") == std::string::npos;
         ++i) {
        ::usleep(5000);
    }
    const pid_t program = TracedChild(tracer);
    ASSERT_GT(program, 0);
    ::kill(program, SIGTERM);
    const Outcome outcome = Finish(tracer);
    EXPECT_EQ(outcome.exitStatus, 128 + SIGTERM) << outcome.err;
    EXPECT_NE(outcome.err.find("Stopped during the check: every pass was written"),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(fs::exists(file));
}

// nohup: a hang-up that was ignored when the program started stays ignored.
TEST_F(CliTest, AnIgnoredHangUpStaysIgnored) {
    const fs::path file = MakeFile("t", std::string(1 << 20, 'q'));
    const pid_t pid = Start({"--passes", "5", file.string()}, Wrapped({"nohup"}));
    for (int i = 0; i < 500 && Slurp(dir_ / "stderr").find("Pass 1 of") == std::string::npos; ++i) {
        ::usleep(10000);
    }
    ::kill(pid, SIGHUP);
    const Outcome outcome = Finish(pid);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(Slurp(file), std::string(1 << 20, '\0'));
}

// The command takes numbers and prints them in the user's locale, as the window does.
TEST_F(CliTest, NumbersFollowTheUsersLocale) {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (tools/install-deps.sh makes it)";
    }
    std::setlocale(LC_ALL, "C");
    const fs::path file = MakeFile("target", std::string(100000, 'q'));
    RunOptions german;
    // German numbers, English words: the words' language is the catalogue's to show.
    german.environment = {"LC_ALL=", "LANG=de_DE.UTF-8", "LC_MESSAGES=C"};
    const Outcome outcome = Run({"--passes", "2,5", file.string()}, german);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("Done. Overwrote 100.000 bytes x 2 pass(es) with zeros (0x00).\n"),
              std::string::npos)
        << outcome.err;
}

// words() as this process says it in German (LANGUAGE=de) under locale, from the catalogue the
// build compiled, as the command finds it: what the command must print, read from the catalogue
// rather than written out here.
template <typename Words>
std::string InGerman(const char* locale, Words words) {
    const char* before = std::getenv("LANGUAGE");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("LANGUAGE", "de", 1);
    std::setlocale(LC_ALL, locale);
    velloran::BindTranslations();
    std::string text = words();
    std::setlocale(LC_ALL, "C");
    if (before != nullptr) {
        ::setenv("LANGUAGE", kept.c_str(), 1);
    } else {
        ::unsetenv("LANGUAGE");
    }
    return text;
}

// A usage error under LANGUAGE=de is German, on a machine with no German locale at all: glibc
// follows LANGUAGE under C.UTF-8.
TEST_F(CliTest, UsageErrorInTheUsersLanguage) {
    const std::string english = velloran::Args("unknown option %1", {"--frob"});
    const std::string german = InGerman(
        "C.UTF-8", [] { return velloran::Args(velloran::Tr("unknown option %1"), {"--frob"}); });
    ASSERT_NE(german, english) << "the German catalogue does not translate it";
    RunOptions options;
    options.environment = {"LC_ALL=C.UTF-8", "LANGUAGE=de"};
    const Outcome outcome = Run({"--frob"}, options);
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), "velloran-cli: " + german);
}

// A run's end in German: the form of "pass" that the count takes (German has one for 1 and one
// for 3, where the English keeps "pass(es)"), and the byte count grouped as in Germany.
TEST_F(CliTest, RunEndInTheUsersLanguageWithItsPluralForms) {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (tools/install-deps.sh makes it)";
    }
    std::setlocale(LC_ALL, "C");
    constexpr std::int64_t kLength = 1 << 20;
    const auto closing = [](std::int32_t passes) {
        return InGerman("de_DE.UTF-8", [passes] {
            return velloran::ClosingText(kLength, passes, velloran::PatternCatalogue(0).ListLabel,
                                         velloran::NumberFormat::User());
        });
    };
    const std::string one = closing(1), three = closing(3);
    EXPECT_NE(one, velloran::ClosingText(kLength, 1, velloran::PatternCatalogue(0).ListLabel, {}))
        << "the German catalogue does not translate it";
    EXPECT_NE(one.find("1.048.576"), std::string::npos) << one;
    std::string threeAsOne = three;
    threeAsOne.replace(threeAsOne.find(" 3 "), 3, " 1 ");
    EXPECT_NE(threeAsOne, one) << "one form for 1 and 3 passes: " << one;

    const fs::path file = MakeFile("target", std::string(kLength, 'q'));
    RunOptions options;
    options.environment = {"LC_ALL=de_DE.UTF-8", "LANGUAGE=de"};
    for (const auto& [passes, expected] : {std::pair{"1", one}, std::pair{"3", three}}) {
        SCOPED_TRACE(passes);
        const Outcome outcome = Run({"--passes", passes, file.string()}, options);
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_EQ(outcome.err, expected + "\n");
    }
}

}  // namespace
