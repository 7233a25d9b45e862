#include "velloran/cli/job_terminal_view.h"

#include <string_view>
#include <vector>

#include "velloran/text/shown_name.h"

namespace velloran::cli {

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The run's progress texts: the pass ones ("Pass 2 of 3  -  67%") and the read-back's.
bool IsProgress(std::string_view text) {
    return text.starts_with("Pass ") || text.starts_with("Verifying  -  ");
}

// "Pass 2 of 3" of "Pass 2 of 3  -  67%": what stays the same through a pass.
std::string_view Stage(std::string_view text) {
    const std::size_t dash = text.find("  -  ");
    return dash == std::string_view::npos ? text : text.substr(0, dash);
}

}  // namespace

JobTerminalView::JobTerminalView(std::FILE* out, bool isTerminal, bool single, Verbosity verbosity)
    : out_(out), isTerminal_(isTerminal), single_(single), verbosity_(verbosity) {}

JobTerminalView::~JobTerminalView() {
    EndStatusLine();
}

void JobTerminalView::SetBusy(bool busy) {
    if (busy) {
        running_ = true;
        lastStatus_.clear();
        lastPass_.clear();
        return;
    }
    // The run's last status is its result: "Done. ...", "Failed.", "Stopped.", the empty file's.
    running_ = false;
    EndStatusLine();
    if (verbosity_ != Verbosity::Quiet && !lastStatus_.empty() && !IsProgress(lastStatus_)) {
        Print(Prefix(path_) + lastStatus_);
    }
}

void JobTerminalView::SetStatus(const std::string& text) {
    if (text == lastStatus_) {
        return;
    }
    lastStatus_ = text;
    if (!IsProgress(text)) {
        // The failure path leaves the busy state before it says "Failed.".
        if (!running_ && verbosity_ != Verbosity::Quiet) {
            Print(Prefix(path_) + text);
        }
        return;
    }
    if (verbosity_ == Verbosity::Verbose && Stage(text) != lastPass_) {
        lastPass_ = std::string(Stage(text));
        EndStatusLine();
        Print(Prefix(path_) + lastPass_);
    }
    if (isTerminal_ && verbosity_ != Verbosity::Quiet) {
        // Carriage return, the text, then erase whatever a longer earlier text left behind.
        std::fprintf(out_, "\r%s%s\033[K", fileCounter_.c_str(), text.c_str());
        std::fflush(out_);
        statusLineOpen_ = true;
    }
}

void JobTerminalView::ShowFailure(const std::string& message) {
    EndStatusLine();
    const std::vector<std::string> lines = SplitLines(message);
    if (single_) {
        for (const std::string& line : lines) {
            Print(line);
        }
        return;
    }
    // One line per file in a log: what failed and why; the hint about other programs is the
    // single run's.
    std::string text = lines.empty() ? std::string() : lines[0];
    if (lines.size() > 1) {
        text += " " + lines[1];
    }
    Print(Prefix(path_) + text);
}

void JobTerminalView::BeginFile(const std::string& path, std::uint64_t number, std::uint64_t count,
                                std::uint64_t, std::uint64_t, std::uint64_t) {
    path_ = path;
    fileCounter_ =
        single_ ? "" : "File " + std::to_string(number) + " of " + std::to_string(count) + " - ";
}

void JobTerminalView::Line(const std::string& path, JobLine kind, const std::string& text) {
    switch (kind) {
        case JobLine::Note:
            if (verbosity_ != Verbosity::Quiet) {
                Print(Prefix(path) + "note: " + text);
            }
            break;
        case JobLine::Warning:
            Print(Prefix(path) + "warning: " + text);
            break;
        case JobLine::Result:
            if (verbosity_ != Verbosity::Quiet) {
                Print(Prefix(path) + text);
            }
            break;
        case JobLine::Error:
            Print(Prefix(path) + text);
            break;
    }
}

void JobTerminalView::PrintLine(const std::string& text) {
    if (verbosity_ != Verbosity::Quiet) {
        PrintAlways(text);
    }
}

void JobTerminalView::PrintAlways(const std::string& text) {
    Print((single_ ? "" : "velloran-cli: ") + text);
}

void JobTerminalView::Print(const std::string& text) {
    EndStatusLine();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void JobTerminalView::EndStatusLine() {
    if (statusLineOpen_) {
        // The progress line is erased rather than kept: the result line takes its place.
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
        statusLineOpen_ = false;
    }
}

std::string JobTerminalView::Prefix(const std::string& path) const {
    return single_ ? std::string() : "velloran-cli: " + ShownName(path) + ": ";
}

}  // namespace velloran::cli
