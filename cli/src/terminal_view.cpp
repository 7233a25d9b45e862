#include "velloran/cli/terminal_view.h"

namespace velloran::cli {

namespace {

// Messages are built with CR LF line ends; a terminal and a log want LF.
std::string WithUnixLineEnds(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        result += text[i];
    }
    return result;
}

}  // namespace

TerminalView::TerminalView(std::FILE* out, bool isTerminal) : out_(out), isTerminal_(isTerminal) {}

TerminalView::~TerminalView() {
    EndStatusLine();
}

void TerminalView::SetStatus(const std::string& text) {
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

void TerminalView::ShowFailure(const std::string& message) {
    PrintLine(WithUnixLineEnds(message));
}

void TerminalView::PrintLine(const std::string& text) {
    EndStatusLine();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void TerminalView::EndStatusLine() {
    if (statusLineOpen_) {
        std::fputc('\n', out_);
        std::fflush(out_);
        statusLineOpen_ = false;
    }
}

}  // namespace velloran::cli
