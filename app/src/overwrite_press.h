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
    // How the questions name the targets: the path, or the job's summary.
    QString What;
};

// How a press's job ended, for the completion question.
struct PressOutcome {
    JobSummary Summary;
    // OneFile, complete: what can be said about its old contents, and where its passes went as
    // the run told it.
    OldContents Old = OldContents::CannotTell;
    ExtentChange Placement = ExtentChange::Unchanged;
};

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
