#include "velloran/cli/free_space_command.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velloran/cli/terminal_view.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/report/report_file.h"
#include "velloran/report_json/free_space_report_json.h"
#include "velloran/run/choices.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/space/free_space_target.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/space/free_space_wipe.h"
#include "velloran/text/shown_name.h"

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
            terminal_.SetStatus(std::string(status));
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
        std::fprintf(stderr, "velloran-cli: report not written to the standard output: %s\n",
                     std::strerror(errno));
        return false;
    }
    try {
        WriteFileAtomically(path, document, {});
        return true;
    } catch (const FileError& error) {
        std::fprintf(stderr, "velloran-cli: report not written to %s: %s\n",
                     ShownName(path).c_str(), error.what());
        return false;
    }
}

}  // namespace

int RunFreeSpaceCommand(const CliOptions& options, const StopRequest& stop,
                        const volatile std::sig_atomic_t& stopSignal, const char* version) {
    if (!options.Files.empty()) {
        return Refuse("Not wiped: give either --free-space FOLDER or a FILE, not both.");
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
            return Refuse(std::string("Not wiped: ") + name +
                          " belongs to the overwrite of files and does nothing with --free-space.");
        }
    }
    const NumberFormat format = NumberFormat::User();
    auto checked = CheckChoices({options.PassesGiven ? options.Passes : kDefaultPasses,
                                 ParsePatternNumber(options.Pattern), options.Custom},
                                format);
    if (const auto* refusal = std::get_if<ChoiceRefusal>(&checked)) {
        return Refuse(RefusalText(*refusal, format));
    }
    Choices choices = std::get<Choices>(std::move(checked));
    choices.Trim = options.Trim;
    const std::int32_t passes = choices.Passes;
    const std::int32_t pattern = choices.Pattern;
    FillSources sources;
    sources.CustomBytes = choices.CustomBytes;
    sources.AlphabetBytes = BuildAlphabetBytes();
    sources.Random.SeedFromSystem();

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
    std::vector<std::string> told = FreeSpaceNotes(target.Facts(), options.Trim, format);
    told.emplace_back(kDiskFullWarning);
    for (const std::string& note : told) {
        terminal.PrintLine("note: " + note);
    }

    WipeTerminalView view(terminal, isTerminal && !options.Quiet);
    const auto started = std::chrono::system_clock::now();
    const FreeSpaceResult result = WipeFreeSpace(target, choices, sources, view, &stop);
    const auto ended = std::chrono::system_clock::now();
    int status = kFailed;
    std::string message;
    switch (result.Ending) {
        case WipeEnding::Completed:
            message = WipeClosingText(result, passes, choices.Description, format);
            if (!options.Quiet) {
                terminal.PrintLine(message);
            }
            for (const std::string& note : WipeClosingNotes(result, target.Facts(), format)) {
                terminal.PrintLine("note: " + note);
                told.push_back(note);
            }
            status = target.Facts().OuterImage.empty() ? kCompleted : kCompletedCopiesSurvive;
            break;
        case WipeEnding::Stopped:
            message = WipeStoppedText(result.Pass, passes);
            terminal.PrintLine(message);
            status = kSignalBase + stopSignal;
            break;
        case WipeEnding::Failed:
            message = WipeFailedText(FreeSpaceFailureReason(result.Failure));
            terminal.PrintLine(message);
            status = kFailed;
            break;
    }
    if (!options.Report) {
        return status;
    }
    FreeSpaceReport report;
    report.Program = "velloran-cli";
    report.Version = version;
    report.Host = ReadHostFacts();
    report.Started = started;
    report.Ended = ended;
    report.Folder = target.Path();
    report.Passes = passes;
    report.Pattern = pattern;
    if (pattern == PatternCustomByte || pattern == PatternCustomText) {
        report.CustomBytes = sources.CustomBytes;
    }
    report.TrimAsked = options.Trim;
    report.Facts = target.Facts();
    report.Result = result;
    report.Notes = std::move(told);
    report.Message = message;
    report.ExitStatus = status;
    if (WriteReport(*options.Report, FreeSpaceReportJson(report))) {
        return status;
    }
    // A wipe that went well is no success without the report that was asked for; a failure or a
    // stop keeps its own status.
    return status == kCompleted || status == kCompletedCopiesSurvive ? kFailed : status;
}

}  // namespace velloran::cli
