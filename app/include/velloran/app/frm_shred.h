#pragma once

// frmShred, the main window, and how it ties the program together.
//
//   main.cpp makes the real services (message boxes, file dialog, shell, file services, the About
//   dialog's services, the program's exit), hands them to frmShred, runs frmShred_Load with the
//   command line and only then shows the window. Tests hand in doubles instead and press the real
//   buttons.
//
//   One press of "Overwrite File" (cmdWipe_Click, frm_shred_job.cpp) takes one path for one
//   file and for many, the same one the command takes:
//
//     targets      the path field's file, checked and pinned (CheckTargetFile), or the dropped,
//                  chosen or named files and folders (ShowTargets)
//     choices      CheckChoices over the passes, pattern and custom fields (the focus goes to the
//                  field at fault)
//     survey       SurveyJob: the files, their bytes, the storage that does not overwrite in place
//     question     one confirmation (ConfirmationText, overwrite_questions.cpp): one file with
//                  its notes and its storage's explanation, many by their summary with each
//                  file system's
//     job          RunJob, the window lent as a WindowJobView, one record per target into a
//                  RecordList that becomes the report (KeepReport); one file's run is shown in
//                  its own words, a job's with the file's place in it
//     completion   the question after a complete run (AskToDeleteOverwritten), after a warning
//                  when one file's passes were seen to land elsewhere than its old blocks
//     deletion     DeleteAfterQuestion: one file and many through the erase-only job, which
//                  removes only what the job overwrote; one file's outcome in its own words
//                  (frm_shred_delete.cpp); what it did is added to the report
//
//   A file confirmed by the user is the file written: the job is lent ConfinedFileServices that
//   reach no other, so a file put in its name's place while the question was open is refused.
//
//   The run inside the job calls back SetBusy, ShowProgress and PumpEvents after every chunk,
//   ShowFailure and ShowEnd once: it tells what happens as data, and the window words it (the
//   engine's run_texts) into picBar, lblStatus and the failure message. PumpEvents runs whatever
//   the user does meanwhile as handlers nested inside the click: that is why SetBusy disables
//   every input that decides the run and cmdWipe_Click returns at once while Busy. While Busy,
//   cmdWipe reads "Stop"; it, Escape and the close button ask whether to stop (AskToStop), and a
//   Yes sets the stop request, which the run obeys after the chunk it is writing. A close that
//   asked is carried out once the press has ended.
//
//   The other commands (frm_shred_commands.cpp): "Delete file" removes the named file through
//   the same FileServices (but never the file a run is writing), "Open file" and "Read me 1st"
//   hand a file to the Shell and report what it could not open, "About" shows the one About
//   dialog through its AboutDialogHost, and "Exit" ends the process through ProgramExit, run or
//   no run. Those that could not act during a run are disabled then (SetBusy); the rest run
//   nested inside it.
//
//   The window takes the desktop's font and palette. Its layout is kept in twips for an 8 point
//   font and grows by one factor for a larger one (see platform/twips.h).

#include <QMainWindow>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velloran/about/about_dialog_host.h"
#include "velloran/about/about_services.h"
#include "velloran/app/announcer.h"
#include "velloran/app/progress_model.h"
#include "velloran/app/run_pacing.h"
#include "velloran/fill/random_source.h"
#include "velloran/job/job.h"
#include "velloran/job/job_stop_texts.h"
#include "velloran/platform/file_dialog.h"
#include "velloran/platform/message_boxes.h"
#include "velloran/platform/notifications.h"
#include "velloran/platform/program_exit.h"
#include "velloran/platform/shell.h"
#include "velloran/report/job_report.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/run/overwrite_view.h"
#include "velloran/run/stop_request.h"
#include "velloran/target/file_services.h"
#include "velloran/target/folder_operations.h"
#include "velloran/trash/trash.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

namespace velloran::app {

class ProgressBarBox;
struct PressTargets;
struct PressOutcome;

// Where the install rules put readme.txt: the documentation folder under the install prefix.
QString InstalledDocumentationFolder();

// What the window asks of the world. It keeps the references; they must outlive it.
struct WindowServices {
    platform::MessageBoxes& Messages;
    platform::FileDialog& Dialog;
    platform::Shell& Shell;
    FileServices& Files;
    // Lent to each About dialog the window shows.
    about::AboutServices About;
    platform::ProgramExit& Exit;
    // Where "Read me 1st" looks for readme.txt when the working folder has none.
    QString DocumentationFolder = InstalledDocumentationFolder();
    // What the deletion after the completion question erases names through; none: the system's.
    FolderOperations* Folders = nullptr;
    // What a run's time left is measured by.
    SteadyClock Clock = std::chrono::steady_clock::now;
    // Where a long run that ends unseen is told; none: nowhere.
    platform::Notifications* Notices = nullptr;
    // Where "Empty the trash securely..." looks for the user's trash folders.
    std::function<TrashPlaces()> Trash = UserTrashPlaces;
};

class frmShred final : public QMainWindow, public OverwriteView {
    Q_OBJECT

public:
    explicit frmShred(const WindowServices& services, QWidget* parent = nullptr);

    // The start-up work, run once before the window is shown: the input defaults, the random
    // source, the pattern list, then the path from commandLine (the arguments
    // joined with blanks, as bytes; see PathFromCommandLine). A command line that names a path is
    // shown in a message box first and then put into txtFile unchecked: the overwrite command
    // checks it. The field remembers the path's bytes while it shows them (ShowPath).
    void frmShred_Load(const std::string& commandLine);
    // The same, told the arguments one by one as well: several names that all exist, or one
    // folder, are taken as a job (ShowTargets) instead of one path joined with blanks.
    void frmShred_Load(const std::string& commandLine, const std::vector<std::string>& names);

    // Takes several files or folders (dropped, chosen in Browse..., named on the command line)
    // as the next job: the path field shows their summary ("3 files, 12.4 MB", "folder Reports:
    // 128 files, 1.2 GB") and the overwrite button overwrites them all, walking the folders. One
    // file is put into the path field as a path, exactly as Browse... does. Editing the field
    // drops the job. Between runs only.
    void ShowTargets(const std::vector<std::string>& paths);
    // The paths a drop carries: the file:// URIs of its text/uri-list, as bytes; false when it
    // carries none (a drop of plain text is left to the path field).
    static bool DroppedPaths(const class QMimeData& data, std::vector<std::string>& paths);

    // OverwriteView. The run calls these between chunks, on the window's thread.

    // Enters or leaves the busy state: the browse button and the path, passes, pattern and custom
    // inputs are disabled while busy, and so are "Delete file", "Open file", the Options menu,
    // "Wipe free space..." and "Save report..."; the overwrite button reads "Stop" and asks to
    // stop the run, and the pointer over the window is the busy one. Exit, the Help menu and the
    // labels stay as they are.
    void SetBusy(bool busy) override;
    // The bar shows the run's share done, the status line its stage and per cent; both are kept
    // for the stop question.
    void ShowProgress(const RunProgress& progress) override;
    // Handles the window events that are waiting, at most every kPumpInterval (see EventPump).
    void PumpEvents() override;
    static constexpr std::chrono::milliseconds kPumpInterval = EventPump::kInterval;
    // The run's failure message: error icon, OK, the application title. Its first line says
    // which step failed, its second where and why ("Pass 2 of 3: write at offset 1,048,576:
    // Input/output error").
    void ShowFailure(const RunFailure& failure) override;
    // The run's end in the status line; the bar full, empty on a failure, or left on a stop.
    void ShowEnd(const RunEnd& end) override;

    // The same, with the time the run has left when it can be told: "Pass 2 of 3  -  67%  -  about
    // 2 minutes left".
    void ShowProgress(const RunProgress& progress, const std::optional<std::chrono::seconds>& left);
    // Draws the bar for fraction (see ProgressBarBox::ShowFraction).
    void ShowProgress(double fraction);
    // Puts text into the status line and repaints it at once when the text changed, so that the
    // line keeps up with the run whenever the events are handled; a screen reader is told of a
    // new stage (the whole text when none is given).
    void SetStatus(const std::string& text, const std::string& stage = {});

public slots:
    // One press of "Overwrite File", for the path field's file or the job's targets: the steps
    // in the map above, each stopping at the first fault with one message. Returns at once while
    // Busy (a press can only arrive then through PumpEvents).
    void cmdWipe_Click();
    void cmdBrowse_Click();
    void cboPattern_Click();
    // "Delete file": after the checks and a Yes, removes the named file and says "File deleted."
    // in the status line; a refusal is reported with the system's description. The name is
    // pinned at the check and removed only while it still names what was checked
    // (DeleteNamedTarget). The file a run is writing is refused before anything is asked.
    void Command1_Click();
    // "Open file": after the checks, hands the named file to the shell, and shows why when the
    // shell could not open it.
    void Command2_Click();
    // "Save report...": after a run, asks where to save (the file dialog's save mode) and saves
    // the run's report twice over, side by side: NAME.json (report_json.h) and NAME.pdf, a
    // certificate in plain words with the JSON's SHA-256 and room for a name and a signature. Both
    // are written atomically through the engine, never over a file the run erased. Between runs
    // only; nothing is saved unless asked.
    void mnuSaveReport_Click();
    // "Wipe free space...": opens the free-space dialog (frmFreeSpace) over the window, between
    // runs only.
    void mnuFreeSpace_Click();
    // "Empty the trash securely...": every item of the user's trash folders through the window's
    // job (EmptyTrash) with the window's passes, pattern and options, after one question that
    // says how many items, of what size, in which folders, and that they cannot be restored.
    // Between runs only.
    void mnuEmptyTrash_Click();
    // "Exit": ends the program at once between runs. During a run it asks the stop question, and
    // after a Yes the program ends once the run has stopped.
    void mnuExit_Click();
    // "Read me 1st": hands readme.txt to the shell from the first folder that has it: the working
    // folder, then the installed documentation folder. Says so when neither has it, and shows why
    // when the shell could not open it.
    void mnuReadme_Click();
    // "About": shows the one About dialog, modeless and without an owner.
    void mnuAbout_Click();

protected:
    // While a run is in progress, asks whether to stop it and does not close now: the run lives
    // inside cmdWipe_Click and pumps events between chunks, and a close taking effect there would
    // let it go on writing through a window that is gone. After a Yes the window closes once the
    // run has stopped. Between runs the window closes as usual; nothing is asked or saved.
    void closeEvent(QCloseEvent* event) override;
    // Files dropped on the window or on the path field become the next job (ShowTargets).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    // Lets the window and the path field take drops, and forgets the job when the field is edited.
    void SetUpJobInput();
    void BuildMenus();
    // Places every control from the twips layout, grown by LayoutScale().
    void PlaceControls();
    // How much the layout grows for the window's font: by the font's line spacing, and further
    // where a caption would not fit its box.
    double LayoutScale() const;

    // What the overwrite button does: starts a run between runs, asks to stop one during a run.
    // Closes the window afterwards when a close asked to while the run went on.
    void cmdWipe_Pressed();
    // While Busy, asks "Stop overwriting? ..." (No the default) and on Yes sets the stop request.
    // Returns whether the user said Yes. Does nothing and returns false between runs.
    bool AskToStop();
    // Shows text in the status line; a screen reader hears of a change of stage (of the text,
    // when no stage is given). A text with no stage is an outcome, read out wherever the focus
    // is (announcer_) once the window is on the screen.
    void ShowStatus(const QString& text, const QString& stage = {});
    // Hands path to the shell, and shows shownPath and the reason when it cannot be opened.
    void OpenWithShell(const QString& path, const QString& shownPath, const QString& what);

    // Sets the custom value's caption and enabled state from the selected pattern and Busy.
    void UpdateCustomField();
    // Puts a path into txtFile: shown safely (ShownName), and remembered as the bytes it stands
    // for as long as the field holds that text.
    void ShowPath(const std::string& path);
    // The path txtFile names, as bytes: the remembered bytes, exactly, until the user edits the
    // field; after that what was typed, without the spaces around it. Nothing when the typed text
    // stands for no bytes (see PathToEngine).
    std::optional<std::string> PathFieldBytes() const;
    // The file the path field names, checked and pinned by the engine. Otherwise shows why not
    // and returns nothing; for a command that erases (toErase), a folder's refusal also says how
    // a folder is overwritten with all it holds.
    std::optional<TargetFile> CheckedTarget(bool toErase = false);
    // "Delete file" and "Open file" act on one file: while the path field shows the summary of
    // several targets, says so in a box naming command and what to do instead, and returns true.
    bool SayOneFileOnly(const QString& command, const QString& instead);
    // Says that the typed path stands for no file name, and puts the focus on it.
    void SayNoSuchName();
    // Says that the file dialog could not give a chosen file's name as its bytes (shown as bytes),
    // so nothing was chosen.
    void SayNotExactName(const std::string& bytes);
    // True while a run is writing target's file, under this name or another one.
    bool IsRunFile(const TargetFile& target) const;
    // The steps of one press of the overwrite button (cmdWipe_Click), in order. Each one that
    // cannot go on has said why and answers nothing.
    // The targets: the path field's file, checked and pinned, or the job's targets.
    std::optional<PressTargets> TakeTargets();
    // The passes, pattern and custom value, checked once; a refusal moves the focus to its field.
    std::optional<JobOptions> TakeChoices();
    // The one confirmation; true on Yes.
    bool ConfirmPress(const PressTargets& targets, const JobOptions& options,
                      const JobSurvey& survey);
    // Runs the job, keeps its report, and leaves the status line saying how it ended.
    PressOutcome RunPress(const PressTargets& targets, const JobOptions& options,
                          const JobSurvey& survey);
    // The status and boxes after the job: for one file the stop's outcome, or its refusal when
    // it was gone by the time the job reached it (its run said the rest); for many the summary
    // and what went wrong.
    void ShowOneFileEnd(const JobSummary& summary, const JobOptions& options,
                        const QStringList& problems);
    void ShowJobEnd(const JobSummary& summary, std::uint64_t files, std::uint64_t folders,
                    const QStringList& problems, int moreProblems);
    // The question after a complete run or job: done files overwritten, maySurvive of them with
    // old contents that may survive elsewhere (cannotTell: for one file, whether they do cannot be
    // told), named by what (details: the whole list behind the box's details button, when what
    // lists only its start). "Successfully" only where nothing of the old contents may be left.
    // Returns whether the user said Yes; remains gets what the status line keeps saying about the
    // old contents after the deletion (empty, or a sentence with a leading blank).
    bool AskToDeleteOverwritten(std::uint64_t done, std::uint64_t maySurvive, bool cannotTell,
                                const QString& what, const QString& details, QString& remains);
    // The one deletion after the completion question's Yes, for one file and many: the
    // erase-only job removes what the press overwrote (one file with the link that named it),
    // and nothing that took a name's place since. The outcome is said in the status line
    // (followed by remains, what it keeps saying about the old contents) and a box, and added to
    // the report.
    void DeleteAfterQuestion(const PressTargets& targets, const JobOptions& options,
                             const JobSurvey& survey, const JobSummary& summary,
                             const QString& remains);
    // One file's outcome of that deletion in the words a single file has always had: told is
    // the last thing the job said of it, erased the records the job made (one, or none when it
    // refused the name), which go to the report.
    void ShowFileDeletion(const TargetFile& target, const std::optional<JobEvent>& told,
                          std::vector<TargetRecord> erased, const QString& remains);
    // Keeps the report of the run just ended (records of its targets), for Save report; counted
    // is what a job that walked folders counted, as its end text says it.
    void KeepReport(std::chrono::system_clock::time_point started, const JobOptions& method,
                    std::vector<TargetRecord> records, const JobSummary& summary,
                    std::optional<FolderJobCounts> counted = std::nullopt);
    // Tells the kept report how the deletion after the question went (AddDeletions): the
    // records of its files and the folders it removed, ending now.
    void KeepDeletions(const std::vector<TargetRecord>& erased,
                       const std::vector<std::string>& foldersRemoved = {});

    platform::MessageAnswer Say(const QString& text, platform::MessageIcon icon,
                                platform::MessageButtons buttons = platform::MessageButtons::Ok,
                                const QString& title = QString(),
                                const QString& details = QString());

    platform::MessageBoxes& messages_;
    platform::FileDialog& dialog_;
    platform::Shell& shell_;
    FileServices& files_;
    FolderOperations* const folders_;
    const std::function<TrashPlaces()> trashPlaces_;
    const SteadyClock clock_;
    platform::Notifications* const notices_;
    platform::ProgramExit& exit_;
    const QString documentationFolder_;
    about::AboutDialogHost aboutHost_;

    // Window state.
    bool Busy = false;
    // The random patterns' source, seeded once at start-up; each run goes on with its sequence.
    RandomSource Random;
    EventPump pump_;
    // The last path ShowPath put into txtFile, and the text it was shown as; forgotten once the
    // user edits the field.
    struct ShownPath {
        QString Text;
        std::optional<std::string> Bytes;
    } shownPath_;
    // The file a run in progress is writing; empty between runs.
    std::optional<FileIdentity> runFile_;
    // Set when the stop question is answered Yes; the run in progress looks at it after each
    // chunk. Cleared when a run begins.
    StopRequest stop_;
    // The stop question is on the screen; another Escape or close does not ask again.
    bool askingToStop_ = false;
    // A close was asked for during the run and is carried out when the press has ended.
    bool closeAfterRun_ = false;
    // File > Exit was asked for during the run: the program ends when the press has ended.
    bool exitAfterRun_ = false;
    // Where the run in progress is, for the stop question: its passes and its progress told last.
    std::int32_t runPasses_ = 0;
    RunProgress runProgress_;
    // Where the job in progress is, for the stop question; null when no job runs.
    const JobPlace* jobPlace_ = nullptr;
    // The status's stage ("Pass 2 of 3", "Verifying") that a screen reader was last told of.
    QString announcedStage_;
    // Outcomes (texts with no stage) go to a screen reader through it; one shown while Busy, a
    // file's end within a job, is told when the window leaves Busy, unless another follows.
    Announcer announcer_{*this};
    bool outcomeWhileBusy_ = false;

    // The report of the last run, until the next run ends; nothing before the first.
    std::optional<JobReport> lastReport_;

    // The targets of the next job while the path field shows their summary; empty otherwise.
    std::vector<std::string> jobPaths_;
    QString jobSummary_;

    // Controls, in tab order.
    QLabel* lblFile = nullptr;
    QLineEdit* txtFile = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLineEdit* txtPasses = nullptr;
    QComboBox* cboPattern = nullptr;
    QLineEdit* txtCustom = nullptr;
    QPushButton* cmdWipe = nullptr;
    ProgressBarBox* picBar = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblPasses = nullptr;
    QLabel* lblPattern = nullptr;
    QLabel* lblCustom = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    QMenu* mnuFile = nullptr;
    // Disabled until a run has ended, and during a run.
    QAction* mnuSaveReport = nullptr;
    QAction* mnuFreeSpace = nullptr;
    QAction* mnuEmptyTrash = nullptr;
    QAction* mnuExit = nullptr;
    // Checkable; the window starts with it cleared and keeps it only while it is open.
    QMenu* mnuOptions = nullptr;
    QAction* mnuVerify = nullptr;
    // Checkable: after the chosen passes, one of zeros.
    QAction* mnuZeros = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuReadme = nullptr;
    QAction* mnuAbout = nullptr;
};

}  // namespace velloran::app
