#include "velloran/cli/job_terminal_view.h"

#include "velloran/erase/refusal_reasons.h"
#include "velloran/run/run_texts.h"
#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"

namespace velloran::cli {

JobTerminalView::JobTerminalView(std::FILE* out, bool isTerminal, bool single, Verbosity verbosity)
    : out_(out), isTerminal_(isTerminal), single_(single), verbosity_(verbosity) {}

JobTerminalView::~JobTerminalView() {
    EndStatusLine();
}

void JobTerminalView::SetBusy(bool busy) {
    if (busy) {
        lastStatus_.clear();
        lastStage_.clear();
        endText_.clear();
        return;
    }
    // The run's end is its result: "Done. ...", "Failed.", "Stopped.", the empty file's.
    EndStatusLine();
    if (verbosity_ != Verbosity::Quiet && !endText_.empty()) {
        Print(Prefix(path_) + endText_);
    }
    endText_.clear();
}

void JobTerminalView::ShowProgress(const RunProgress& progress) {
    const std::string text = ProgressText(progress);
    if (text == lastStatus_) {
        return;
    }
    lastStatus_ = text;
    if (verbosity_ == Verbosity::Verbose) {
        if (std::string stage = StageText(progress); stage != lastStage_) {
            lastStage_ = std::move(stage);
            EndStatusLine();
            Print(Prefix(path_) + lastStage_);
        }
    }
    if (isTerminal_ && verbosity_ != Verbosity::Quiet) {
        // Carriage return, the text, then erase whatever a longer earlier text left behind.
        std::fprintf(out_, "\r%s%s\033[K", fileCounter_.c_str(), text.c_str());
        std::fflush(out_);
        statusLineOpen_ = true;
    }
}

void JobTerminalView::ShowEnd(const RunEnd& end) {
    endText_ = EndText(end, numbers_);
}

void JobTerminalView::ShowFailure(const RunFailure& failure) {
    EndStatusLine();
    // shred's form: the program, the file, then where and why.
    const std::string place =
        "velloran-cli: " + ShownName(failure.Path) + ": " + FailurePlace(failure, numbers_);
    if (!single_) {
        // One line per file in a log; the hint about other programs is the single run's.
        Print(place);
        return;
    }
    Print(FailureHeading(failure.Step));
    Print(place);
    if (failure.OtherProgramHint) {
        Print("");
        Print(OtherProgramAdvice());
    }
}

void JobTerminalView::BeginFile(const std::string& path, std::uint64_t number, std::uint64_t count,
                                std::uint64_t, std::uint64_t, std::uint64_t) {
    path_ = path;
    fileCounter_ =
        single_
            ? ""
            : Args(Tr("File %1 of %2"), {std::to_string(number), std::to_string(count)}) + " - ";
}

void JobTerminalView::Event(const JobEvent& event) {
    const JobLine kind = LineOf(event.Kind);
    if (event.Kind == JobEventKind::NotDeleted && event.Failure) {
        // The sentence as it stands, then where and why in shred's form, as a run's failure is.
        Line(event.Path, kind, JobEventLines(event).front());
        Print("velloran-cli: " + ShownName(event.Path) + ": " +
              DeletionFailurePlace(*event.Failure, numbers_));
        return;
    }
    for (const std::string& text : JobEventLines(event)) {
        Line(event.Path, kind, text);
    }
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
