#pragma once

// frmFreeSpace, the "Wipe free space" dialog: a folder names the file system, whose free blocks
// are filled with a pattern and released at once (the engine's free-space job, RunFreeSpaceJob),
// with the same confirmation style, progress bar and stop as the main window's overwrite.
//
//   cmdWipe_Click checks the fields, opens the folder through the engine (OpenFreeSpaceTarget,
//   which refuses memory, network, FUSE, pseudo and read-only file systems), asks through
//   MessageBoxes with the mount point, the notes and the warning that the disk is full for a
//   moment, and then runs the wipe with this dialog as its FreeSpaceView. While it runs, cmdWipe
//   reads "Stop"; it, Escape and the close button ask first, and a Yes stops the wipe, which
//   releases the fill before it returns.

#include <QDialog>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "velloran/app/announcer.h"
#include "velloran/app/progress_model.h"
#include "velloran/app/run_pacing.h"
#include "velloran/fill/random_source.h"
#include "velloran/job/job.h"
#include "velloran/platform/file_dialog.h"
#include "velloran/platform/message_boxes.h"
#include "velloran/platform/notifications.h"
#include "velloran/run/stop_request.h"
#include "velloran/space/free_space_wipe.h"
#include "velloran/target/posix_file_services.h"
#include "velloran/text/number_format.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velloran::app {

class ProgressBarBox;

class frmFreeSpace final : public QDialog, public FreeSpaceView {
    Q_OBJECT

public:
    // The dialog keeps the references; they must outlive it. clock times a wipe for its time
    // left; notices hears how a long wipe ended while the dialog was not active (none: nobody).
    frmFreeSpace(platform::MessageBoxes& messages, platform::FileDialog& dialog, SteadyClock clock,
                 platform::Notifications* notices, QWidget* parent = nullptr);

    // FreeSpaceView, called by the wipe between writes: the bar and the status line, as the main
    // window shows a run: the pass, the per cent of the whole wipe, and the time left once it
    // can be told.
    void Progress(const FreeSpaceProgress& progress) override;
    void Ended(const FreeSpaceEnd& end) override;
    // Handles waiting events at most every EventPump::kInterval.
    void PumpEvents() override;

    bool IsBusy() const { return Busy; }

public slots:
    void cmdWipe_Click();
    void cmdBrowse_Click();
    void cboPattern_Click();
    void cmdClose_Click();

protected:
    // While a wipe runs, asks whether to stop it instead of closing; the dialog closes once the
    // wipe has released the space.
    void closeEvent(QCloseEvent* event) override;
    // Escape asks to stop a wipe, and closes the dialog between wipes.
    void reject() override;

private:
    void ShowProgress(double fraction);
    // The status line, replaced; the dialog grows to show all of it.
    void SetStatus(const QString& status);
    // The controls in their grid, top to bottom.
    void PlaceControls();
    void SetBusy(bool busy);
    // The question before a wipe: what is filled, how, and what the user's files keep. Answers
    // whether the user said to go on.
    bool ConfirmWipe(const FreeSpaceFacts& facts, const JobOptions& job,
                     const NumberFormat& format);
    // How long a wipe of facts' free space in passes should take, as the confirmation says it.
    QString TimeEstimate(const FreeSpaceFacts& facts, std::int32_t passes) const;
    // Keeps the speed the wipe just ended wrote at, for the next estimate on that disk.
    void KeepWriteSpeed(const std::string& mountPoint);
    // While Busy, asks whether to stop, and on Yes sets the stop request. Returns the answer.
    bool AskToStop();
    void UpdateCustomField();
    void Wipe();
    platform::MessageAnswer Say(const QString& text, platform::MessageIcon icon,
                                platform::MessageButtons buttons = platform::MessageButtons::Ok,
                                const QString& title = QString());

    platform::MessageBoxes& messages_;
    platform::FileDialog& dialog_;
    const SteadyClock clock_;
    platform::Notifications* const notices_;
    // The wipe under way's timing, and the share of it the bar shows.
    std::optional<TimeLeft> timeLeft_;
    double shownShare_ = 0.0;
    // The bytes the wipe under way has written by the time it last told its progress, and how
    // long it had run then.
    std::uint64_t bytesWritten_ = 0;
    std::chrono::steady_clock::duration writingTime_{};
    // The write speeds, in bytes per second, that this dialog's wipes measured, by mount point:
    // a later wipe of the same disk is estimated from them before it starts.
    std::map<std::string, double> speeds_;
    bool Busy = false;
    // The random patterns draw from it, wipe after wipe.
    RandomSource Random;
    // Lent to the job as its context asks; the wipe writes through the folder it opened.
    PosixFileServices files_;
    StopRequest stop_;
    bool askingToStop_ = false;
    bool closeAfterWipe_ = false;
    EventPump pump_;
    // The wipe's end, read out wherever the focus is.
    Announcer announcer_{*this};

    QLabel* lblIntro = nullptr;
    QLabel* lblFolder = nullptr;
    QLineEdit* txtFolder = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLabel* lblPasses = nullptr;
    QLineEdit* txtPasses = nullptr;
    QLabel* lblPattern = nullptr;
    QComboBox* cboPattern = nullptr;
    QLabel* lblCustom = nullptr;
    QLineEdit* txtCustom = nullptr;
    QCheckBox* chkTrim = nullptr;
    QPushButton* cmdWipe = nullptr;
    QPushButton* cmdClose = nullptr;
    ProgressBarBox* picBar = nullptr;
    QLabel* lblStatus = nullptr;
};

}  // namespace velloran::app
