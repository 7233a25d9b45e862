// frmShred with several files or folders: taking them in (drop, Browse..., command line) and the
// overwrite command that runs them as one job. The single file's command stays in frm_shred.cpp.

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <variant>

#include "engine_text.h"
#include "velloran/app/frm_shred.h"
#include "velloran/erase/target_deletion.h"
#include "velloran/job/job.h"
#include "velloran/job/job_stop_texts.h"
#include "velloran/job/tree_walk.h"
#include "velloran/run/choices.h"
#include "velloran/run/input_checks.h"
#include "velloran/run/run_texts.h"
#include "velloran/text/shown_name.h"

namespace velloran::app {

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// Lines that a failure box lists at most; the rest is counted.
constexpr int kListedProblems = 8;

std::string LastName(const std::string& path) {
    const std::string trimmed = TrimmedRoot(path);
    const std::size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// "3 files, 12.4 MB"; "folder Reports: 128 files, 1.2 GB"; "2 folders and 3 files: ...".
QString TargetsSummary(const std::vector<std::string>& paths, const JobSurvey& survey) {
    std::size_t folders = 0;
    for (const std::string& path : paths) {
        folders += KindOfPath(path) == PathKind::Folder ? 1 : 0;
    }
    const QString counts = QStringLiteral("%1 %2, %3")
                               .arg(QString::number(survey.Files),
                                    QString::fromLatin1(survey.Files == 1 ? "file" : "files"),
                                    TextFromEngine(ShortSize(survey.Bytes, NumberFormat::User())));
    if (folders == 0) {
        return counts;
    }
    if (paths.size() == 1) {
        return QStringLiteral("folder ") + TextFromEngine(ShownName(LastName(paths[0]))) +
               QStringLiteral(": ") + counts;
    }
    const std::size_t files = paths.size() - folders;
    return QStringLiteral("%1 %2 and %3 %4: ")
               .arg(QString::number(folders),
                    QString::fromLatin1(folders == 1 ? "folder" : "folders"),
                    QString::number(files), QString::fromLatin1(files == 1 ? "file" : "files")) +
           counts;
}

// The window's view of a job: the run of each file shown as the file's share of the job, and
// where the job is (place) for the stop question.
class WindowJobView final : public JobView {
public:
    WindowJobView(frmShred& window, JobPlace& place, const JobOptions& options)
        : window_(window), place_(place), options_(options) {}

    // The job's busy state is the window's for the whole job, not each run's. Each run of a file
    // begins with it: the chosen passes, then the zeros when asked for.
    void SetBusy(bool busy) override {
        if (busy) {
            ++runsOfFile_;
        }
    }
    void ShowProgress(const RunProgress& progress) override {
        // The zeros' run follows the chosen passes, which were all written before it began.
        const bool zeros = options_.FinalZeros && runsOfFile_ > 1;
        place_.PassesComplete = (zeros ? options_.Passes : 0) + progress.PassesWritten;
        place_.Verifying = progress.Phase == RunPhase::Verifying;
        ShowShare(progress.Fraction);
        // "File 2 of 3 - Pass 1 of 3 - 40%".
        const std::string stage = FilePlace() + StageText(progress);
        window_.SetStatus(stage + " - " + std::to_string(progress.Percent) + "%", stage);
    }
    void ShowEnd(const RunEnd& end) override {
        if (end.Ending != RunEnding::Stopped) {
            ShowShare(end.Ending == RunEnding::Failed ? 0.0 : 1.0);
        }
        window_.SetStatus(FilePlace() + EndText(end, NumberFormat::User()));
    }
    void PumpEvents() override { window_.PumpEvents(); }
    // One box at the end lists what went wrong, instead of one per file.
    void ShowFailure(const RunFailure& failure) override {
        Problem(failure.Path, FailurePlace(failure, NumberFormat::User()));
    }

    void BeginFile(const std::string& path, std::uint64_t number, std::uint64_t count,
                   std::uint64_t bytesBefore, std::uint64_t fileBytes,
                   std::uint64_t totalBytes) override {
        number_ = number;
        count_ = std::max<std::uint64_t>(count, 1);
        bytesBefore_ = bytesBefore;
        fileBytes_ = fileBytes;
        totalBytes_ = totalBytes;
        runsOfFile_ = 0;
        place_.Files = count_;
        place_.ShownFile = ShownName(LastName(path));
        place_.PassesComplete = 0;
        place_.Passes = options_.Passes + (options_.FinalZeros ? 1 : 0);
        place_.Verifying = false;
    }
    void FilesComplete(std::uint64_t done) override { place_.FilesComplete = done; }
    void Event(const JobEvent& event) override {
        const JobLine kind = LineOf(event.Kind);
        if (kind == JobLine::Error || kind == JobLine::Warning) {
            for (const std::string& text : JobEventLines(event)) {
                Problem(event.Path, text);
            }
        }
    }

    const QStringList& Problems() const { return problems_; }
    int MoreProblems() const { return moreProblems_; }

private:
    // "File 2 of 3 - ".
    std::string FilePlace() const {
        return "File " + std::to_string(number_) + " of " + std::to_string(count_) + " - ";
    }
    // The bar for share of the current file's run: the job's share by bytes.
    void ShowShare(double share) {
        if (totalBytes_ == 0) {
            window_.ShowProgress(static_cast<double>(number_) / static_cast<double>(count_));
            return;
        }
        window_.ShowProgress(
            (static_cast<double>(bytesBefore_) + share * static_cast<double>(fileBytes_)) /
            static_cast<double>(totalBytes_));
    }

    void Problem(const std::string& path, const std::string& text) {
        if (problems_.size() < kListedProblems) {
            problems_ << TextFromEngine(ShownName(path)) + QStringLiteral(": ") +
                             TextFromEngine(text);
        } else {
            ++moreProblems_;
        }
    }

    frmShred& window_;
    JobPlace& place_;
    const JobOptions& options_;
    int runsOfFile_ = 0;
    std::uint64_t number_ = 0, count_ = 1, bytesBefore_ = 0, fileBytes_ = 0, totalBytes_ = 0;
    QStringList problems_;
    int moreProblems_ = 0;
};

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
    messages_.Show(nullptr, {QStringLiteral("Files to shred: ") + jobSummary_, MessageIcon::None,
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
    SetStatus(paths.size() == 1 && jobPaths_.empty() ? "File selected." : "Files selected.");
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

void frmShred::RunJobPress() {
    // One file with a last pass of zeros is a job of one, named by the path field.
    const bool single = jobPaths_.empty();
    std::vector<std::string> targets = jobPaths_;
    if (single) {
        const std::optional<std::string> path = PathFieldBytes();
        if (!path) {
            SayNoSuchName();
            return;
        }
        targets = {*path};
        const auto checked = CheckTargetFile(targets[0]);
        if (const auto* refusal = std::get_if<RequestRefusal>(&checked)) {
            Say(TextFromEngine(refusal->Message), MessageIcon::Warning);
            return;
        }
    }
    auto checked = CheckChoices({txtPasses->text().toStdString(), cboPattern->currentIndex(),
                                 txtCustom->text().toStdString()});
    if (const auto* refusal = std::get_if<ChoiceRefusal>(&checked)) {
        Say(TextFromEngine(RefusalText(*refusal)), MessageIcon::Warning);
        if (refusal->Field == RequestField::Passes) {
            txtPasses->setFocus();
        } else if (refusal->Field == RequestField::Custom) {
            txtCustom->setFocus();
        }
        return;
    }
    const Choices& choices = std::get<Choices>(checked);

    JobOptions options;
    options.Passes = choices.Passes;
    options.Pattern = choices.Pattern;
    options.CustomBytes = choices.CustomBytes;
    options.Recursive = true;
    options.Verify = mnuVerify->isChecked();
    options.FinalZeros = mnuZeros->isChecked();
    // The deletion after the question removes only what this job overwrote.
    options.ListRemovable = true;
    const JobSurvey survey = SurveyJob(targets, options, files_, nullptr);
    if (survey.Files == 0) {
        Say(QStringLiteral("There is no file to overwrite in what was chosen."),
            MessageIcon::Warning);
        return;
    }
    const QString what =
        single ? TextFromEngine(ShownName(targets[0])) : TargetsSummary(targets, survey);

    QStringList lines{
        QStringLiteral("This will permanently overwrite the contents of:"), QString(), what,
        QString(),
        QStringLiteral("with %1, %2 time(s)%3. This cannot be undone.")
            .arg(TextFromEngine(choices.Description), QString::number(choices.Passes),
                 options.FinalZeros ? QStringLiteral(", then once with zeros") : QString())};
    for (const JobSurvey::StorageWarning& warning : survey.Warnings) {
        lines << QString()
              << QStringLiteral("On the file system of %1:")
                     .arg(TextFromEngine(ShownName(warning.Path)))
              << TextFromEngine(warning.Verdict.Explanation);
    }
    lines << QString() << QStringLiteral("Continue?");
    if (Say(Lines(lines), MessageIcon::Warning, MessageButtons::YesNo,
            QStringLiteral("Confirm overwrite")) != MessageAnswer::Yes) {
        return;
    }

    JobPlace place;
    WindowJobView view(*this, place, options);
    JobContext context{view, files_, Random, NumberFormat::User(), &stop_};
    RecordList records;
    context.Records = &records;
    const auto started = std::chrono::system_clock::now();
    SetBusy(true);
    jobPlace_ = &place;
    const JobSummary summary = RunJob(targets, options, survey, context);
    jobPlace_ = nullptr;
    KeepReport(started, options, std::move(records.Records), summary);
    SetBusy(false);

    const std::uint64_t done = summary.Done();
    if (summary.Stopped) {
        ShowProgress(0.0);
        SetStatus(JobStoppedOutcome(summary, std::max(survey.Files, place.Files),
                                    ShownName(LastName(summary.StoppedPath))));
    } else {
        ShowProgress(1.0);
        SetStatus("Done: " + SummaryText(summary) + ".");
    }
    if (!view.Problems().isEmpty()) {
        QStringList problems = view.Problems();
        if (view.MoreProblems() > 0) {
            problems << QStringLiteral("... and %1 more.").arg(view.MoreProblems());
        }
        Say(Lines(QStringList{QStringLiteral("Not every file went as asked:"), QString()} +
                  problems),
            MessageIcon::Warning);
    }
    if (summary.Stopped || done == 0) {
        return;
    }

    // The warning stays in the status line after the deletion.
    QString remains;
    if (!AskToDeleteOverwritten(done, summary.MaySurvive, false, what, remains)) {
        return;
    }
    // The names are walked again, but only what the job overwrote (and the links and folders it
    // met) goes: a name replaced while the question was open stays, and is reported.
    JobPlace erasePlace;
    WindowJobView eraseView(*this, erasePlace, options);
    JobContext eraseContext{eraseView, files_, Random, NumberFormat::User(), &stop_};
    RecordList removals;
    eraseContext.Records = &removals;
    SetBusy(true);
    const JobSummary erased = EraseJobTargets(
        targets, options, {summary.NotDone, summary.Removable}, survey, eraseContext);
    KeepDeletions(removals.Records);
    SetBusy(false);
    ShowProgress(0.0);
    if (erased.Failed + erased.Refused > 0) {
        ShowStatus(QString::fromLatin1(kNotDeletedText) + remains);
        QStringList problems = eraseView.Problems();
        Say(Lines(QStringList{QStringLiteral("Not everything could be deleted:"), QString()} +
                  problems),
            MessageIcon::Warning);
        return;
    }
    jobPaths_.clear();
    txtFile->clear();
    ShowStatus((done == 1 ? QStringLiteral("File overwritten and deleted.")
                          : QStringLiteral("Files overwritten and deleted.")) +
               remains);
    Say(done == 1 ? QStringLiteral("File deleted.") : QStringLiteral("Files deleted."),
        MessageIcon::Information);
}

}  // namespace velloran::app
