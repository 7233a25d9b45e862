#include "velloran/cli/free_space_command.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velloran/cli/terminal_view.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/job/free_space_job.h"
#include "velloran/report/job_report.h"
#include "velloran/report/report_file.h"
#include "velloran/report_json/report_json.h"
#include "velloran/run/choices.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/space/free_space_target.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/space/free_space_wipe.h"
#include "velloran/target/posix_file_services.h"
#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"

namespace velloran::cli {

namespace {

constexpr int kCompleted = 0;
constexpr int kFailed = 1;
constexpr int kRefused = 2;
// As for a file: complete, but copies of the old contents survive where the wipe cannot reach.
constexpr int kCompletedCopiesSurvive = 3;
constexpr int kSignalBase = 128;

// One pass unless asked: the free blocks hold leftovers, not a file that is known to be there,
// and each pass keeps the disk full for a moment.
constexpr const char* kDefaultPasses = "1";

// The status line goes to a terminal only, rewritten in place, and not when quiet: in a log each
// per cent would be a line of its own, thousands for one wipe. The outcome is printed apart.
class WipeTerminalView final : public FreeSpaceView {
public:
    WipeTerminalView(TerminalView& terminal, bool showStatus)
        : terminal_(terminal), showStatus_(showStatus) {}
    void Progress(const FreeSpaceProgress& progress) override {
        if (showStatus_) {
            terminal_.SetStatus(FreeSpaceProgressText(progress));
        }
    }
    void Ended(const FreeSpaceEnd& end) override {
        const std::string_view status = FreeSpaceEndStatus(end);
        if (showStatus_ && !status.empty()) {
            terminal_.SetStatus(Tr(status));
        }
    }
    void PumpEvents() override {}

private:
    TerminalView& terminal_;
    const bool showStatus_;
};

int Refuse(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return kRefused;
}

// Writes the report's document to path ("-": the standard output), through the engine's writer
// for a file. Says why on stderr and answers false when it could not.
bool WriteReport(const std::string& path, const std::string& document) {
    if (path == "-") {
        if (std::fwrite(document.data(), 1, document.size(), stdout) == document.size() &&
            std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
            return true;
        }
        std::fprintf(
            stderr, "velloran-cli: %s\n",
            Args(Tr("report not written to the standard output: %1"), {std::strerror(errno)})
                .c_str());
        return false;
    }
    try {
        WriteFileAtomically(path, document, {});
        return true;
    } catch (const FileError& error) {
        std::fprintf(
            stderr, "velloran-cli: %s\n",
            Args(Tr("report not written to %1: %2"), {ShownName(path), error.what()}).c_str());
        return false;
    }
}

// Why the command line cannot start a wipe of free space: a FILE besides the folder, or an option
// of the file job. Nothing when it can.
std::optional<std::string> OptionsProblem(const CliOptions& options) {
    if (!options.Files.empty()) {
        return Tr("Not wiped: give either --free-space FOLDER or a FILE, not both.");
    }
    // Options of the file job: the wipe has no file to read back, judge, delete, walk, end with
    // zeros or make writable, and a user who gave one would count on what does not happen.
    const std::pair<bool, const char*> fileJobOptions[] = {
        {options.Verify, "--verify"},      {options.RefuseUnsafe, "--refuse-unsafe"},
        {options.DeleteAfter, "--delete"}, {options.Recursive, "--recursive"},
        {options.FinalZeros, "--zero"},    {options.Force, "--force"},
    };
    for (const auto& [given, name] : fileJobOptions) {
        if (given) {
            // TRANSLATORS: %1 is an option ("--verify").
            return Args(Tr("Not wiped: %1 belongs to the overwrite of files and does nothing with "
                           "--free-space."),
                        {name});
        }
    }
    return std::nullopt;
}

// The job's choices from the command line, checked as the window checks them; or the refusal's
// words.
std::variant<JobOptions, std::string> CheckedJob(const CliOptions& options,
                                                 const NumberFormat& format) {
    auto checked = CheckChoices({options.PassesGiven ? options.Passes : kDefaultPasses,
                                 ParsePatternNumber(options.Pattern), options.Custom},
                                format);
    if (const auto* refusal = std::get_if<ChoiceRefusal>(&checked)) {
        return RefusalText(*refusal, format);
    }
    JobOptions job;
    static_cast<Choices&>(job) = std::get<Choices>(std::move(checked));
    job.Trim = options.Trim;
    return job;
}

// The wipe's outcome and what the user should know after it: the closing text (not when quiet)
// and its notes, or why it stopped or failed.
void PrintEnd(TerminalView& terminal, const FreeSpaceResult& result, const FreeSpaceFacts& facts,
              const JobOptions& job, bool quiet, const NumberFormat& format) {
    switch (result.Ending) {
        case WipeEnding::Completed:
            if (!quiet) {
                terminal.PrintLine(WipeClosingText(result, job.Passes, job.Description, format));
            }
            for (const std::string& note : WipeClosingNotes(result, facts, format)) {
                terminal.PrintLine("note: " + note);
            }
            break;
        case WipeEnding::Stopped:
            terminal.PrintLine(WipeStoppedText(result.Pass, job.Passes));
            break;
        case WipeEnding::Failed:
            terminal.PrintLine(WipeFailedText(FreeSpaceFailureReason(result.Failure)));
            break;
    }
}

// The exit status the job's counts sum up to, as for files: 0 complete, 3 complete but copies
// survive, 1 failed, 128 + the signal for a stop.
int StatusOf(const JobSummary& summary, int stopSignal) {
    if (summary.Stopped) {
        return kSignalBase + stopSignal;
    }
    if (summary.Failed > 0) {
        return kFailed;
    }
    return summary.MaySurvive > 0 ? kCompletedCopiesSurvive : kCompleted;
}

}  // namespace

int RunFreeSpaceCommand(const CliOptions& options, const StopRequest& stop,
                        const volatile std::sig_atomic_t& stopSignal, const char* version) {
    if (const std::optional<std::string> problem = OptionsProblem(options)) {
        return Refuse(*problem);
    }
    const NumberFormat format = NumberFormat::User();
    auto checked = CheckedJob(options, format);
    if (const auto* refusal = std::get_if<std::string>(&checked)) {
        return Refuse(*refusal);
    }
    const JobOptions& job = std::get<JobOptions>(checked);
    // Refused before anything is written, as any other bad input.
    if (options.Report && *options.Report != "-") {
        const std::string problem = ReportPathProblem(*options.Report, {}, false);
        if (!problem.empty()) {
            return Refuse("velloran-cli: --report: " + problem);
        }
    }
    auto opened = OpenFreeSpaceTarget(options.FreeSpace.value_or(""));
    if (const auto* refusal = std::get_if<FreeSpacePathRefusal>(&opened)) {
        return Refuse(refusal->Message);
    }
    FreeSpaceTarget& target = std::get<FreeSpaceTarget>(opened);

    const bool isTerminal = ::isatty(STDERR_FILENO) == 1;
    TerminalView terminal(stderr, isTerminal);
    if (!options.Quiet) {
        terminal.PrintLine(FreeSpaceHeadline(target.Facts(), format));
    }
    for (const std::string& note : FreeSpaceNotes(target.Facts(), options.Trim, format)) {
        terminal.PrintLine("note: " + note);
    }
    terminal.PrintLine("note: " + Tr(kDiskFullWarning));

    WipeTerminalView view(terminal, isTerminal && !options.Quiet);
    PosixFileServices files;
    RandomSource random;
    random.SeedFromSystem();
    RecordList records;
    FreeSpaceContext context{view,   files, random,
                             format, &stop, options.Report ? &records : nullptr};
    const auto started = std::chrono::system_clock::now();
    const FreeSpaceJobResult result = RunFreeSpaceJob(target, job, context);
    const auto ended = std::chrono::system_clock::now();
    PrintEnd(terminal, result.Wipe, target.Facts(), job, options.Quiet, format);
    const int status = StatusOf(result.Summary, stopSignal);
    if (!options.Report) {
        return status;
    }
    const JobReport report = MakeJobReport("velloran-cli", version, started, ended, job,
                                           std::move(records.Records), result.Summary, status);
    if (WriteReport(*options.Report, ReportJson(report))) {
        return status;
    }
    // A wipe that went well is no success without the report that was asked for; a failure or a
    // stop keeps its own status.
    return status == kCompleted || status == kCompletedCopiesSurvive ? kFailed : status;
}

}  // namespace velloran::cli
