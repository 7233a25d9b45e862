// velloran-cli: the overwrite engine as a command, for scripts and for measuring it.

#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <variant>

#include "velloran/cli/cli_options.h"
#include "velloran/cli/free_space_command.h"
#include "velloran/cli/terminal_view.h"
#include "velloran/fill/random_source.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/run/overwrite_run.h"
#include "velloran/run/run_texts.h"
#include "velloran/run/stop_request.h"
#include "velloran/target/posix_file_services.h"
#include "velloran/target/target_deletion.h"
#include "velloran/target/target_storage.h"
#include "velloran/version.h"

namespace {

using namespace velloran;

enum ExitStatus : int {
    kCompleted = 0,
    kNotCompleted = 1,
    kBadInput = 2,
    // Complete, but the old contents may survive: the storage keeps them, or the run saw the file
    // system write elsewhere.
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
        sigaction(signal, &action, nullptr);
    }
}

int BadInput(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return kBadInput;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");

    std::string error;
    const auto options = cli::ParseCommandLine(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "velloran-cli: %s\nTry 'velloran-cli --help'.\n", error.c_str());
        return kBadInput;
    }
    if (options->Help) {
        std::fputs(cli::Usage().c_str(), stdout);
        return kCompleted;
    }
    if (options->Version) {
        std::printf("velloran-cli %s\n", kVersionText);
        return kCompleted;
    }
    InstallSignalHandlers();
    if (options->FreeSpace) {
        return cli::RunFreeSpaceCommand(*options, gStop, gStopSignal);
    }

    // The file argument exactly as given: the shell has already delimited it, and "report " is
    // another file than "report".
    auto checked =
        CheckOverwriteRequest({options->Files.empty() ? "" : options->Files[0], options->Passes,
                               ParsePatternNumber(options->Pattern), options->Custom});
    if (const auto* refusal = std::get_if<RequestRefusal>(&checked)) {
        return BadInput(refusal->Message);
    }
    const OverwriteRequest& request = std::get<OverwriteRequest>(checked);

    RandomSource random;
    random.SeedFromSystem();

    cli::TerminalView view(stderr, ::isatty(STDERR_FILENO) == 1);
    for (const std::string& note : TargetNotes(request.File)) {
        view.PrintLine("note: " + note);
    }
    PosixFileServices files;
    // Judged before anything is written, so that --refuse-unsafe can still say no; what the run
    // found is in its result.
    const std::optional<StorageVerdict> storage = JudgeTargetStorage(files, request.File);
    if (storage && storage->Answer != StorageAnswer::InPlace) {
        view.PrintLine("warning: " + storage->Explanation);
    }
    if (storage && storage->Answer == StorageAnswer::NotInPlace && options->RefuseUnsafe) {
        return BadInput("Not overwritten: the old contents would survive (--refuse-unsafe).");
    }
    RunContext context{view, files, random, NumberFormat::User(), &gStop};
    context.Verify = options->Verify;
    context.DeleteAfter = options->DeleteAfter;
    const RunResult result = OverwriteFile(request, context);
    switch (result.Ending) {
        case RunEnding::Completed:
            break;
        case RunEnding::Stopped:
            view.PrintLine(StoppedText(result.Pass, request.Passes));
            return kSignalBase + gStopSignal;
        case RunEnding::Empty:
        case RunEnding::Failed:
            return kNotCompleted;
    }
    if (!result.PlacementWarning().empty()) {
        view.PrintLine("warning: " + std::string(result.PlacementWarning()));
    }
    const int completed =
        result.Old == OldContents::MaySurvive ? kCompletedOldContentsMaySurvive : kCompleted;
    switch (result.Deletion) {
        case DeletionOutcome::NotAsked:
            break;
        case DeletionOutcome::Deleted:
            view.PrintLine(DeletedText(request.File));
            break;
        case DeletionOutcome::NotDeleted:
            view.PrintLine(kNotDeletedText);
            view.PrintLine(result.DeletionError);
            return kNotCompleted;
    }
    return completed;
}
