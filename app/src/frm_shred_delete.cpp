// frmShred after a complete press: the completion question, and the one deletion after its Yes.

#include <QLineEdit>
#include <QStringList>

#include "engine_text.h"
#include "overwrite_press.h"
#include "velloran/app/frm_shred.h"
#include "velloran/erase/erase_name.h"
#include "velloran/erase/target_deletion.h"

namespace velloran::app {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

bool frmShred::AskToDeleteOverwritten(std::uint64_t done, std::uint64_t maySurvive, bool cannotTell,
                                      const QString& what, QString& remains) {
    return Say(CompletionText(done, maySurvive, cannotTell, what, remains), MessageIcon::Question,
               MessageButtons::YesNo, QStringLiteral("Shred complete")) == MessageAnswer::Yes;
}

void frmShred::DeleteAfterQuestion(const PressTargets& targets, const JobOptions& options,
                                   const JobSurvey& survey, const JobSummary& summary,
                                   const QString& remains) {
    if (targets.File) {
        DeleteOneFile(*targets.File, remains);
    } else {
        DeleteJobTargets(targets, options, survey, summary, remains);
    }
}

void frmShred::DeleteOneFile(const TargetFile& target, const QString& remains) {
    // Windows clears a file's read-only, hidden, system and archive attributes before deleting
    // it, because it refuses to delete a read-only file. Linux has none of these: removing a name
    // needs write permission on the folder, not on the file. So nothing is reset here. Changing
    // the file's mode would weaken it for nothing, and its immutable or append-only flags are not
    // ours to lift; a file they protect is refused and reported like any other refusal.
    ErasedName erased;
    TargetRecord removal;
    removal.Identity = target.Identity;
    removal.Deletion.Asked = true;
    try {
        erased = DeleteOverwrittenTarget(files_, target);
    } catch (const std::exception& error) {
        // A file emptied before the step that failed is said to be, and recorded so.
        const auto* emptied = dynamic_cast<const EmptiedNotRemoved*>(&error);
        const char* const status = emptied != nullptr ? kEmptiedNotDeletedText : kNotDeletedText;
        removal.Outcome = TargetOutcome::Failed;
        removal.Deletion.Problem = error.what();
        if (emptied != nullptr) {
            removal.Deletion.Erased = emptied->Erased();
        }
        removal.Message = std::string(status) + " " + error.what();
        KeepDeletions({removal});
        ShowStatus(QString::fromLatin1(status) + remains);
        Say(Lines({emptied != nullptr ? QStringLiteral("The file was overwritten and emptied (cut "
                                                       "to nothing), but its name could not be "
                                                       "removed:")
                                      : QStringLiteral("The file was overwritten but could not be "
                                                       "deleted:"),
                   TextFromEngine(error.what())}),
            MessageIcon::Warning);
        return;
    }
    removal.Outcome = TargetOutcome::Complete;
    removal.Deletion.Removed = true;
    removal.Deletion.Erased = erased;
    removal.Message = DeletedText(target, erased);
    KeepDeletions({removal});
    txtFile->clear();
    ShowProgress(0.0);
    ShowStatus(TextFromEngine(DeletedText(target, erased)) + remains);
    // A file with other names is not gone: the box says what happened instead of "File deleted.".
    Say(erased.OtherNames > 0 ? TextFromEngine(DeletedText(target, erased))
                              : QStringLiteral("File deleted."),
        MessageIcon::Information);
}

}  // namespace velloran::app
