/*
 * Pins the exact bytes that the two terminal views write to a stream. Each test lets a view write
 * into a memory stream, destroys the view, closes the stream, and only then compares the collected
 * text with a literal. The job view tests are tables: a row carries the constructor flags or the
 * failure to show together with the full expected output, and its name becomes the test's name. A
 * change of wording, prefix or line break in a view therefore has to be matched here.
 */
#include "velloran/cli/terminal_view.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>

#include "velloran/cli/job_terminal_view.h"

namespace velloran::cli {
namespace {

// Runs body against a TerminalView writing into memory and returns what it printed.
template <typename Body>
std::string Printed(bool isTerminal, Body body) {
    // open_memstream allocates the buffer and sets both variables, but they are only dependable
    // after a flush or close, and the caller has to free the buffer.
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&data, &size);
    {
        // The inner block ends the view's life before fclose, so anything it writes while being
        // destroyed still reaches an open stream.
        TerminalView view(out, isTerminal);
        body(view);
    }
    std::fclose(out);
    // The copy takes the length from size, so a zero byte in the output would not cut the text
    // short, and it has to happen before the free.
    std::string text(data, size);
    std::free(data);
    return text;
}

void TypicalRun(TerminalView& view) {
    view.SetStatus("Pass 1 of 2  -  33%");
    view.SetStatus("Pass 1 of 2  -  33%");  // unchanged: not printed again
    view.SetStatus("Pass 1 of 2  -  50%");
    view.SetStatus("Done.");
}

TEST(TerminalView, PrintsEachNewStatusOnItsOwnLineWhenNotATerminal) {
    // Four calls give three lines, because the repeated 33% adds nothing. No carriage return or
    // escape sequence may appear here, since the output may be a file or a pipe.
    EXPECT_EQ(Printed(false, TypicalRun), "Pass 1 of 2  -  33%\nPass 1 of 2  -  50%\nDone.\n");
}

TEST(TerminalView, RewritesOneLineInPlaceOnATerminal) {
    // "\r" goes back to the first column and "\033[K" clears from the cursor to the end of the
    // line. Without the clearing, "Done." would leave the tail of the longer "Pass 1 of 2  -  50%"
    // visible. The only newline comes at the very end.
    EXPECT_EQ(Printed(true, TypicalRun),
              "\rPass 1 of 2  -  33%\033[K\rPass 1 of 2  -  50%\033[K\rDone.\033[K\n");
}

TEST(TerminalView, ALineOfItsOwnStartsOnAFreshLine) {
    EXPECT_EQ(Printed(true,
                      [](TerminalView& view) {
                          view.SetStatus("Pass 1 of 1  -  50%");
                          // The status still occupies the current line, so a newline has to come
                          // first, or the message would run on from "50%". The newline inside the
                          // message is passed through unchanged.
                          view.PrintLine("Could not wipe:\nNo space");
                          view.SetStatus("Failed.");
                      }),
              "\rPass 1 of 1  -  50%\033[K\nCould not wipe:\nNo space\n\rFailed.\033[K\n");
}

// A job's lines about one file, in each verbosity: -q drops the notes, results and summary, and
// keeps what the user must not miss, the warnings and the errors.
struct VerbosityCase {
    const char* name;
    Verbosity verbosity;
    std::string printed;
};
// GoogleTest finds this by argument-dependent lookup and shows the row's name in its messages;
// without it, a struct with no stream operator is dumped as raw bytes.
void PrintTo(const VerbosityCase& row, std::ostream* out) {
    *out << row.name;
}

class JobTerminalViewTest : public ::testing::TestWithParam<VerbosityCase> {};

TEST_P(JobTerminalViewTest, KeepsTheLinesItsVerbosityAsksFor) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&data, &size);
    {
        JobTerminalView view(out, false, false, GetParam().verbosity);
        // BeginFile adds nothing to the expected text in either row: with the second argument
        // false there is no status line to see.
        view.BeginFile("a", 1, 2, 0, 10, 20);
        // One-letter texts make the added parts stand out: a note and a warning gain a word of
        // their own, while a result and an error get only the program and file prefix.
        view.Line("a", JobLine::Note, "n");
        view.Line("a", JobLine::Warning, "w");
        view.Line("a", JobLine::Result, "r");
        view.Line("a", JobLine::Error, "e");
        view.PrintLine("summary");
    }
    std::fclose(out);
    const std::string printed(data, size);
    std::free(data);
    EXPECT_EQ(printed, GetParam().printed);
}

// The same five lines go in for both rows. Normal prints all five in call order; Quiet leaves two,
// the warning and the error. The summary belongs to no file, so its prefix is the program name
// alone.
INSTANTIATE_TEST_SUITE_P(
    Table, JobTerminalViewTest,
    ::testing::Values(VerbosityCase{"Quiet", Verbosity::Quiet,
                                    "velloran-cli: a: warning: w\nvelloran-cli: a: e\n"},
                      VerbosityCase{"Normal", Verbosity::Normal,
                                    "velloran-cli: a: note: n\nvelloran-cli: a: warning: w\n"
                                    "velloran-cli: a: r\nvelloran-cli: a: e\n"
                                    "velloran-cli: summary\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// A failure as the command tells it: shred's form, the file shown safely, where and why; with one
// file after the failure message's first line and with its advice, then the run's end.
struct FailureLineCase {
    const char* name;
    // When true, the output opens with the sentence "Could not overwrite the file:" and ends with
    // a bare "Failed."; when false, the sentence is left out and "Failed." carries the program and
    // file prefix.
    bool single;
    // ManyFiles sets this too, yet expects no advice: the hint is printed only when single is also
    // true.
    bool otherProgramHint;
    std::string printed;
};
void PrintTo(const FailureLineCase& row, std::ostream* out) {
    *out << row.name;
}

class JobTerminalFailureTest : public ::testing::TestWithParam<FailureLineCase> {};

TEST_P(JobTerminalFailureTest, NamesTheFileThePassTheCallAndTheOffset) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&data, &size);
    {
        JobTerminalView view(out, false, GetParam().single, Verbosity::Normal);
        // The name holds a real newline, and the rows expect a backslash followed by "n", so a
        // file name cannot split a message over two lines.
        view.BeginFile("dir/a\nb", 1, 2, 0, 10, 20);
        view.SetBusy(true);
        RunFailure failure;
        failure.Path = "dir/a\nb";
        failure.Pass = 2;
        failure.Passes = 3;
        failure.Operation = "write";
        // Long enough to need grouping: 1048576 is expected as "1,048,576".
        failure.Offset = 1048576;
        failure.Errno = EIO;
        failure.Reason = "Input/output error";
        failure.OtherProgramHint = GetParam().otherProgramHint;
        view.ShowFailure(failure);
        view.ShowEnd(RunEnd{});
        view.SetBusy(false);
    }
    std::fclose(out);
    const std::string printed(data, size);
    std::free(data);
    EXPECT_EQ(printed, GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JobTerminalFailureTest,
    ::testing::Values(
        FailureLineCase{"ManyFiles", false, true,
                        "velloran-cli: dir/a\\nb: pass 2 of 3: write at offset 1,048,576: "
                        "Input/output error\nvelloran-cli: dir/a\\nb: Failed.\n"},
        FailureLineCase{"OneFile", true, false,
                        "Could not overwrite the file:\nvelloran-cli: dir/a\\nb: pass 2 of 3: "
                        "write at offset 1,048,576: Input/output error\nFailed.\n"},
        FailureLineCase{"OneFileAnotherProgramMayHoldIt", true, true,
                        "Could not overwrite the file:\nvelloran-cli: dir/a\\nb: pass 2 of 3: "
                        "write at offset 1,048,576: Input/output error\n\nIf the file is open "
                        "in another program (for example the browser), close it and try "
                        "again.\nFailed.\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// A failed deletion as the command tells it: the sentence of what became of the file, then, in the
// form of a run's failure, the file shown safely, the call that failed, its offset where it had
// one, and why.
struct DeletionLineCase {
    const char* name;
    bool single;
    // Selects the sentence: true gives "overwritten and emptied (cut to nothing), but its name
    // could not be removed", false gives "overwritten, but could not be deleted".
    bool emptied;
    DeletionFailure failure;
    std::string printed;
};
void PrintTo(const DeletionLineCase& row, std::ostream* out) {
    *out << row.name;
}

// Works on its own copy, so a table row can wrap the result of CallFailed in place and add the
// offset.
DeletionFailure WithOffset(DeletionFailure failure, std::int64_t offset) {
    failure.Offset = offset;
    return failure;
}

class JobTerminalDeletionTest : public ::testing::TestWithParam<DeletionLineCase> {};

TEST_P(JobTerminalDeletionTest, NamesTheFileTheCallAndTheReason) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&data, &size);
    {
        // Quiet on purpose: a failed deletion has to be printed even at the lowest verbosity.
        JobTerminalView view(out, false, GetParam().single, Verbosity::Quiet);
        JobEvent event;
        event.Kind = JobEventKind::NotDeleted;
        event.Path = "d/f\tg";
        event.Failure = GetParam().failure;
        event.Erased.Emptied = GetParam().emptied;
        view.Event(event);
    }
    std::fclose(out);
    const std::string printed(data, size);
    std::free(data);
    EXPECT_EQ(printed, GetParam().printed);
}

// The rows vary the detail after the file name: a call with its reason, a call with an offset as
// well ("write at offset 1,048,576"), and a reason with no call, which stands as a sentence of its
// own. With many files, the opening sentence gets the file prefix too. The tab in the path is
// expected as a backslash and "t".
INSTANTIATE_TEST_SUITE_P(
    Table, JobTerminalDeletionTest,
    ::testing::Values(
        DeletionLineCase{"OneFileEmptiedThenRenameRefused", true, true, CallFailed("rename", EPERM),
                         "File overwritten and emptied (cut to nothing), but its name could not "
                         "be removed.\nvelloran-cli: d/f\\tg: rename: Operation not permitted\n"},
        DeletionLineCase{"ManyFilesUnlinkBusy", false, false, CallFailed("unlink", EBUSY),
                         "velloran-cli: d/f\\tg: File overwritten, but could not be deleted.\n"
                         "velloran-cli: d/f\\tg: unlink: Device or resource busy\n"},
        DeletionLineCase{"CallWithItsOffset", true, false,
                         WithOffset(CallFailed("write", EIO), 1048576),
                         "File overwritten, but could not be deleted.\nvelloran-cli: d/f\\tg: "
                         "write at offset 1,048,576: Input/output error\n"},
        DeletionLineCase{"ReasonWithoutACall", true, false,
                         LeftFor(LeftReason::NameNoLongerBelongs),
                         "File overwritten, but could not be deleted.\nvelloran-cli: d/f\\tg: The "
                         "name no longer belongs to the file that was checked, so it was left as "
                         "it is.\n"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velloran::cli
