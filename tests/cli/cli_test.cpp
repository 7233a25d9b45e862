// velloran-cli as a whole process on real files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitStatus = -1;
    std::string out, err;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velloran-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path MakeFile(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Runs the program with args; its standard streams go to files in the test's folder.
    Outcome Run(const std::vector<std::string>& args) {
        const fs::path outPath = dir_ / "stdout", errPath = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<char*> argv{const_cast<char*>(VELLORAN_CLI_PATH)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        Outcome outcome;
        if (posix_spawn(&pid, VELLORAN_CLI_PATH, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.out = Slurp(outPath);
        outcome.err = Slurp(errPath);
        return outcome;
    }

    fs::path dir_;
};

TEST_F(CliTest, OverwritesWithEachPatternAndKeepsTheLength) {
    const std::string old(100000, 'q');
    const struct {
        std::vector<std::string> args;
        std::string phrase;
        std::function<bool(std::size_t, char)> fits;
    } rows[] = {
        {{"--pattern", "0"}, "zeros (0x00)", [](auto, char c) { return c == '\0'; }},
        {{"--pattern", "1"}, "ones (0xff)", [](auto, char c) { return c == '\xFF'; }},
        {{"--pattern", "4"},
         "random numbers (0-9)",
         [](auto, char c) { return c >= '0' && c <= '9'; }},
        {{"--pattern", "5", "--custom", "&h7f"},
         "custom byte value",
         [](auto, char c) { return c == 0x7F; }},
        {{"--pattern", "6", "--custom", "ab c"},
         "custom text (repeated)",
         [](std::size_t i, char c) { return c == "ab c"[i % 4]; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.phrase);
        const fs::path file = MakeFile("target", old);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--passes", "2", file.string()});
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_EQ(outcome.err,
                  "Pass 1 of 2  -  33%\nPass 1 of 2  -  50%\nPass 2 of 2  -  83%\n"
                  "Pass 2 of 2  -  100%\nDone. Overwrote 100,000 bytes x 2 pass(es) with " +
                      row.phrase + ".\n");
        const std::string now = Slurp(file);
        ASSERT_EQ(now.size(), old.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            ASSERT_TRUE(row.fits(i, now[i])) << "byte " << i;
        }
    }
}

TEST_F(CliTest, BadInputIsRefusedInTheWindowsOrderAndNothingIsWritten) {
    const std::string old = "keep me";
    const fs::path file = MakeFile("target", old);
    const std::string path = file.string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {"no file", {"--passes", "x"}, "Choose a file first."},
        {"only spaces", {"   "}, "Choose a file first."},
        {"missing file", {(dir_ / "missing").string()}, "That file does not exist."},
        {"a folder", {dir_.string()}, "That file does not exist."},
        {"passes not a number", {"--passes", "3x", path}, "Enter a number of passes (1 or more)."},
        {"passes zero",
         {"--passes", "0", "--pattern", "9", path},
         "Enter a number of passes (1 or more)."},
        {"bad custom byte",
         {"--pattern", "5", "--custom", "0x", path},
         "Enter a byte value in hex from 00 to FF (for example AA, 0x55 or &H7F)."},
        {"custom byte missing",
         {"--pattern", "5", path},
         "Enter a byte value in hex from 00 to FF (for example AA, 0x55 or &H7F)."},
        {"empty custom text",
         {"--pattern", "6", "--custom", "", path},
         "Enter the text to overwrite the file with."},
        {"unknown pattern", {"--pattern", "7", path}, "Choose what to overwrite the file with."},
        {"pattern not a number",
         {"--pattern", "zeros", path},
         "Choose what to overwrite the file with."},
    };
    for (const auto& row : rows) {
        const Outcome outcome = Run(row.args);
        EXPECT_EQ(outcome.exitStatus, 2) << row.name;
        EXPECT_EQ(outcome.err, row.message + "\n") << row.name;
        EXPECT_EQ(Slurp(file), old) << row.name;
    }
}

TEST_F(CliTest, MalformedCommandLinesAndHelp) {
    const Outcome unknown = Run({"--fast", "x"});
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_EQ(unknown.err, "velloran-cli: unknown option --fast\nTry 'velloran-cli --help'.\n");
    EXPECT_EQ(Run({"a", "b"}).exitStatus, 2);
    EXPECT_EQ(Run({"--passes"}).exitStatus, 2);

    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("Usage: velloran-cli"), std::string::npos);
}

TEST_F(CliTest, AnEmptyFileIsNotACompleteRun) {
    const fs::path file = MakeFile("empty", "");
    const Outcome outcome = Run({"--delete", file.string()});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, "File is empty - nothing to overwrite.\n");
    EXPECT_TRUE(fs::exists(file)) << "an empty file is not deleted";
}

TEST_F(CliTest, DeleteAfterACompleteRun) {
    const fs::path file = MakeFile("target", "secret");
    const Outcome outcome = Run({"--passes", "1", "--delete", file.string()});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.err,
              "Pass 1 of 1  -  100%\nDone. Overwrote 6 bytes x 1 pass(es) with zeros (0x00).\n"
              "File overwritten and deleted.\n");
    EXPECT_FALSE(fs::exists(file));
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
              "Could not overwrite the file:\nText file busy\n\nIf the file is open in another "
              "program (for example the browser), close it and try again.\nFailed.\n");
    EXPECT_TRUE(fs::exists(image)) << "a failed run deletes nothing";
}

}  // namespace
