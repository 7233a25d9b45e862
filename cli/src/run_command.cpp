#include "velloran/cli/run_command.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velloran/cli/cli_options.h"
#include "velloran/cli/free_space_command.h"
#include "velloran/cli/job_terminal_view.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/job/job.h"
#include "velloran/report/job_report.h"
#include "velloran/report/report_file.h"
#include "velloran/report_json/report_json.h"
#include "velloran/run/choices.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/run/overwrite_run.h"
#include "velloran/run/run_texts.h"
#include "velloran/run/stop_request.h"
#include "velloran/target/posix_file_services.h"
#include "velloran/text/shown_name.h"
#include "velloran/text/translation.h"
#include "velloran/trash/trash.h"
#include "velloran/version.h"

namespace {

using namespace velloran;

enum ExitStatus : int {
    kCompleted = 0,
    kNotCompleted = 1,
    kBadInput = 2,
    // Complete, but the old contents may survive: the storage keeps them, may keep them (nobody
    // can tell), or the run saw the file system write elsewhere or could not check where it wrote.
    kCompletedOldContentsMaySurvive = 3,
    kSignalBase = 128
};

StopRequest gStop;
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    gStopSignal = signal;
    gStop.Request();
}

// Ctrl-C, a closed terminal and a polite kill end the run between two chunks, with what was
// written flushed and a line that says the file is only partly overwritten, instead of killing the
// process mid-line. A reader of our messages that goes away (a pipe into `head`) must not end the
// run at all: the messages are lost, the overwrite is not.
void InstallSignalHandlers() {
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored when the program started stays ignored: nohup and the like ask for
        // exactly that.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
}

int BadInput(std::FILE* err, const std::string& message) {
    std::fprintf(err, "%s\n", message.c_str());
    return kBadInput;
}

// --help and --version into a full device or a closed pipe: a failure, said as coreutils say it.
int Written(std::FILE* out, std::FILE* err) {
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        std::fprintf(err, "velloran-cli: %s\n",
                     Args(Tr("write error: %1"), {std::strerror(errno)}).c_str());
        return kNotCompleted;
    }
    return kCompleted;
}

// Opening more folders than the soft limit allows is what a deep tree needs: one per level.
void RaiseOpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The exit status that sums up a job.
int ExitStatusOf(const JobSummary& summary) {
    if (summary.Stopped) {
        return kSignalBase + gStopSignal;
    }
    if (summary.Refused + summary.Failed > 0) {
        // Nothing done and every target refused by its check: the input was bad, as for one file.
        // Once anything was written or removed (a link, a pipe, a folder), the status must not
        // say that nothing changed.
        const bool changed = summary.Written || summary.Removed;
        return summary.Done() == 0 && summary.Failed == 0 && !changed ? kBadInput : kNotCompleted;
    }
    // Every warning says that old copies survive or may survive, so a job that gave one is not a
    // plain success, whether the storage keeps copies for sure or nobody can tell.
    return summary.MaySurvive > 0 ? kCompletedOldContentsMaySurvive : kCompleted;
}

// The report written as the job goes: the head before the first file, each target's part once the
// job is done with it, the end and the summary last; so a report costs no memory per file. Into a
// new file beside path, renamed over it at the end, or to the command's output for "-".
class StreamedReport final : public RecordSink {
public:
    // Makes the report's file, writing nothing else. Throws FileError when it cannot be made.
    StreamedReport(const std::string& path, JobReport head, const cli::CommandStreams& streams)
        : path_(path), head_(std::move(head)), out_(streams.Out), err_(streams.Err) {
        if (path != "-") {
            file_.emplace(path, std::vector<FileIdentity>{});
        }
        Put(ReportJsonHead(head_));
    }

    void Add(TargetRecord record) override {
        Put(ReportJsonTarget(MakeTargetReport(std::move(record), places_), count_ == 0));
        ++count_;
    }

    // Folders are few beside files: their paths are kept for the end of the report.
    void FolderRemoved(const std::string& path) override { head_.FoldersRemoved.push_back(path); }

    // Writes the end and puts the report in place. Says why on the error stream and answers false
    // when the report could not be written; the job's own lines have been printed already.
    bool Finish(std::chrono::system_clock::time_point ended, const JobSummary& summary,
                int exitStatus) {
        head_.Ended = ended;
        head_.Summary = summary;
        head_.ExitStatus = exitStatus;
        if (head_.Method.Delete && summary.Removed) {
            head_.Deleted = ended;
        }
        Put(ReportJsonTail(head_, count_ > 0));
        if (failure_.empty()) {
            try {
                if (file_) {
                    file_->Commit({});
                } else if (std::fflush(out_) != 0 || std::ferror(out_) != 0) {
                    failure_ = std::strerror(errno);
                }
            } catch (const FileError& error) {
                failure_ = error.what();
            }
        }
        if (failure_.empty()) {
            return true;
        }
        if (file_) {
            std::fprintf(
                err_, "velloran-cli: %s\n",
                Args(Tr("report not written to %1: %2"), {ShownName(path_), failure_}).c_str());
        } else {
            std::fprintf(
                err_, "velloran-cli: %s\n",
                Args(Tr("report not written to the standard output: %1"), {failure_}).c_str());
        }
        return false;
    }

private:
    // After the first failure nothing more is written: the report is lost, the job goes on.
    void Put(std::string_view bytes) {
        if (!failure_.empty()) {
            return;
        }
        if (!file_) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
                failure_ = std::strerror(errno);
            }
            return;
        }
        try {
            file_->Write(bytes);
        } catch (const FileError& error) {
            failure_ = error.what();
        }
    }

    std::string path_;
    JobReport head_;
    std::FILE* out_;
    std::FILE* err_;
    std::optional<ReportFile> file_;
    PlaceBook places_;
    std::uint64_t count_ = 0;
    std::string failure_;
};

// Sets the passes, pattern and custom bytes of job from the command line, by the one-file
// request check when single (its words and path first, as they always were), else by the check of
// the choices alone.
// Answers the refusal's message when the values are refused.
std::optional<std::string> SetChoices(const cli::CliOptions& options, std::int32_t pattern,
                                      bool single, JobOptions& job) {
    if (single) {
        auto checked = CheckOverwriteRequest({options.Files.empty() ? "" : options.Files[0],
                                              options.Passes, pattern, options.Custom});
        if (const auto* refusal = std::get_if<RequestRefusal>(&checked)) {
            // A folder is taken whole only when asked for: say how.
            if (!options.Files.empty() && KindOfPath(options.Files[0]) == PathKind::Folder) {
                return refusal->Message + " " +
                       Tr("With -r every file in it is overwritten, and with -u the folder and "
                          "all it holds are deleted afterwards.");
            }
            return refusal->Message;
        }
        const OverwriteRequest& request = std::get<OverwriteRequest>(checked);
        job.Passes = request.Passes;
        job.Pattern = request.Pattern;
        job.CustomBytes = request.CustomBytes;
    } else {
        auto checked = CheckChoices({options.Passes, pattern, options.Custom});
        if (const auto* refusal = std::get_if<ChoiceRefusal>(&checked)) {
            return RefusalText(*refusal);
        }
        const Choices& choices = std::get<Choices>(checked);
        job.Passes = choices.Passes;
        job.Pattern = choices.Pattern;
        job.CustomBytes = choices.CustomBytes;
    }
    return std::nullopt;
}

cli::Verbosity VerbosityOf(const cli::CliOptions& options) {
    return options.Quiet     ? cli::Verbosity::Quiet
           : options.Verbose ? cli::Verbosity::Verbose
                             : cli::Verbosity::Normal;
}

// The job's last lines (the stop, the summary of many files), the report finished, and the exit
// status that sums it all up.
// status, when given, stands for the one the summary alone would give.
int FinishJob(const JobSummary& summary, bool single, cli::JobTerminalView& view,
              std::optional<StreamedReport>& report, std::chrono::system_clock::time_point ended,
              std::optional<int> status = std::nullopt) {
    if (summary.Stopped) {
        view.Line(summary.StoppedPath, JobLine::Error,
                  StoppedText(summary.StoppedAt, summary.StoppedPass, summary.StoppedPasses));
    }
    if (!single) {
        // TRANSLATORS: %1 is the summary of a job's files ("3 complete, 1 failed").
        const std::string line =
            Args(summary.Stopped ? Tr("%1 (stopped).") : Tr("%1."), {SummaryText(summary)});
        if (summary.Refused + summary.Failed > 0 || summary.Stopped) {
            view.PrintAlways(line);
        } else {
            view.PrintLine(line);
        }
    }
    if (!status) {
        status = ExitStatusOf(summary);
    }
    if (!report || report->Finish(ended, summary, *status)) {
        return *status;
    }
    // No job is a success, nor even a plain failure or stop, without the report that was asked
    // for: a script that keeps reports must be able to tell the missing one by its status alone.
    return kNotCompleted;
}

// The report, when one is asked for, begun before the first write, so that a name it cannot take
// (a missing folder, a folder, a device) is refused as bad input with nothing changed. Answers the
// refusal's words, if any.
std::optional<std::string> StartReport(const cli::CliOptions& options, const JobOptions& job,
                                       std::chrono::system_clock::time_point started,
                                       const cli::CommandStreams& streams,
                                       std::optional<StreamedReport>& report) {
    if (!options.Report) {
        return std::nullopt;
    }
    try {
        report.emplace(*options.Report,
                       MakeJobReport("velloran-cli", kVersionText, started, started, job, {}, {},
                                     std::nullopt),
                       streams);
    } catch (const FileError& failure) {
        return "velloran-cli: --report: " + ShownName(*options.Report) + ": " + failure.what();
    }
    return std::nullopt;
}

// The overwrite of the files the command line names, from the check of its values to the exit
// status.
int RunFilesJob(const cli::CliOptions& options, std::int32_t pattern,
                const cli::CommandStreams& streams) {
    RaiseOpenFileLimit();

    JobOptions job;
    job.Recursive = options.Recursive;
    job.Verify = options.Verify;
    job.Delete = options.DeleteAfter;
    job.RefuseUnsafe = options.RefuseUnsafe;
    job.FinalZeros = options.FinalZeros;
    job.MakeWritable = options.Force;

    PosixFileServices files;
    const JobSurvey survey = SurveyJob(options.Files, job, files, &gStop);
    // One file named, no folder: the lines are the single run's, and its input check speaks
    // first, path and all, as it always has.
    const bool single = options.Files.size() <= 1 && survey.Folders == 0 &&
                        !(options.Files.size() == 1 && WalkedAsFolder(options.Files[0], job));
    if (const std::optional<std::string> refusal = SetChoices(options, pattern, single, job)) {
        return BadInput(streams.Err, *refusal);
    }
    // Refused before anything is written, as any other bad input.
    if (options.Report && *options.Report != "-") {
        const std::string problem =
            ReportPathProblem(*options.Report, options.Files, options.Recursive);
        if (!problem.empty()) {
            return BadInput(streams.Err, "velloran-cli: --report: " + problem);
        }
    }
    RandomSource random;
    random.SeedFromSystem();

    cli::JobTerminalView view(streams.Err, ::isatty(::fileno(streams.Err)) == 1, single,
                              VerbosityOf(options));
    if (survey.KeepsOldContents && job.RefuseUnsafe) {
        for (const JobSurvey::StorageWarning& warning : survey.Warnings) {
            view.Line(warning.Path, JobLine::Warning, warning.Verdict.Explanation);
        }
        return BadInput(
            streams.Err,
            single ? Tr("Not overwritten: the old contents would survive (--refuse-unsafe).")
                   : "velloran-cli: " + Tr("nothing overwritten: the old contents of some "
                                           "files would survive (--refuse-unsafe)."));
    }

    JobContext context{view, files, random, NumberFormat::User(), &gStop};
    const auto started = std::chrono::system_clock::now();
    std::optional<StreamedReport> report;
    if (const std::optional<std::string> refusal =
            StartReport(options, job, started, streams, report)) {
        return BadInput(streams.Err, *refusal);
    }
    if (report) {
        context.Records = &*report;
    }
    const JobSummary summary = RunJob(options.Files, job, survey, context);
    return FinishJob(summary, single, view, report, std::chrono::system_clock::now());
}

// Why the command line cannot empty the trash: a FILE or an option of another kind of work beside
// --empty-trash. Nothing when it can.
std::optional<std::string> TrashOptionsProblem(const cli::CliOptions& options) {
    if (!options.Files.empty()) {
        return Tr(
            "Not emptied: --empty-trash takes no FILE; it erases what the trash folders hold.");
    }
    if (options.FreeSpace) {
        return Tr("Not emptied: give either --empty-trash or --free-space, not both.");
    }
    if (options.Trim) {
        return Tr(
            "Not emptied: --trim belongs to --free-space and does nothing with --empty-trash.");
    }
    return std::nullopt;
}

// Whether the answer read from in is yes ("y" or "yes", in any case, whatever the language, so that
// a script's answer works everywhere; or one of the language's own words for yes). Nothing read is
// no.
bool AnsweredYes(std::FILE* in) {
    char line[64] = {};
    if (std::fgets(line, sizeof line, in) == nullptr) {
        return false;
    }
    std::string answer(line);
    while (!answer.empty() &&
           (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' ')) {
        answer.pop_back();
    }
    for (char& c : answer) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (answer == "y" || answer == "yes") {
        return true;
    }
    // TRANSLATORS: the answers that mean yes to "[y/N]", lower case, separated by "|". English
    // "y" and "yes" are always taken as well.
    const std::string yes = "|" + Tr("y|yes") + "|";
    return !answer.empty() && answer.find('|') == std::string::npos &&
           yes.find("|" + answer + "|") != std::string::npos;
}

// Every item of the user's trash folders through the job, after the question (unless -f), from
// the check of the values to the exit status.
// Emptying the trash names no file on the command line: what it erases must be said and agreed
// to first, as a file manager asks before it empties the trash.
bool AgreedToEmpty(const std::vector<TrashContents>& trash, const JobSurvey& survey,
                   const NumberFormat& format, const cli::CommandStreams& streams) {
    std::fprintf(streams.Err, "%s\n%s ", EmptyTrashQuestion(trash, survey, format).c_str(),
                 Tr("Empty the trash? [y/N]").c_str());
    std::fflush(streams.Err);
    if (AnsweredYes(streams.In)) {
        return true;
    }
    std::fprintf(streams.Err, "%s\n", Tr("Nothing erased.").c_str());
    return false;
}

// Every item of the trash is erased whole and deleted, with the command's choices of how.
JobOptions TrashJobOptions(const cli::CliOptions& options) {
    JobOptions job;
    job.Recursive = true;
    job.Delete = true;
    job.Verify = options.Verify;
    job.RefuseUnsafe = options.RefuseUnsafe;
    job.FinalZeros = options.FinalZeros;
    job.MakeWritable = options.Force;
    return job;
}

int RunTrashJob(const cli::CliOptions& options, std::int32_t pattern,
                const cli::CommandStreams& streams) {
    if (const std::optional<std::string> problem = TrashOptionsProblem(options)) {
        return BadInput(streams.Err, *problem);
    }
    RaiseOpenFileLimit();
    JobOptions job = TrashJobOptions(options);
    if (const std::optional<std::string> refusal = SetChoices(options, pattern, false, job)) {
        return BadInput(streams.Err, *refusal);
    }
    const std::vector<TrashContents> trash = ListTrash(FindTrashFolders(UserTrashPlaces()));
    const std::vector<std::string> targets = TrashJobTargets(trash);
    if (options.Report && *options.Report != "-") {
        const std::string problem = ReportPathProblem(*options.Report, targets, true);
        if (!problem.empty()) {
            return BadInput(streams.Err, "velloran-cli: --report: " + problem);
        }
    }
    cli::JobTerminalView view(streams.Err, ::isatty(::fileno(streams.Err)) == 1, false,
                              VerbosityOf(options));
    const bool lone = std::any_of(trash.begin(), trash.end(), [](const TrashContents& contents) {
        return !contents.LoneInfos.empty();
    });
    if (TrashItemCount(trash) == 0 && !lone) {
        view.PrintLine(Tr("The trash is empty: nothing to erase."));
        return kCompleted;
    }
    PosixFileServices files;
    const JobSurvey survey = SurveyJob(targets, job, files, &gStop);
    if (survey.KeepsOldContents && job.RefuseUnsafe) {
        for (const JobSurvey::StorageWarning& warning : survey.Warnings) {
            view.Line(warning.Path, JobLine::Warning, warning.Verdict.Explanation);
        }
        return BadInput(streams.Err,
                        "velloran-cli: " + Tr("nothing erased: the old contents of some items "
                                              "would survive (--refuse-unsafe)."));
    }
    const NumberFormat format = NumberFormat::User();
    if (!options.Force && !AgreedToEmpty(trash, survey, format, streams)) {
        return kNotCompleted;
    }
    RandomSource random;
    random.SeedFromSystem();
    JobContext context{view, files, random, format, &gStop};
    const auto started = std::chrono::system_clock::now();
    std::optional<StreamedReport> report;
    if (const std::optional<std::string> refusal =
            StartReport(options, job, started, streams, report)) {
        return BadInput(streams.Err, *refusal);
    }
    if (report) {
        context.Records = &*report;
    }
    const TrashResult result = EmptyTrash(trash, job, survey, context);
    for (const std::string& left : result.Left) {
        view.Line(left, JobLine::Error, Tr("left in the trash, with its .trashinfo"));
    }
    if (result.Left.empty()) {
        view.PrintLine(TrashResultText(result));
    } else {
        view.PrintAlways(TrashResultText(result));
    }
    // An item that stayed is a failure even where the job counted nothing against it (its trash
    // folder was replaced before the job reached it).
    std::optional<int> status;
    if (!result.Left.empty() && !result.Summary.Stopped) {
        status = kNotCompleted;
    }
    return FinishJob(result.Summary, false, view, report, std::chrono::system_clock::now(), status);
}

}  // namespace

namespace velloran::cli {

int RunCommand(std::span<const char* const> args, const CommandStreams& streams) {
    // getopt_long may reorder the words it reads (options before files), so it reads a copy.
    std::vector<char*> words;
    for (const char* word : args) {
        words.push_back(const_cast<char*>(word));
    }
    words.push_back(nullptr);
    std::string error;
    const auto options = ParseCommandLine(static_cast<int>(args.size()), words.data(), error);
    if (!options) {
        std::fprintf(streams.Err, "velloran-cli: %s\n%s\n", error.c_str(),
                     Tr("Try 'velloran-cli --help'.").c_str());
        return kBadInput;
    }
    if (options->Help) {
        std::fputs(Usage().c_str(), streams.Out);
        return Written(streams.Out, streams.Err);
    }
    if (options->Version) {
        std::fprintf(streams.Out, "velloran-cli %s\n", kVersionText);
        return Written(streams.Out, streams.Err);
    }
    const std::int32_t pattern = ParsePatternNumber(options->Pattern);
    if (options->CustomGiven && IsFillPattern(pattern) && pattern != PatternCustomByte &&
        pattern != PatternCustomText) {
        std::fprintf(streams.Err, "velloran-cli: --custom: %s\n%s\n",
                     Args(Tr("pattern %1 takes no custom value (only 5 and 6 do)"),
                          {std::to_string(pattern)})
                         .c_str(),
                     Tr("Try 'velloran-cli --help'.").c_str());
        return kBadInput;
    }
    InstallSignalHandlers();
    if (options->EmptyTrash) {
        return RunTrashJob(*options, pattern, streams);
    }
    if (options->FreeSpace) {
        return RunFreeSpaceCommand(*options, gStop, gStopSignal, kVersionText);
    }
    return RunFilesJob(*options, pattern, streams);
}

}  // namespace velloran::cli
