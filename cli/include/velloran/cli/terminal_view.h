#pragma once

// Shows an overwrite run on the standard error stream.

#include <cstdio>
#include <string>

namespace velloran::cli {

// Prints every status text it is given, each time it changes: on a terminal one line that is
// rewritten in place, otherwise one line each. Lines of their own go to the same stream.
class TerminalView final {
public:
    TerminalView(std::FILE* out, bool isTerminal);
    ~TerminalView();
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    void SetStatus(const std::string& text);

    // Prints a line of its own below the status line.
    void PrintLine(const std::string& text);

private:
    // Ends the status line being rewritten in place, if any, so that what follows starts afresh.
    void EndStatusLine();

    std::FILE* out_;
    bool isTerminal_;
    std::string lastStatus_;
    bool statusLineOpen_ = false;
};

}  // namespace velloran::cli
