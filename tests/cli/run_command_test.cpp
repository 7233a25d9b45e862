// The whole command run in this process, over a small tree of its own: what it answers, what it
// prints where, and what it leaves on disk.

#include "velloran/cli/run_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_test_support.h"

namespace velloran::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "secret contents";

// What a row expects of one file of the tree afterwards.
enum class Left { Gone, Untouched, OverwrittenInPlace };

struct CommandCase {
    const char* name;
    // The words after the program's name; "{}" stands for the tree's folder.
    std::vector<std::string> words;
    int exitStatus;
    // Found in the standard output (empty: it stays empty).
    const char* out;
    // Each found in the standard error, in any order (none: it stays empty).
    std::vector<const char*> err;
    // Each file of the tree, by its name in the tree, and what must become of it.
    std::vector<std::pair<const char*, Left>> files;
};

void PrintTo(const CommandCase& row, std::ostream* out) {
    *out << row.name;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string ReadBack(std::FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
        text += static_cast<char>(c);
    }
    return text;
}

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

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

class RunCommandTest : public ::testing::TestWithParam<CommandCase> {
protected:
    void SetUp() override {
        fs::create_directories(tree_ / "d" / "sub");
        for (const char* name : {"f", "d/a", "d/sub/b"}) {
            std::ofstream(tree_ / name, std::ios::binary) << kSecret;
        }
    }

    testing::TemporaryFolder tree_;
};

TEST_P(RunCommandTest, AnswersPrintsAndLeavesWhatTheCommandLineAsks) {
    const CommandCase& row = GetParam();
    std::vector<std::string> words{"velloran-cli"};
    for (const std::string& word : row.words) {
        words.push_back(word.starts_with("{}") ? tree_.Path().string() + word.substr(2) : word);
    }
    std::vector<const char*> args;
    for (const std::string& word : words) {
        args.push_back(word.c_str());
    }
    File out(std::tmpfile(), &std::fclose), err(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(out && err);

    const int status = RunCommand(args, {out.get(), err.get()});

    const std::string printed = ReadBack(out.get());
    const std::string complained = WithoutWarnings(ReadBack(err.get()));
    EXPECT_EQ(status, row.exitStatus) << complained;
    if (*row.out == '\0') {
        EXPECT_EQ(printed, "");
    } else {
        EXPECT_NE(printed.find(row.out), std::string::npos) << printed;
    }
    if (row.err.empty()) {
        EXPECT_EQ(complained, "");
    }
    for (const char* text : row.err) {
        EXPECT_NE(complained.find(text), std::string::npos) << complained;
    }
    for (const auto& [name, left] : row.files) {
        const fs::path path = tree_ / name;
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
        }
    }
}

// The single run's lines for f, overwritten with one pass of zeros.
constexpr const char* kOnePassDone = "Done. Overwrote 15 bytes x 1 pass(es) with zeros (0x00).\n";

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
                    {{"f", Left::Untouched}}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velloran::cli
