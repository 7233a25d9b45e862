#include "velloran/cli/terminal_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace velloran::cli {
namespace {

// Runs body against a TerminalView writing into memory and returns what it printed.
template <typename Body>
std::string Printed(bool isTerminal, Body body) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&data, &size);
    {
        TerminalView view(out, isTerminal);
        body(view);
    }
    std::fclose(out);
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
    EXPECT_EQ(Printed(false, TypicalRun), "Pass 1 of 2  -  33%\nPass 1 of 2  -  50%\nDone.\n");
}

TEST(TerminalView, RewritesOneLineInPlaceOnATerminal) {
    EXPECT_EQ(Printed(true, TypicalRun),
              "\rPass 1 of 2  -  33%\033[K\rPass 1 of 2  -  50%\033[K\rDone.\033[K\n");
}

TEST(TerminalView, FailureMessageStartsOnAFreshLineWithUnixLineEnds) {
    EXPECT_EQ(
        Printed(true,
                [](TerminalView& view) {
                    view.SetStatus("Pass 1 of 1  -  50%");
                    view.ShowFailure("Could not overwrite the file:\r\nNo space\r\n\r\nIf...");
                    view.SetStatus("Failed.");
                }),
        "\rPass 1 of 1  -  50%\033[K\nCould not overwrite the file:\nNo space\n\nIf...\n"
        "\rFailed.\033[K\n");
}

}  // namespace
}  // namespace velloran::cli
