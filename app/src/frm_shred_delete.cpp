// frmShred after a complete press: the completion question, and one file's outcome of the
// deletion after its Yes.

#include <QLineEdit>
#include <QStringList>
#include <algorithm>

#include "engine_text.h"
#include "overwrite_press.h"
#include "velloran/app/frm_shred.h"
#include "velloran/erase/refusal_reasons.h"
#include "velloran/erase/target_deletion.h"

namespace velloran::app {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

bool frmShred::AskToDeleteOverwritten(std::uint64_t done, std::uint64_t maySurvive, bool cannotTell,
                                      const QString& what, const QString& details,
                                      QString& remains) {
    return Say(CompletionText(done, maySurvive, cannotTell, what, remains), MessageIcon::Question,
               MessageButtons::YesNo, QTr("Shred complete"), details) == MessageAnswer::Yes;
}

void frmShred::ShowFileDeletion(const TargetFile& target, const std::optional<JobEvent>& told,
                                std::vector<TargetRecord> erased, const QString& remains) {
    // Windows clears a file's read-only, hidden, system and archive attributes before deleting
    // it, because it refuses to delete a read-only file. Linux has none of these: removing a name
    // needs write permission on the folder, not on the file. So nothing is reset here. Changing
    // the file's mode would weaken it for nothing, and its immutable or append-only flags are not
    // ours to lift; a file they protect is refused and reported like any other refusal.
    const bool failed = told && told->Kind == JobEventKind::NotDeleted && told->Failure;
    const auto removed = std::find_if(erased.begin(), erased.end(),
                                      [](const TargetRecord& r) { return r.Deletion.Removed; });
    if (failed || removed == erased.end()) {
        // Without a failure told, the name was refused: it leads elsewhere than to the file
        // overwritten (or nowhere), which stays as it is. Said and recorded as a failed deletion.
        const DeletionFailure failure =
            failed ? *told->Failure : LeftFor(LeftReason::NameNoLongerBelongs);
        if (!failed) {
            TargetRecord removal;
            removal.Identity = target.Identity;
            removal.Deletion.Asked = true;
            removal.Outcome = TargetOutcome::Failed;
            removal.Deletion.Problem = DeletionFailureText(failure);
            removal.Message = Tr(kNotDeletedText) + " " + removal.Deletion.Problem;
            erased.push_back(std::move(removal));
        }
        KeepDeletions(erased);
        // A file emptied before the step that failed is said to be, as the record says.
        const bool emptied = failed && told->Erased.Emptied;
        ShowStatus(QTr(emptied ? kEmptiedNotDeletedText : kNotDeletedText) + remains);
        Say(Lines({emptied ? QTr("The file was overwritten and emptied (cut to "
                                 "nothing), but its name could not be removed:")
                           : QTr("The file was overwritten but could not be deleted:"),
                   TextFromEngine(DeletionFailurePlace(failure, NumberFormat::User()))}),
            MessageIcon::Warning);
        return;
    }
    const ErasedName done = removed->Deletion.Erased;
    // The report keeps the words the status line shows: which name went, and what the file's
    // other names keep.
    if (removed->Outcome == TargetOutcome::Complete) {
        removed->Message = DeletedText(target, done);
    }
    KeepDeletions(erased);
    txtFile->clear();
    ShowProgress(0.0);
    ShowStatus(TextFromEngine(DeletedText(target, done)) + remains);
    // A file with other names is not gone: the box says what happened instead of "File deleted.".
    Say(done.OtherNames > 0 ? TextFromEngine(DeletedText(target, done)) : QTr("File deleted."),
        MessageIcon::Information);
}

}  // namespace velloran::app
