#pragma once

// What one press of "Overwrite File" carries from step to step (frmShred::cmdWipe_Click), and the
// words of its confirmation.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velloran/job/job.h"
#include "velloran/run/overwrite_run.h"
#include "velloran/storage/file_extents.h"
#include "velloran/target/target_file.h"

namespace velloran::app {

// What one press acts on.
struct PressTargets {
    // The names handed to the job.
    std::vector<std::string> Paths;
    // The path field's file, checked and pinned before the confirmation; nothing for targets
    // taken in as a job (ShowTargets). The job may reach this file only.
    std::optional<TargetFile> File;
    // File is shown as one file: its confirmation, progress, failure and end in the run's own
    // words. A last pass of zeros makes it a job of one, told as a job.
    bool OneFile = false;
    // How the questions name the targets: the path, or the job's list (NamedTargets).
    QString What;
    // The job's whole list when What lists only its start; empty otherwise.
    QString Details;
};

// How a press's job ended, for the completion question.
struct PressOutcome {
    JobSummary Summary;
    // OneFile, complete: what can be said about its old contents, and where its passes went as
    // the run told it.
    OldContents Old = OldContents::CannotTell;
    ExtentChange Placement = ExtentChange::Unchanged;
};

// How a job's questions name what it acts on (NameTargets).
struct NamedTargets {
    // Every target by its full path, the first kListedTargets of them, each folder with "(folder
    // and everything in it, including subfolders)", then "... and 12 more: ..." when there are
    // more, a blank line and the count: "In all: 6 files and 2 folders, 40.0 MB.".
    QString What;
    // Every target, one a line, when What lists only the first; empty otherwise.
    QString Details;
};

// Targets that a question lists in its own text; the rest are behind its details button, where
// a long list scrolls instead of growing the box past the screen.
constexpr int kListedTargets = 10;

// Names paths, the job's targets as the user gave them (a relative one from workingFolder, the
// folder the program runs in, as bytes), with the survey's counts.
NamedTargets NameTargets(const std::vector<std::string>& paths, const JobSurvey& survey,
                         const std::string& workingFolder);

// "6 files and 2 folders": files, and folders when there are any.
QString FilesAndFolders(std::uint64_t files, std::uint64_t folders);
// "1 file", "3 files"; "1 folder", "2 folders", in the user's language.
QString FilesCount(std::uint64_t files);
QString FoldersCount(std::uint64_t folders);

// What the confirmation says, besides the choices.
struct ConfirmationFacts {
    QString What;
    // One file: its notes (TargetNotes) and its storage's explanation under the passes line;
    // otherwise each storage warning of the survey with the file system it is about.
    bool OneFile = false;
    std::vector<std::string> Notes;
    std::string Description;
    std::int32_t Passes = 0;
    bool FinalZeros = false;
    std::vector<JobSurvey::StorageWarning> Warnings;
};

// The confirmation's text: "This will permanently overwrite the contents of:", what, the notes,
// "with zeros (0x00), 3 time(s). This cannot be undone.", the storage's explanations, "Continue?".
QString ConfirmationText(const ConfirmationFacts& facts);

// The completion question's text after done files were overwritten, maySurvive of them with old
// contents that may survive elsewhere (cannotTell: for one file, whether they do cannot be told),
// named by what. remains gets what the status line keeps saying about the old contents after the
// deletion (empty, or a sentence with a leading blank).
QString CompletionText(std::uint64_t done, std::uint64_t maySurvive, bool cannotTell,
                       const QString& what, QString& remains);

}  // namespace velloran::app
