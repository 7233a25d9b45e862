/*
 * Runs the dialog that writes over a disk's free space and reports how it went. A click on the
 * wipe button checks the inputs, opens the folder's file system, asks for confirmation and then
 * runs the job inside the click handler. The job is handed the dialog itself, which shows progress
 * and lets window events in, so a second click, Escape or closing the window can ask for a stop
 * while the first click is still being handled. Busy tells those two situations apart, and stop_
 * carries the request to the job. The speed measured in one wipe serves the next one's time
 * estimate.
 */
#include "velloran/app/frm_free_space.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <utility>
#include <variant>

#include "engine_text.h"
#include "long_run_notice.h"
#include "velloran/app/pattern_list_accessible.h"
#include "velloran/app/progress_bar.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/job/free_space_job.h"
#include "velloran/job/job.h"
#include "velloran/run/choices.h"
#include "velloran/space/free_space_target.h"
#include "velloran/space/free_space_texts.h"
#include "velloran/text/number_format.h"
#include "velloran/text/shown_name.h"

namespace velloran::app {

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// The dialog's texts, asked for when shown, after the program has chosen its language.
QString Caption() {
    return QTr("Wipe free space");
}
QString WipeCaption() {
    return QTr("&Wipe free space");
}
// Takes the place of WipeCaption on cmdWipe while a wipe runs; SetBusy hands both captions to
// ShowBusy.
QString StopCaption() {
    return QTr("&Stop");
}
QString ReadyText() {
    return QTr("Ready.");
}
// One pass: the free blocks hold leftovers, and each pass keeps the disk full for a moment.
const char* const kDefaultPasses = "1";
QString Intro() {
    return QTr(
        "Files deleted earlier can still be read back from a disk's free space. This writes over "
        "that free space only: your files stay as they are. It fills the disk with temporary "
        "files and deletes them again at once.");
}
QString StopQuestion() {
    return QTr(
        "Stop wiping? The free space will be only partly wiped; the space is given back at "
        "once.");
}
// This caption and the next two take turns on lblCustom. They share the access key E, so the key
// that leads to txtCustom stays the same whichever pattern is chosen.
QString CustomValueCaption() {
    return QTr("Custom valu&e:");
}
QString CustomByteCaption() {
    return QTr("Byte valu&e (hex):");
}
QString CustomTextCaption() {
    return QTr("T&ext to repeat:");
}

// Plain digits without group separators, whatever the user's locale: QString::number does not
// follow it.
QString Number(std::int64_t number) {
    return QString::number(number);
}

QString Size(std::uint64_t bytes) {
    return TextFromEngine(ShortSize(bytes, NumberFormat::User()));
}

// The status line while a wipe runs: the pass, the per cent of the whole wipe and the time left;
// what the disk is going through when that is what the user would wonder about.
QString ProgressStatus(const FreeSpaceProgress& progress, double share,
                       const std::optional<std::chrono::seconds>& left) {
    // Trimming belongs to no pass, so it returns before the pass, the per cent and the time left
    // are put together.
    if (progress.Phase == FreeSpacePhase::Trimming) {
        return QTr(
            "Telling the drive which blocks are free, so that it erases them itself "
            "(trim)...");
    }
    // TRANSLATORS: "Pass 1 of 3 - 40%".
    QString status =
        QArgs(QTr("Pass %1 of %2 - %3%"),
              {Number(progress.Pass), Number(progress.Passes), Number(WholePercentOf(share))});
    // While the disk is full, this note stands where the time left would: the return comes before
    // the time is added.
    if (progress.DiskFull) {
        return status + QTr(" - the disk is full for a moment; freeing the space...");
    }
    if (left) {
        status += QStringLiteral(" - ") + TimeLeftText(*left);
    }
    return status;
}

// "Done: 57.3 MB of free space wiped, 2 passes with zeros (0x00). The disk was full for 0.21 s at
// most."
QString ClosingStatus(const FreeSpaceResult& result, std::int32_t passes,
                      const std::string& description) {
    // At 97 per cent the text names the size written, the free size at the start and "97%". From
    // 100 on it names the free size alone, so no figure above 100 is shown.
    const int percent = WrittenPercent(result);
    const QString wiped =
        percent >= 100 ? QArgs(QTr("%1 of free space"), {Size(result.FreeBefore)})
                       : QArgs(QTr("%1 of %2 of free space (%3%)"),
                               {Size(result.Written), Size(result.FreeBefore), Number(percent)});
    // TRANSLATORS: %1 is "57.3 MB of free space", %2 the passes' count, %3 the pattern, %4
    // seconds.
    return QArgs(QTrN("Done: %1 wiped, %2 pass with %3. The disk was full for %4 s at most.",
                      "Done: %1 wiped, %2 passes with %3. The disk was full for %4 s at most.",
                      static_cast<std::uint64_t>(passes)),
                 {wiped, Number(passes), TextFromEngine(description),
                  QString::number(result.LongestFull.count(), 'f', 2)});
}

// What a stop leaves: the passes that were written from end to end, and the one it cut short.
QString StoppedStatus(std::int32_t pass, std::int32_t passes) {
    // The pass that was cut short does not count: a stop in pass 3 of 5 leaves 2 full ones. The
    // lower bound turns a pass number of 0 into 0 full passes instead of -1.
    const std::int32_t full = std::max(pass - 1, 0);
    if (full == 0) {
        return QArgs(QTr("Stopped during pass %1 of %2, before a full pass was done. The space is "
                         "free again."),
                     {Number(pass), Number(passes)});
    }
    // The plural form follows the count of full passes, not the number of the pass that was cut
    // short.
    return QArgs(QTrN("%1 full pass done; stopped during pass %2 of %3. The space is free again.",
                      "%1 full passes done; stopped during pass %2 of %3. The space is free "
                      "again.",
                      static_cast<std::uint64_t>(full)),
                 {Number(full), Number(pass), Number(passes)});
}

// Gives back the pointer with its own type, so that a control can be created, named and stored in
// its member in one expression.
template <typename Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(QLatin1String(name));
    return control;
}

}  // namespace

frmFreeSpace::frmFreeSpace(platform::MessageBoxes& messages, platform::FileDialog& dialog,
                           SteadyClock clock, platform::Notifications* notices, QWidget* parent)
    : QDialog(parent),
      messages_(messages),
      dialog_(dialog),
      clock_(std::move(clock)),
      notices_(notices) {
    setObjectName(QStringLiteral("frmFreeSpace"));
    setWindowTitle(Caption());
    // Seeded once for the dialog's life; Wipe hands this same Random to the job without seeding it
    // again.
    Random.SeedFromSystem();

    lblIntro = Named(new QLabel(Intro(), this), "lblIntro");
    lblIntro->setWordWrap(true);
    txtFolder = Named(new QLineEdit(this), "txtFolder");
    txtFolder->setAccessibleName(QTr("Folder on the disk to wipe"));
    cmdBrowse = Named(new QPushButton(QTr("&Browse..."), this), "cmdBrowse");
    txtPasses = Named(new QLineEdit(QString::fromLatin1(kDefaultPasses), this), "txtPasses");
    txtPasses->setAccessibleName(QTr("Number of passes"));
    cboPattern = Named(new QComboBox(this), "cboPattern");
    SpeakPatternEntries(*cboPattern);
    cboPattern->setAccessibleName(QTr("Overwrite with"));
    // Entries go in by pattern number from 0, so an entry's index is its pattern.
    // UpdateCustomField and Wipe take currentIndex() as the pattern and would pick a wrong one if
    // the list were sorted or had an entry of another kind.
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        cboPattern->addItem(QTr(PatternCatalogue(pattern).ListLabel.data()));
    }
    txtCustom = Named(new QLineEdit(this), "txtCustom");
    txtCustom->setAccessibleName(QTr("Custom value"));
    chkTrim = Named(new QCheckBox(QTr("&Tell a flash drive which blocks are free, so "
                                      "that it erases them itself (trim; needs root)"),
                                  this),
                    "chkTrim");
    chkTrim->setToolTip(QTr(kTrimExplanation.data()));
    cmdWipe = Named(new QPushButton(WipeCaption(), this), "cmdWipe");
    cmdClose = Named(new QPushButton(QTr("&Close"), this), "cmdClose");
    picBar = Named(new ProgressBarBox(this), "picBar");
    picBar->setAccessibleName(QTr("Progress"));
    // Named before it has a text, as the main window's: a label given a text asks for its
    // accessible interface, and the name is what makes that a status bar's.
    lblStatus = Named(new QLabel(this), "lblStatus");
    lblStatus->setAccessibleName(QTr("Status"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    lblStatus->setText(ReadyText());
    lblFolder = Named(new QLabel(QTr("&Folder on the disk to wipe:"), this), "lblFolder");
    lblFolder->setBuddy(txtFolder);
    lblPasses = Named(new QLabel(QTr("&Number of passes:"), this), "lblPasses");
    lblPasses->setBuddy(txtPasses);
    lblPattern = Named(new QLabel(QTr("Overwrite wit&h:"), this), "lblPattern");
    lblPattern->setBuddy(cboPattern);
    lblCustom = Named(new QLabel(CustomValueCaption(), this), "lblCustom");
    lblCustom->setBuddy(txtCustom);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
    // would then press one of them.
    for (QPushButton* button : {cmdBrowse, cmdWipe, cmdClose}) {
        button->setAutoDefault(false);
    }

    PlaceControls();

    connect(cmdWipe, &QPushButton::clicked, this, &frmFreeSpace::cmdWipe_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmFreeSpace::cmdBrowse_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmFreeSpace::cmdClose_Click);
    // Connected only after the list is filled: the first addItem moves the index from -1 to 0 and
    // would already signal a change. The call below sets the custom field's first state instead.
    connect(cboPattern, &QComboBox::currentIndexChanged, this, &frmFreeSpace::cboPattern_Click);
    UpdateCustomField();
    ShowProgress(0.0);
}

// Puts the controls into four columns and makes the grid the dialog's layout, which SetStatus
// later asks for the height it needs. Every control and label has to exist before this runs.
void frmFreeSpace::PlaceControls() {
    auto* grid = new QGridLayout(this);
    grid->addWidget(lblIntro, 0, 0, 1, 4);
    grid->addWidget(lblFolder, 1, 0, 1, 4);
    grid->addWidget(txtFolder, 2, 0, 1, 3);
    grid->addWidget(cmdBrowse, 2, 3);
    grid->addWidget(lblPasses, 3, 0);
    grid->addWidget(txtPasses, 3, 1);
    grid->addWidget(lblPattern, 3, 2);
    grid->addWidget(cboPattern, 3, 3);
    grid->addWidget(lblCustom, 4, 0);
    grid->addWidget(txtCustom, 4, 1, 1, 3);
    grid->addWidget(chkTrim, 5, 0, 1, 4);
    grid->addWidget(cmdWipe, 6, 0, 1, 2);
    grid->addWidget(cmdClose, 6, 2, 1, 2);
    grid->addWidget(picBar, 7, 0, 1, 4);
    grid->addWidget(lblStatus, 8, 0, 1, 4);
    // A long text wraps within this width, and the dialog grows downwards to hold it all.
    setMinimumWidth(480);
    grid->setSizeConstraint(QLayout::SetMinimumSize);
}

void frmFreeSpace::ShowProgress(double fraction) {
    picBar->ShowFraction(fraction);
}

void frmFreeSpace::SetStatus(const QString& status) {
    // Progress reports often repeat the text already shown. Leaving here saves the layout and
    // repaint, and keeps the same text from being announced twice in a row.
    if (lblStatus->text() == status) {
        return;
    }
    lblStatus->setText(status);
    // Grown at once where the new text needs more lines than the dialog has room for.
    layout()->activate();
    // Wrapped labels make the height depend on the width, so it is asked for at the present width.
    // The dialog only grows here; a shorter text later does not shrink it.
    const int needed =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : minimumHeight();
    if (height() < needed) {
        resize(width(), needed);
    }
    // Draws the label now. During a wipe the click handler has not returned, so an ordinary update
    // would wait until events are next pumped.
    lblStatus->repaint();
    // Texts set during a run are not announced, or each new per cent would be. Wipe clears Busy
    // before it sets the closing text, so that one is.
    if (!Busy) {
        announcer_.Announce(status);
    }
}

void frmFreeSpace::Progress(const FreeSpaceProgress& progress) {
    // Only filling counts towards the speed. In pass 3, with 100 MB fillable and 40 MB of it
    // written, the total is 2 * 100 + 40 = 240 MB.
    if (progress.Phase == FreeSpacePhase::Filling && progress.Pass >= 1 && timeLeft_) {
        bytesWritten_ =
            static_cast<std::uint64_t>(progress.Pass - 1) * progress.Fillable + progress.Written;
        // Read together with the byte count, so that time spent after the last filling report, on
        // trimming for instance, does not lower the speed that KeepWriteSpeed works out.
        writingTime_ = timeLeft_->Elapsed();
    }
    // The bar stands for the whole wipe and never goes back.
    shownShare_ = std::max(shownShare_, progress.Fraction);
    // A report of 0.40 after one of 0.42 leaves 0.42 for the bar, the per cent and the time
    // estimate alike.
    ShowProgress(shownShare_);
    SetStatus(ProgressStatus(progress, shownShare_,
                             timeLeft_ ? timeLeft_->Estimate(shownShare_) : std::nullopt));
}

// A completed wipe fills the bar and a failed one empties it; after a stop it stays where it was.
// Wipe replaces the status set here after a completed or stopped run, but sets none after a
// failure, so then this one remains.
void frmFreeSpace::Ended(const FreeSpaceEnd& end) {
    if (end.Ending == WipeEnding::Completed) {
        ShowProgress(1.0);
    } else if (end.Ending == WipeEnding::Failed) {
        ShowProgress(0.0);
    }
    const std::string_view status = FreeSpaceEndStatus(end);
    if (!status.empty()) {
        // data() passes no length along, so the text behind the view has to end with a null
        // character, as a string literal does.
        SetStatus(QTr(status.data()));
    }
}

// Lets clicks, keys and close requests in while Wipe is still on the call stack. This is how the
// handlers below come to run with Busy set.
void frmFreeSpace::PumpEvents() {
    pump_.Pump();
}

MessageAnswer frmFreeSpace::Say(const QString& text, MessageIcon icon, MessageButtons buttons,
                                const QString& title) {
    return messages_.Show(this, {text, icon, buttons, title});
}

void frmFreeSpace::cboPattern_Click() {
    UpdateCustomField();
}

void frmFreeSpace::UpdateCustomField() {
    const int pattern = cboPattern->currentIndex();
    const QString caption = pattern == PatternCustomByte   ? CustomByteCaption()
                            : pattern == PatternCustomText ? CustomTextCaption()
                                                           : CustomValueCaption();
    lblCustom->setText(caption);
    const bool custom = pattern == PatternCustomByte || pattern == PatternCustomText;
    // Needs both a custom pattern and no run in progress. SetBusy therefore leaves txtCustom out
    // of the list it gives ShowBusy and calls this method, so that the end of a run does not
    // enable the field for a pattern that takes no value.
    txtCustom->setEnabled(custom && !Busy);
    lblCustom->setEnabled(txtCustom->isEnabled());
}

void frmFreeSpace::SetBusy(bool busy) {
    Busy = busy;
    if (busy) {
        // A request left from an earlier run would otherwise stop the new one as it begins.
        stop_.Reset();
    }
    // cmdWipe is passed apart from the disabled controls because it stays usable: during a run it
    // is the stop button.
    ShowBusy(*this, {txtFolder, cmdBrowse, txtPasses, cboPattern, chkTrim, cmdClose}, *cmdWipe,
             StopCaption(), WipeCaption(), busy);
    UpdateCustomField();
}

bool frmFreeSpace::AskToStop() {
    // The question lets events in while it is open, so another click or Escape can arrive here;
    // askingToStop_ keeps a second question from opening over the first. The result is true only
    // when this call requested the stop.
    if (!Busy || askingToStop_) {
        return false;
    }
    askingToStop_ = true;
    const bool stop = Say(StopQuestion(), MessageIcon::Warning, MessageButtons::YesNoDefaultNo) ==
                      MessageAnswer::Yes;
    askingToStop_ = false;
    if (stop) {
        // This only leaves a request for the job to find. Busy stays set until the job has
        // returned to Wipe.
        stop_.Request();
    }
    return stop;
}

void frmFreeSpace::cmdBrowse_Click() {
    const QString folder = dialog_.ChooseFolder(this, QTr("Select a folder on the disk to wipe"));
    // An empty answer means that no folder was chosen, and the one already in the field stays.
    if (!folder.isEmpty()) {
        txtFolder->setText(folder);
    }
}

void frmFreeSpace::cmdClose_Click() {
    close();
}

// Escape arrives here. During a wipe a Yes only stops the run and the dialog stays open, because
// closeAfterWipe_ is set by closeEvent alone.
void frmFreeSpace::reject() {
    if (Busy) {
        AskToStop();
        return;
    }
    QDialog::reject();
}

void frmFreeSpace::closeEvent(QCloseEvent* event) {
    if (Busy) {
        // The dialog must not close while Wipe is still using it. The event is refused whatever
        // the answer; after a Yes, closeAfterWipe_ has cmdWipe_Click close the dialog once Wipe
        // has returned.
        event->ignore();
        if (AskToStop()) {
            closeAfterWipe_ = true;
        }
        return;
    }
    QDialog::closeEvent(event);
}

void frmFreeSpace::cmdWipe_Click() {
    if (Busy) {
        AskToStop();
        return;
    }
    Wipe();
    // The flag is cleared as it is read, so it cannot close the dialog after a later wipe. Busy is
    // false by now, and closeEvent lets this close through.
    if (std::exchange(closeAfterWipe_, false)) {
        close();
    }
}

bool frmFreeSpace::ConfirmWipe(const FreeSpaceFacts& facts, const JobOptions& job,
                               const NumberFormat& format) {
    // Each empty QString becomes a blank line between paragraphs when Lines joins the list.
    QStringList lines{
        QTr("Your files stay as they are: only the free space is written."), QString(),
        QTr("This fills the free space of the file system mounted at:"), QString(),
        TextFromEngine(ShownName(facts.MountPoint)), QString(),
        // TRANSLATORS: %1 the file system, %2 its free space, %3 the pattern, %4 the passes.
        QArgs(QTrN("(%1, %2 free) with %3, %4 time, and gives it back at once.",
                   "(%1, %2 free) with %3, %4 times, and gives it back at once.",
                   static_cast<std::uint64_t>(job.Passes)),
              {TextFromEngine(ShownName(facts.FileSystem)), Size(facts.FillableBytes()),
               TextFromEngine(job.Description), Number(job.Passes)})};
    for (const std::string& note : FreeSpaceNotes(facts, job.Trim, format)) {
        lines << QString() << TextFromEngine(note);
    }
    lines << QString() << TimeEstimate(facts, job.Passes) << QString()
          << QTr(kDiskFullWarning.data()) << QString() << QTr("Continue?");
    // The Continue button answers as MessageAnswer::Yes; any other answer means that nothing is
    // written.
    return Say(Lines(lines), MessageIcon::Warning, MessageButtons::ContinueCancel,
               QTr("Confirm wipe")) == MessageAnswer::Yes;
}

QString frmFreeSpace::TimeEstimate(const FreeSpaceFacts& facts, std::int32_t passes) const {
    // Speeds are kept by mount point, so two folders on the same mounted file system share one.
    const auto speed = speeds_.find(facts.MountPoint);
    if (speed == speeds_.end()) {
        // A guess from the disk's kind would be wrong by a factor of ten as often as not.
        return QTr(
            "How long it takes is not known before it starts: the status line says it once the "
            "wipe has written for a few seconds.");
    }
    // Worked out in floating point, where size times passes cannot overflow an integer:
    // 1,000,000,000 bytes in 3 passes at 50,000,000 per second give 60 seconds. The divisor is
    // above zero, since KeepWriteSpeed stores nothing for a run without written bytes.
    const double bytes = static_cast<double>(facts.FillableBytes()) * passes;
    const auto seconds = std::chrono::seconds(static_cast<std::int64_t>(bytes / speed->second));
    // TRANSLATORS: %1 is a time such as "about 5 minutes", %2 a size such as "226.5 MB".
    return QArgs(QTr("It should take %1, at the %2 per second that the last wipe of this disk "
                     "wrote."),
                 {DurationText(seconds), Size(static_cast<std::uint64_t>(speed->second))});
}

// Wipe calls this before it looks at how the run ended, so a stopped or failed run that wrote for
// long enough leaves a speed too.
void frmFreeSpace::KeepWriteSpeed(const std::string& mountPoint) {
    // The first seconds say too little (caches fill first), as for the time left.
    if (writingTime_ >= TimeLeft::kFirstEstimate && bytesWritten_ > 0) {
        // Replaces the speed of any earlier wipe of this disk: 600,000,000 bytes in 12 seconds are
        // kept as 50,000,000 per second.
        speeds_[mountPoint] = static_cast<double>(bytesWritten_) /
                              std::chrono::duration<double>(writingTime_).count();
    }
}

// Goes from input to outcome in a fixed order: check the choices, open the target, ask, run,
// report. Until the question is answered with Continue, each way out leaves Busy, the bar and the
// status as they were.
void frmFreeSpace::Wipe() {
    const NumberFormat format = NumberFormat::User();
    // The folder as the user typed it, without the spaces around it; the engine opens it.
    const std::string folder = txtFolder->text().trimmed().toStdString();
    auto checked = CheckChoices({txtPasses->text().toStdString(), cboPattern->currentIndex(),
                                 txtCustom->text().toStdString()},
                                format);
    // The message comes first, then the focus moves to the field at fault; a refusal for any other
    // field leaves the focus alone.
    if (const auto* refusal = std::get_if<ChoiceRefusal>(&checked)) {
        Say(TextFromEngine(RefusalText(*refusal, format)), MessageIcon::Warning);
        if (refusal->Field == RequestField::Passes) {
            txtPasses->setFocus();
        } else if (refusal->Field == RequestField::Custom) {
            txtCustom->setFocus();
        }
        return;
    }
    JobOptions job;
    // Fills only the Choices part of the job options; Trim is not among the checked choices and is
    // set on its own. The checked value is moved from here and not used again.
    static_cast<Choices&>(job) = std::get<Choices>(std::move(checked));
    job.Trim = chkTrim->isChecked();
    const std::int32_t passes = job.Passes;
    // A reference into job, which therefore has to keep its description unchanged until the
    // closing text is made.
    const std::string& description = job.Description;

    auto opened = OpenFreeSpaceTarget(folder);
    if (const auto* refusal = std::get_if<FreeSpacePathRefusal>(&opened)) {
        Say(TextFromEngine(refusal->Message), MessageIcon::Warning);
        txtFolder->setFocus();
        return;
    }
    // target and facts both refer into opened, so it has to live until the closing notes and the
    // outer image check have read the facts.
    FreeSpaceTarget& target = std::get<FreeSpaceTarget>(opened);
    const FreeSpaceFacts& facts = target.Facts();

    if (!ConfirmWipe(facts, job, format)) {
        return;
    }

    SetBusy(true);
    // Progress only ever raises this share, so a value left from the last wipe would hold the bar
    // at that wipe's end.
    shownShare_ = 0.0;
    ShowProgress(0.0);
    timeLeft_.emplace(clock_);
    // Cleared along with the time, so that a run that ends before its first filling report does
    // not store the last run's speed again.
    bytesWritten_ = 0;
    writingTime_ = {};
    FreeSpaceContext context{*this, files_, Random, format, &stop_};
    // Returns only when the wipe has completed, stopped or failed. Until then the dialog responds
    // only through the events that PumpEvents lets in.
    const FreeSpaceResult result = RunFreeSpaceJob(target, job, context).Wipe;
    // Read before the reset below, which discards the running clock; the notifications use it as
    // the length of the run.
    const auto took = timeLeft_->Elapsed();
    timeLeft_.reset();
    KeepWriteSpeed(facts.MountPoint);
    // Comes before any closing text, so that SetStatus announces the outcome and the controls are
    // usable again by the time a message box opens.
    SetBusy(false);
    switch (result.Ending) {
        case WipeEnding::Completed: {
            const QString closing = ClosingStatus(result, passes, description);
            SetStatus(closing);
            // Sent before the message box, which holds this method until it is answered;
            // afterwards the notice would come too late to call the user back.
            NotifyIfUnseen(notices_, *this, took, QTr("Free-space wipe done"), closing);
            QStringList done{closing};
            for (const std::string& note : WipeClosingNotes(result, facts, format)) {
                done << QString() << TextFromEngine(note);
            }
            // Copies that the image's outer storage keeps are a warning, as for a file.
            Say(Lines(done),
                facts.OuterImage.empty() ? MessageIcon::Information : MessageIcon::Warning,
                MessageButtons::Ok, QTr("Wipe complete"));
            break;
        }
        // A stop opens no message box. The status line and the notice carry the same text, read
        // back from the label.
        case WipeEnding::Stopped:
            SetStatus(StoppedStatus(result.Pass, passes));
            NotifyIfUnseen(notices_, *this, took, QTr("Free-space wipe stopped"),
                           lblStatus->text());
            break;
        case WipeEnding::Failed: {
            const QString failed =
                QArgs(QTr("Could not wipe the free space: %1. The space is free again."),
                      {TextFromEngine(FreeSpaceFailureReason(result.Failure))});
            // No status is set in this case: the line keeps what Ended put there, while the reason
            // goes into the notice and the box.
            NotifyIfUnseen(notices_, *this, took, QTr("Free-space wipe failed"), failed);
            Say(failed, MessageIcon::Error);
            break;
        }
    }
}

}  // namespace velloran::app
