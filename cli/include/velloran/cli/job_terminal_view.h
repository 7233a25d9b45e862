#pragma once

// Shows a job on the standard error stream.

#include <cstdint>
#include <cstdio>
#include <string>

#include "velloran/job/job.h"
#include "velloran/text/number_format.h"

namespace velloran::cli {

enum class Verbosity { Quiet, Normal, Verbose };

// Progress lines (the run's "Pass 2 of 3  -  67%") go to a terminal only, as one line rewritten in
// place; what a log keeps is each run's end, the lines about each file and the summary. A failure
// is told as shred tells it: "velloran-cli: FILE: pass 2 of 3: write at offset 1,048,576:
// Input/output error" (with one file after the failure message's first line).
// Verbose adds a line at the start of each pass; Quiet keeps only errors and warnings. With one
// file (single) the lines are the run's own ("Done. ...", "warning: ...", "note: ..."); with more
// each starts with "velloran-cli: FILE: ", the name shown safely.
class JobTerminalView final : public JobView {
public:
    JobTerminalView(std::FILE* out, bool isTerminal, bool single, Verbosity verbosity);
    ~JobTerminalView() override;
    JobTerminalView(const JobTerminalView&) = delete;
    JobTerminalView& operator=(const JobTerminalView&) = delete;

    void SetBusy(bool busy) override;
    void ShowProgress(const RunProgress& progress) override;
    void PumpEvents() override {}
    void ShowFailure(const RunFailure& failure) override;
    void ShowEnd(const RunEnd& end) override;

    void BeginFile(const std::string& path, std::uint64_t number, std::uint64_t count,
                   std::uint64_t bytesBefore, std::uint64_t fileBytes,
                   std::uint64_t totalBytes) override;
    void Event(const JobEvent& event) override;

    // A line about the target at path, weighed as kind: a note or a result only when not quiet,
    // each after "velloran-cli: FILE: " with several files.
    void Line(const std::string& path, JobLine kind, const std::string& text);

    // A line that belongs to no file ("velloran-cli: " is added with several files).
    void PrintLine(const std::string& text);
    // A line that is shown even when quiet.
    void PrintAlways(const std::string& text);

private:
    void Print(const std::string& text);
    void EndStatusLine();
    std::string Prefix(const std::string& path) const;

    std::FILE* out_;
    bool isTerminal_;
    bool single_;
    Verbosity verbosity_;
    std::string path_;
    std::string fileCounter_;
    NumberFormat numbers_ = NumberFormat::User();
    // The progress line shown last, and the stage (pass or reading back) whose line was printed.
    std::string lastStatus_;
    std::string lastStage_;
    // How the run under way ended, printed as it leaves its busy state.
    std::string endText_;
    bool statusLineOpen_ = false;
};

}  // namespace velloran::cli
