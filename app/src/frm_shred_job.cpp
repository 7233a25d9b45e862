// frmShred's overwrite command: taking several files or folders in (drop, Browse..., command
// line), and one press of "Overwrite File", which runs one file or many as one job.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

#include "engine_text.h"
#include "long_run_notice.h"
#include "overwrite_press.h"
#include "velloran/app/frm_shred.h"
#include "velloran/app/progress_model.h"
#include "velloran/erase/target_deletion.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/job/job.h"
#include "velloran/job/job_stop_texts.h"
#include "velloran/job/tree_walk.h"
#include "velloran/run/choices.h"
#include "velloran/run/input_checks.h"
#include "velloran/run/run_texts.h"
#include "velloran/run/stop_texts.h"
#include "velloran/target/confined_file_services.h"
#include "velloran/text/shown_name.h"
#include "velloran/trash/trash.h"
#include "window_job_view.h"

namespace velloran::app {

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// "3 files, 12.4 MB"; "folder Reports: 128 files, 1.2 GB"; "2 folders and 3 files: ...".
QString TargetsSummary(const std::vector<std::string>& paths, const JobSurvey& survey) {
    std::size_t folders = 0;
    for (const std::string& path : paths) {
        folders += KindOfPath(path) == PathKind::Folder ? 1 : 0;
    }
    // TRANSLATORS: "3 files, 12.4 MB".
    const QString counts = QArgs(
        QTrC("count and size", "%1, %2"),
        {FilesCount(survey.Files), TextFromEngine(ShortSize(survey.Bytes, NumberFormat::User()))});
    if (folders == 0) {
        return counts;
    }
    if (paths.size() == 1) {
        // TRANSLATORS: "folder Reports: 128 files, 1.2 GB".
        return QArgs(QTr("folder %1: %2"), {TextFromEngine(ShownName(LastName(paths[0]))), counts});
    }
    const std::size_t files = paths.size() - folders;
    // TRANSLATORS: "2 folders and 3 files: 128 files, 1.2 GB".
    return QArgs(QTr("%1 and %2: %3"), {FoldersCount(folders), FilesCount(files), counts});
}

}  // namespace

void frmShred::SetUpJobInput() {
    setAcceptDrops(true);
    // The field's own drop would put "file:///..." into it as text.
    txtFile->installEventFilter(this);
    connect(txtFile, &QLineEdit::textEdited, this, [this] { jobPaths_.clear(); });
}

void frmShred::frmShred_Load(const std::string& commandLine,
                             const std::vector<std::string>& names) {
    const bool allThere = std::all_of(names.begin(), names.end(), [](const std::string& name) {
        return KindOfPath(name) != PathKind::Missing;
    });
    const bool oneFolder = names.size() == 1 && KindOfPath(names[0]) == PathKind::Folder;
    if (!allThere || (names.size() < 2 && !oneFolder)) {
        frmShred_Load(commandLine);
        return;
    }
    frmShred_Load(std::string());
    ShowTargets(names);
    messages_.Show(nullptr, {QArgs(QTr("Files to shred: %1"), {jobSummary_}), MessageIcon::None,
                             MessageButtons::Ok, QString()});
}

bool frmShred::DroppedPaths(const QMimeData& data, std::vector<std::string>& paths) {
    paths.clear();
    // The raw list rather than QMimeData::urls(): a file name need not be UTF-8, and its
    // percent-escaped bytes are kept as they are.
    const QByteArray list = data.data(QStringLiteral("text/uri-list"));
    for (QByteArray line : list.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#') || !line.startsWith("file://")) {
            continue;
        }
        // file://host/path: the host (empty or "localhost") is not part of the path.
        const qsizetype slash = line.indexOf('/', 7);
        if (slash < 0) {
            continue;
        }
        const QByteArray path = QByteArray::fromPercentEncoding(line.mid(slash));
        paths.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
    }
    return !paths.empty();
}

void frmShred::ShowTargets(const std::vector<std::string>& paths) {
    if (Busy || paths.empty()) {
        return;
    }
    if (paths.size() == 1 && KindOfPath(paths[0]) != PathKind::Folder) {
        jobPaths_.clear();
        ShowPath(paths[0]);
    } else {
        jobPaths_ = paths;
        JobOptions options;
        options.Recursive = true;
        jobSummary_ = TargetsSummary(jobPaths_, SurveyJob(jobPaths_, options, files_, nullptr));
        txtFile->setText(jobSummary_);
    }
    SetStatus(
        (paths.size() == 1 && jobPaths_.empty() ? QTr("File selected.") : QTr("Files selected."))
            .toStdString());
    ShowProgress(0.0);
}

void frmShred::cmdBrowse_Click() {
    // Linux file names need not have an extension, so "all files" is "*", not "*.*".
    const QStringList paths = dialog_.ChooseExistingFiles(
        this, {QTr("Select a file to overwrite"), QTr("All Files"), QStringLiteral("*")});
    if (paths.size() > 1) {
        std::vector<std::string> names;
        for (const QString& path : paths) {
            const std::optional<std::string> bytes = PathToEngine(path);
            if (!bytes || path.contains(QChar::ReplacementCharacter)) {
                SayNotExactName(bytes.value_or(std::string()));
                return;
            }
            names.push_back(*bytes);
        }
        ShowTargets(names);
        return;
    }
    const QString path = paths.value(0);
    if (path.isEmpty()) {
        return;
    }
    jobPaths_.clear();
    // The dialog shows every byte that is not UTF-8 as U+FFFD and hands back the name with that
    // character in it: "a\xff" and a file really called "a\uFFFD" come back alike, and taking the
    // second for the first would overwrite a file the user did not choose.
    const std::optional<std::string> bytes = PathToEngine(path);
    if (!bytes || path.contains(QChar::ReplacementCharacter)) {
        SayNotExactName(bytes.value_or(std::string()));
        return;
    }
    ShowPath(*bytes);
    ShowStatus(QTr("File selected."));
    ShowProgress(0.0);
}

void frmShred::dragEnterEvent(QDragEnterEvent* event) {
    std::vector<std::string> paths;
    if (!Busy && DroppedPaths(*event->mimeData(), paths)) {
        event->acceptProposedAction();
    }
}

void frmShred::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    if (!Busy && DroppedPaths(*event->mimeData(), paths)) {
        event->acceptProposedAction();
        ShowTargets(paths);
    }
}

bool frmShred::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtFile &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
         event->type() == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> paths;
        if (DroppedPaths(*drop->mimeData(), paths)) {
            if (Busy) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            if (event->type() == QEvent::Drop) {
                ShowTargets(paths);
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmShred::cmdWipe_Click() {
    // A second press can only arrive from inside the running press, through PumpEvents.
    if (Busy) {
        return;
    }
    std::optional<PressTargets> targets = TakeTargets();
    if (!targets) {
        return;
    }
    std::optional<JobOptions> options = TakeChoices();
    if (!options) {
        return;
    }
    // The path field names a file, never a folder to walk.
    options->Recursive = !targets->File;
    targets->OneFile = targets->File.has_value() && !options->FinalZeros;
    const JobSurvey survey = SurveyJob(targets->Paths, *options, files_, nullptr);
    if (survey.Files == 0) {
        Say(QTr("There is no file to overwrite in what was chosen."), MessageIcon::Warning);
        return;
    }
    if (!targets->File) {
        NamedTargets named = NameTargets(targets->Paths, survey,
                                         QFile::encodeName(QDir::currentPath()).toStdString());
        targets->What = std::move(named.What);
        targets->Details = std::move(named.Details);
    }
    if (!ConfirmPress(*targets, *options, survey)) {
        return;
    }
    const PressOutcome outcome = RunPress(*targets, *options, survey);
    const JobSummary& summary = outcome.Summary;
    if (summary.Stopped || summary.Done() == 0) {
        return;
    }
    const bool one = targets->OneFile;
    // Not knowing where the data went is said in the status line; a box is for what was seen.
    if (one && RunResult::SeenElsewhere(outcome.Placement)) {
        Say(TextFromEngine(Tr(DescribeExtentChange(outcome.Placement))), MessageIcon::Warning);
    }
    // The warning stays in the status line after the deletion.
    QString remains;
    const std::uint64_t maySurvive =
        one ? (outcome.Old == OldContents::MaySurvive ? 1 : 0) : summary.MaySurvive;
    if (AskToDeleteOverwritten(summary.Done(), maySurvive,
                               one && outcome.Old == OldContents::CannotTell, targets->What,
                               targets->Details, remains)) {
        DeleteAfterQuestion(*targets, *options, survey, summary, remains);
    }
}

std::optional<PressTargets> frmShred::TakeTargets() {
    PressTargets targets;
    if (!jobPaths_.empty()) {
        targets.Paths = jobPaths_;
        return targets;
    }
    // The field keeps what the user typed; the command takes the path without the spaces around
    // it, which a paste or a stray key leaves there and no file name of this window ends with.
    targets.File = CheckedTarget(true);
    if (!targets.File) {
        return std::nullopt;
    }
    targets.Paths = {targets.File->Path};
    targets.What = TextFromEngine(ShownName(targets.File->Path));
    return targets;
}

std::optional<JobOptions> frmShred::TakeChoices() {
    auto checked = CheckChoices({txtPasses->text().toStdString(), cboPattern->currentIndex(),
                                 txtCustom->text().toStdString()});
    if (const auto* refusal = std::get_if<ChoiceRefusal>(&checked)) {
        Say(TextFromEngine(RefusalText(*refusal)), MessageIcon::Warning);
        if (refusal->Field == RequestField::Passes) {
            txtPasses->setFocus();
        } else if (refusal->Field == RequestField::Custom) {
            txtCustom->setFocus();
        }
        return std::nullopt;
    }
    JobOptions options;
    static_cast<Choices&>(options) = std::get<Choices>(std::move(checked));
    options.Verify = mnuVerify->isChecked();
    options.FinalZeros = mnuZeros->isChecked();
    // The deletion after the question removes only what this job overwrote.
    options.ListRemovable = true;
    return options;
}

bool frmShred::ConfirmPress(const PressTargets& targets, const JobOptions& options,
                            const JobSurvey& survey) {
    ConfirmationFacts facts;
    facts.What = targets.What;
    facts.OneFile = targets.OneFile;
    if (targets.OneFile) {
        facts.Notes = TargetNotes(*targets.File);
    }
    facts.Description = options.Description;
    facts.Passes = options.Passes;
    facts.FinalZeros = options.FinalZeros;
    facts.Warnings = survey.Warnings;
    return Say(ConfirmationText(facts), MessageIcon::Warning, MessageButtons::YesNo,
               QTr("Confirm overwrite"), targets.Details) == MessageAnswer::Yes;
}

PressOutcome frmShred::RunPress(const PressTargets& targets, const JobOptions& options,
                                const JobSurvey& survey) {
    JobPlace place;
    WindowJobView view(*this, place, options, clock_, targets.OneFile);
    // The file the user confirmed is the one written: whatever took its name's place while the
    // question was open is refused, not overwritten.
    std::optional<ConfinedFileServices> confined;
    if (targets.File) {
        confined.emplace(files_, std::vector<FileIdentity>{targets.File->Identity});
    }
    FileServices& files = confined ? static_cast<FileServices&>(*confined) : files_;
    JobContext context{view, files, Random, NumberFormat::User(), &stop_};
    RecordList records;
    context.Records = &records;
    const auto started = std::chrono::system_clock::now();
    SetBusy(true);
    // The stop question asks by the run's passes for one file, by the job's files for many.
    jobPlace_ = targets.OneFile ? nullptr : &place;
    runPasses_ = options.Passes;
    runProgress_ = RunProgress{};
    if (targets.File) {
        runFile_ = targets.File->Identity;
    }
    PressOutcome outcome;
    outcome.Summary = RunJob(targets.Paths, options, survey, context);
    jobPlace_ = nullptr;
    runFile_.reset();
    if (targets.OneFile && view.LastEnd() && !records.Records.empty()) {
        outcome.Placement = view.LastEnd()->Placement;
        outcome.Old = JudgeOldContents(records.Records.back().Storage, outcome.Placement);
    }
    // The report counts the folders as the end text below does.
    const FolderJobCounts counted{std::max(survey.Files, place.Files), survey.Folders};
    KeepReport(started, options, std::move(records.Records), outcome.Summary,
               counted.Folders > 0 ? std::optional(counted) : std::nullopt);
    SetBusy(false);
    if (targets.OneFile) {
        ShowOneFileEnd(outcome.Summary, options, view.Problems());
    } else {
        ShowJobEnd(outcome.Summary, counted.Files, counted.Folders, view.Problems(),
                   view.MoreProblems());
    }
    const JobSummary& ended = outcome.Summary;
    NotifyIfUnseen(notices_, *this, view.Elapsed(),
                   ended.Stopped ? QTr("Overwriting stopped")
                   : ended.Failed + ended.Refused > 0
                       ? (ended.Done() > 0 ? QTr("Overwriting done, not every file")
                                           : QTr("Overwriting failed"))
                   : ended.MaySurvive > 0 ? QTr("Overwriting done, with a warning")
                                          : QTr("Overwriting done"),
                   lblStatus->text());
    return outcome;
}

void frmShred::ShowOneFileEnd(const JobSummary& summary, const JobOptions& options,
                              const QStringList& problems) {
    if (summary.Stopped) {
        // A stop during the checks wrote nothing: the file is as it was.
        ShowStatus(TextFromEngine(
            summary.StoppedAt == StopPoint::BeforeWriting
                ? StoppedText(StopPoint::BeforeWriting, summary.StoppedPass, options.Passes)
                : StoppedOutcome(summary.StoppedPassesComplete, options.Passes)));
        return;
    }
    // The run said how it ended, a failure included. A file refused when the job reached it (gone
    // since the question) had no run to say so.
    if (summary.Refused > 0) {
        ShowProgress(0.0);
        ShowStatus(QTr(kFailedStatus.data()));
        Say(Lines(QStringList{TextFromEngine(FailureHeading(FailedStep::Overwrite))} + problems),
            MessageIcon::Error);
    }
}

void frmShred::ShowJobEnd(const JobSummary& summary, std::uint64_t files, std::uint64_t folders,
                          const QStringList& problems, int moreProblems) {
    if (summary.Stopped) {
        // The bar stays where the stop found the job, as it does for one file.
        SetStatus(JobStoppedOutcome(summary, files, ShownName(LastName(summary.StoppedPath))));
    } else if (folders > 0) {
        // The folders walked are counted as the confirmation counted them.
        ShowProgress(1.0);
        ShowStatus(QArgs(QTr("Done with %1: %2."),
                         {FilesAndFolders(files, folders), TextFromEngine(SummaryText(summary))}));
    } else {
        ShowProgress(1.0);
        SetStatus(QArgs(QTr("Done: %1."), {TextFromEngine(SummaryText(summary))}).toStdString());
    }
    if (!problems.isEmpty()) {
        QStringList listed = problems;
        if (moreProblems > 0) {
            listed << QArgs(QTrN("... and %1 more.", "... and %1 more.",
                                 static_cast<std::uint64_t>(moreProblems)),
                            {QString::number(moreProblems)});
        }
        Say(Lines(QStringList{QTr("Not every file went as asked:"), QString()} + listed),
            MessageIcon::Warning);
    }
}

void frmShred::DeleteAfterQuestion(const PressTargets& targets, const JobOptions& options,
                                   const JobSurvey& survey, const JobSummary& summary,
                                   const QString& remains) {
    // The names are walked again, but only what the job overwrote (and the links and folders it
    // met) goes: a name replaced while the question was open stays, and is reported.
    JobPlace erasePlace;
    WindowJobView eraseView(*this, erasePlace, options, clock_);
    JobContext eraseContext{eraseView, files_, Random, NumberFormat::User(), &stop_};
    RecordList removals;
    eraseContext.Records = &removals;
    eraseContext.Folders = folders_;
    SetBusy(true);
    const JobSummary erased = EraseJobTargets(
        targets.Paths, options, {summary.NotDone, summary.Removable}, survey, eraseContext);
    SetBusy(false);
    if (targets.File) {
        ShowFileDeletion(*targets.File, eraseView.LastEvent(), std::move(removals.Records),
                         remains);
        return;
    }
    KeepDeletions(removals.Records, removals.RemovedFolders);
    ShowProgress(0.0);
    if (erased.Failed + erased.Refused > 0) {
        // The engine's sentence, in the user's language once its catalogue holds it.
        ShowStatus(QTr(kNotDeletedText) + remains);
        Say(Lines(QStringList{QTr("Not everything could be deleted:"), QString()} +
                  eraseView.Problems()),
            MessageIcon::Warning);
        return;
    }
    jobPaths_.clear();
    txtFile->clear();
    const bool one = summary.Done() == 1;
    const std::uint64_t folders = eraseView.FoldersRemoved();
    if (folders > 0) {
        ShowStatus((one ? QArgs(QTr("File overwritten and deleted, and %1 removed."),
                                {FoldersCount(folders)})
                        : QArgs(QTr("Files overwritten and deleted, and %1 removed."),
                                {FoldersCount(folders)})) +
                   remains);
        // TRANSLATORS: %1 is "3 files and 2 folders".
        Say(QArgs(QTr("%1 deleted."), {FilesAndFolders(summary.Done(), folders)}),
            MessageIcon::Information);
        return;
    }
    ShowStatus(
        (one ? QTr("File overwritten and deleted.") : QTr("Files overwritten and deleted.")) +
        remains);
    Say(one ? QTr("File deleted.") : QTr("Files deleted."), MessageIcon::Information);
}

}  // namespace velloran::app
