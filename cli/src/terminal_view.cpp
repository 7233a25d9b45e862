/*
 * Writes lasting lines and a changing status text to one stream; on a terminal the status is
 * redrawn in place, and statusLineOpen_ remembers that its line still lacks a newline.
 */
#include "velloran/cli/terminal_view.h"

namespace velloran::cli {

TerminalView::TerminalView(std::FILE* out, bool isTerminal) : out_(out), isTerminal_(isTerminal) {}

TerminalView::~TerminalView() {
    // Otherwise whatever is written next, such as the shell's prompt, would start on the status
    // line.
    EndStatusLine();
}

void TerminalView::SetStatus(const std::string& text) {
    // Repeats are dropped, so output that is not a terminal gets a line only when the text
    // changes.
    if (text == lastStatus_) {
        return;
    }
    lastStatus_ = text;
    if (isTerminal_) {
        // Carriage return, the text, then erase whatever a longer earlier text left behind.
        std::fprintf(out_, "\r%s\033[K", text.c_str());
        statusLineOpen_ = true;
    } else {
        std::fprintf(out_, "%s\n", text.c_str());
    }
    std::fflush(out_);
}

void TerminalView::PrintLine(const std::string& text) {
    EndStatusLine();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void TerminalView::EndStatusLine() {
    // Makes repeated calls harmless: no blank line appears when no status is open.
    if (statusLineOpen_) {
        std::fputc('\n', out_);
        std::fflush(out_);
        statusLineOpen_ = false;
    }
}

}  // namespace velloran::cli
