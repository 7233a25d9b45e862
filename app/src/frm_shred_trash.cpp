// frmShred's File > "Empty the trash securely...": every item of the user's trash folders through
// the one job, after one question.

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <optional>

#include "engine_text.h"
#include "velloran/app/frm_shred.h"
#include "velloran/job/job.h"
#include "velloran/text/shown_name.h"
#include "velloran/trash/trash.h"
#include "window_job_view.h"

namespace velloran::app {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// Listing and survey come before the question, and the same list, options and survey then go to
// EmptyTrash, so the run works from what the user was asked about.
void frmShred::mnuEmptyTrash_Click() {
    if (Busy) {
        return;
    }
    std::optional<JobOptions> options = TakeChoices();
    if (!options) {
        return;
    }
    // The trash deletes as it goes: nothing is kept for a later question.
    options->ListRemovable = false;
    options->Recursive = true;
    const std::vector<TrashContents> trash = ListTrash(FindTrashFolders(trashPlaces_()));
    // A count of zero items does not settle it: with no items but one entry in LoneInfos, the
    // question is still asked.
    const bool loneInfos = std::any_of(trash.begin(), trash.end(), [](const TrashContents& one) {
        return !one.LoneInfos.empty();
    });
    if (TrashItemCount(trash) == 0 && !loneInfos) {
        Say(QTr("The trash is empty."), MessageIcon::Information);
        return;
    }
    const JobSurvey survey = SurveyJob(TrashJobTargets(trash), *options, files_, nullptr);
    if (Say(TextFromEngine(EmptyTrashQuestion(trash, survey, NumberFormat::User())),
            MessageIcon::Warning, MessageButtons::YesNo,
            QTr("Empty the trash securely")) != MessageAnswer::Yes) {
        return;
    }
    JobPlace place;
    WindowJobView view(*this, place, *options, clock_);
    JobContext context{view, files_, Random, NumberFormat::User(), &stop_};
    context.Folders = folders_;
    RecordList records;
    context.Records = &records;
    const auto started = std::chrono::system_clock::now();
    SetBusy(true);
    // place is a local, so the member is cleared again as soon as EmptyTrash returns and does not
    // outlive it.
    jobPlace_ = &place;
    runPasses_ = options->Passes;
    runProgress_ = RunProgress{};
    const TrashResult result = EmptyTrash(trash, *options, survey, context);
    jobPlace_ = nullptr;
    // Called right after the run because KeepReport takes the current time as the end, and before
    // SetBusy(false) because saving a report is refused while Busy. A stopped run is kept too.
    KeepReport(started, *options, std::move(records.Records), result.Summary);
    SetBusy(false);
    // The larger count is shown: 10 files surveyed and 12 in place give 12.
    ShowJobEnd(result.Summary, std::max(survey.Files, place.Files), survey.Folders, view.Problems(),
               view.MoreProblems());
    // After a stop, ShowJobEnd has the last word and no result text follows.
    if (result.Summary.Stopped) {
        return;
    }
    ShowStatus(TextFromEngine(TrashResultText(result)));
    if (result.Left.empty()) {
        Say(TextFromEngine(TrashResultText(result)), MessageIcon::Information);
        return;
    }
    QStringList left;
    for (const std::string& path : result.Left) {
        // Paths past the first kListedProblems are left out of the box.
        if (left.size() < kListedProblems) {
            left << TextFromEngine(ShownName(path));
        }
    }
    Say(Lines(QStringList{TextFromEngine(TrashResultText(result)), QString()} + left),
        MessageIcon::Warning);
}

}  // namespace velloran::app
