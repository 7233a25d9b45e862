#pragma once

// The window lent to a job as its view: shared by the overwrite command and the trash's, which
// both run the one job and show it the same way.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "engine_text.h"
#include "velloran/app/frm_shred.h"
#include "velloran/app/progress_model.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/job/job.h"
#include "velloran/job/tree_walk.h"
#include "velloran/run/run_texts.h"
#include "velloran/text/shown_name.h"

namespace velloran::app {

// Lines that a failure box lists at most; the rest is counted.
constexpr int kListedProblems = 8;

// The last part of path, as the status line names the file being worked on.
inline std::string LastName(const std::string& path) {
    const std::string trimmed = TrimmedRoot(path);
    const std::size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}
// The window's view of a job: the run of each file shown as the file's share of the job, and
// where the job is (place) for the stop question. For one file shown as one file (oneFile), the
// window shows its run as the run tells it, with no place in a job. Either way the bar and the
// per cent stand for the whole job, and the time left follows once it can be told.
class WindowJobView final : public JobView {
public:
    WindowJobView(frmShred& window, JobPlace& place, const JobOptions& options,
                  const SteadyClock& clock, bool oneFile = false)
        : window_(window),
          place_(place),
          options_(options),
          oneFile_(oneFile),
          share_(options.Passes, options.FinalZeros, options.Verify),
          timeLeft_(clock) {}

    // The job's busy state is the window's for the whole job, not each run's. Each run of a file
    // begins with it: the chosen passes, then the zeros when asked for.
    void SetBusy(bool busy) override {
        if (busy) {
            share_.BeginRun();
        }
    }
    void ShowProgress(const RunProgress& progress) override {
        const RunProgress whole = share_.Whole(progress);
        place_.PassesComplete = whole.PassesWritten;
        place_.Verifying = whole.Phase == RunPhase::Verifying;
        if (oneFile_) {
            window_.ShowProgress(whole, timeLeft_.Estimate(whole.Fraction));
            return;
        }
        const double share =
            JobShare(whole.Fraction, number_, count_, bytesBefore_, fileBytes_, totalBytes_);
        window_.ShowProgress(share);
        // "File 2 of 3: contract.odt - Pass 1 of 3 - 40% - about 2 minutes left".
        const QString stage = FilePlace() + TextFromEngine(StageText(whole));
        QString status = stage + QStringLiteral(" - %1%").arg(WholePercentOf(share));
        if (const auto left = timeLeft_.Estimate(share)) {
            status += QStringLiteral(" - ") + TimeLeftText(*left);
        }
        window_.SetStatus(status.toStdString(), stage.toStdString());
    }
    void ShowEnd(const RunEnd& end) override {
        // The chosen passes are done, and the zeros follow: the file's run goes on.
        if (!share_.LastRun() && end.Ending == RunEnding::Completed) {
            return;
        }
        lastEnd_ = end;
        if (oneFile_) {
            window_.ShowEnd(end);
            return;
        }
        // A failed file leaves the bar where it was: the job goes on from there.
        if (end.Ending == RunEnding::Completed || end.Ending == RunEnding::Empty) {
            window_.ShowProgress(
                JobShare(1.0, number_, count_, bytesBefore_, fileBytes_, totalBytes_));
        }
        // Said as the file's record says it: the chosen passes and pattern, the zeros after them
        // understood.
        RunEnd told = end;
        if (options_.FinalZeros) {
            told.Passes = options_.Passes;
            told.PatternLabel = std::string(PatternCatalogue(options_.Pattern).ListLabel);
        }
        window_.SetStatus(FilePlace().toStdString() + EndText(told, NumberFormat::User()));
    }
    void PumpEvents() override { window_.PumpEvents(); }
    // One box at the end lists what went wrong, instead of one per file.
    void ShowFailure(const RunFailure& failure) override {
        RunFailure told = failure;
        if (told.Phase == RunPhase::Writing && told.Pass > 0) {
            told.Pass = share_.WholePass(told.Pass);
            told.Passes = share_.Passes();
        }
        if (oneFile_) {
            window_.ShowFailure(told);
            return;
        }
        Problem(told.Path, FailurePlace(told, NumberFormat::User()));
    }

    void BeginFile(const std::string& path, std::uint64_t number, std::uint64_t count,
                   std::uint64_t bytesBefore, std::uint64_t fileBytes,
                   std::uint64_t totalBytes) override {
        number_ = number;
        count_ = std::max<std::uint64_t>(count, 1);
        bytesBefore_ = bytesBefore;
        fileBytes_ = fileBytes;
        totalBytes_ = totalBytes;
        share_ = FileRunShare(options_.Passes, options_.FinalZeros, options_.Verify);
        place_.Files = count_;
        place_.ShownFile = ShownName(LastName(path));
        place_.PassesComplete = 0;
        place_.Passes = share_.Passes();
        place_.Verifying = false;
    }
    void FilesComplete(std::uint64_t done) override { place_.FilesComplete = done; }
    void Event(const JobEvent& event) override {
        lastEvent_ = event;
        if (event.Kind == JobEventKind::FolderRemoved) {
            ++foldersRemoved_;
        }
        const JobLine kind = LineOf(event.Kind);
        if (kind == JobLine::Error || kind == JobLine::Warning) {
            for (const std::string& text : JobEventLines(event)) {
                Problem(event.Path, text);
            }
        }
    }

    const QStringList& Problems() const { return problems_; }
    int MoreProblems() const { return moreProblems_; }
    // How the last run of a file ended, as it told; nothing before the first.
    const std::optional<RunEnd>& LastEnd() const { return lastEnd_; }
    // The last event the job told; nothing before the first.
    const std::optional<JobEvent>& LastEvent() const { return lastEvent_; }
    // The folders the job told it removed.
    std::uint64_t FoldersRemoved() const { return foldersRemoved_; }
    // How long the job has run.
    std::chrono::steady_clock::duration Elapsed() const { return timeLeft_.Elapsed(); }

private:
    // "File 2 of 3: contract.odt - ".
    QString FilePlace() const {
        // TRANSLATORS: "File 2 of 3: contract.odt - ", before the pass and the per cent.
        return QArgs(
            QTr("File %1 of %2: %3 - "),
            {QString::number(number_), QString::number(count_), TextFromEngine(place_.ShownFile)});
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
    const bool oneFile_;
    FileRunShare share_;
    TimeLeft timeLeft_;
    std::optional<RunEnd> lastEnd_;
    std::optional<JobEvent> lastEvent_;
    std::uint64_t number_ = 0, count_ = 1, bytesBefore_ = 0, fileBytes_ = 0, totalBytes_ = 0;
    QStringList problems_;
    int moreProblems_ = 0;
    std::uint64_t foldersRemoved_ = 0;
};

}  // namespace velloran::app
