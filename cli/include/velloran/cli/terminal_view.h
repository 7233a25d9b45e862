#pragma once

// Shows an overwrite run on the standard error stream.

#include <cstdio>
#include <string>

#include "velloran/run/overwrite_view.h"

namespace velloran::cli {

// Prints every status text the run sets, each time it changes: on a terminal one line that is
// rewritten in place, otherwise one line each. The failure message goes to the same stream.
class TerminalView final : public OverwriteView {
public:
    TerminalView(std::FILE* out, bool isTerminal);
    ~TerminalView() override;
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    void SetBusy(bool) override {}
    void ShowProgress(double) override {}
    void SetStatus(const std::string& text) override;
    void PumpEvents() override {}
    void ShowFailure(const std::string& message) override;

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
