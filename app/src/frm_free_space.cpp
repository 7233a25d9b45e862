#include "velloran/app/frm_free_space.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>
#include <variant>

#include "engine_text.h"
#include "velloran/app/pattern_list_accessible.h"
#include "velloran/app/progress_bar.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/job/free_space_job.h"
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

const char* const kCaption = "Wipe free space";
const char* const kWipeCaption = "Wipe free space";
const char* const kStopCaption = "Stop";
const char* const kReady = "Ready.";
// One pass: the free blocks hold leftovers, and each pass keeps the disk full for a moment.
const char* const kDefaultPasses = "1";
const char* const kStopQuestion =
    "Stop wiping? The free space will be only partly wiped; the space is released at once.";
const char* const kCustomValueCaption = "Custom value:";
const char* const kCustomByteCaption = "Byte value (hex):";
const char* const kCustomTextCaption = "Text to repeat:";

template <typename Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(QLatin1String(name));
    return control;
}

}  // namespace

frmFreeSpace::frmFreeSpace(platform::MessageBoxes& messages, platform::FileDialog& dialog,
                           QWidget* parent)
    : QDialog(parent), messages_(messages), dialog_(dialog) {
    setObjectName(QStringLiteral("frmFreeSpace"));
    setWindowTitle(QString::fromLatin1(kCaption));
    Random.SeedFromSystem();

    txtFolder = Named(new QLineEdit(this), "txtFolder");
    txtFolder->setAccessibleName(QStringLiteral("Folder on the disk to wipe"));
    cmdBrowse = Named(new QPushButton(QStringLiteral("Browse..."), this), "cmdBrowse");
    txtPasses = Named(new QLineEdit(QString::fromLatin1(kDefaultPasses), this), "txtPasses");
    txtPasses->setAccessibleName(QStringLiteral("Number of passes"));
    cboPattern = Named(new QComboBox(this), "cboPattern");
    SpeakPatternEntries(*cboPattern);
    cboPattern->setAccessibleName(QStringLiteral("Overwrite with"));
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        cboPattern->addItem(TextFromEngine(std::string(PatternCatalogue(pattern).ListLabel)));
    }
    txtCustom = Named(new QLineEdit(this), "txtCustom");
    txtCustom->setAccessibleName(QStringLiteral("Custom value"));
    chkTrim = Named(new QCheckBox(QStringLiteral("Trim the free blocks afterwards (flash "
                                                 "drives; needs root)"),
                                  this),
                    "chkTrim");
    chkTrim->setToolTip(TextFromEngine(std::string(kTrimExplanation)));
    cmdWipe = Named(new QPushButton(QString::fromLatin1(kWipeCaption), this), "cmdWipe");
    cmdClose = Named(new QPushButton(QStringLiteral("Close"), this), "cmdClose");
    picBar = Named(new ProgressBarBox(this), "picBar");
    picBar->setAccessibleName(QStringLiteral("Progress"));
    lblStatus = Named(new QLabel(QString::fromLatin1(kReady), this), "lblStatus");
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    lblFolder = Named(new QLabel(QStringLiteral("Folder on the disk to wipe:"), this), "lblFolder");
    lblFolder->setBuddy(txtFolder);
    lblPasses = Named(new QLabel(QStringLiteral("Number of passes:"), this), "lblPasses");
    lblPasses->setBuddy(txtPasses);
    lblPattern = Named(new QLabel(QStringLiteral("Overwrite with:"), this), "lblPattern");
    lblPattern->setBuddy(cboPattern);
    lblCustom = Named(new QLabel(QString::fromLatin1(kCustomValueCaption), this), "lblCustom");
    lblCustom->setBuddy(txtCustom);
    for (QPushButton* button : {cmdBrowse, cmdWipe, cmdClose}) {
        button->setAutoDefault(false);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblFolder, 0, 0, 1, 4);
    grid->addWidget(txtFolder, 1, 0, 1, 3);
    grid->addWidget(cmdBrowse, 1, 3);
    grid->addWidget(lblPasses, 2, 0);
    grid->addWidget(txtPasses, 2, 1);
    grid->addWidget(lblPattern, 2, 2);
    grid->addWidget(cboPattern, 2, 3);
    grid->addWidget(lblCustom, 3, 0);
    grid->addWidget(txtCustom, 3, 1, 1, 3);
    grid->addWidget(chkTrim, 4, 0, 1, 4);
    grid->addWidget(cmdWipe, 5, 0, 1, 2);
    grid->addWidget(cmdClose, 5, 2, 1, 2);
    grid->addWidget(picBar, 6, 0, 1, 4);
    grid->addWidget(lblStatus, 7, 0, 1, 4);
    setMinimumWidth(480);

    connect(cmdWipe, &QPushButton::clicked, this, &frmFreeSpace::cmdWipe_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmFreeSpace::cmdBrowse_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmFreeSpace::cmdClose_Click);
    connect(cboPattern, &QComboBox::currentIndexChanged, this, &frmFreeSpace::cboPattern_Click);
    UpdateCustomField();
    ShowProgress(0.0);
}

void frmFreeSpace::ShowProgress(double fraction) {
    picBar->ShowFraction(fraction);
}

void frmFreeSpace::SetStatus(const std::string& text) {
    const QString status = TextFromEngine(text);
    if (lblStatus->text() != status) {
        lblStatus->setText(status);
        lblStatus->repaint();
        if (!Busy) {
            announcer_.Announce(status);
        }
    }
}

void frmFreeSpace::Progress(const FreeSpaceProgress& progress) {
    ShowProgress(progress.Fraction);
    SetStatus(FreeSpaceProgressText(progress));
}

void frmFreeSpace::Ended(const FreeSpaceEnd& end) {
    if (end.Ending == WipeEnding::Completed) {
        ShowProgress(1.0);
    } else if (end.Ending == WipeEnding::Failed) {
        ShowProgress(0.0);
    }
    const std::string_view status = FreeSpaceEndStatus(end);
    if (!status.empty()) {
        SetStatus(std::string(status));
    }
}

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
    const char* caption = pattern == PatternCustomByte   ? kCustomByteCaption
                          : pattern == PatternCustomText ? kCustomTextCaption
                                                         : kCustomValueCaption;
    lblCustom->setText(QString::fromLatin1(caption));
    const bool custom = pattern == PatternCustomByte || pattern == PatternCustomText;
    txtCustom->setEnabled(custom && !Busy);
    lblCustom->setEnabled(txtCustom->isEnabled());
}

void frmFreeSpace::SetBusy(bool busy) {
    Busy = busy;
    if (busy) {
        stop_.Reset();
    }
    ShowBusy(*this, {txtFolder, cmdBrowse, txtPasses, cboPattern, chkTrim, cmdClose}, *cmdWipe,
             kStopCaption, kWipeCaption, busy);
    UpdateCustomField();
}

bool frmFreeSpace::AskToStop() {
    if (!Busy || askingToStop_) {
        return false;
    }
    askingToStop_ = true;
    const bool stop = Say(QString::fromLatin1(kStopQuestion), MessageIcon::Warning,
                          MessageButtons::YesNoDefaultNo) == MessageAnswer::Yes;
    askingToStop_ = false;
    if (stop) {
        stop_.Request();
    }
    return stop;
}

void frmFreeSpace::cmdBrowse_Click() {
    const QString folder =
        dialog_.ChooseFolder(this, QStringLiteral("Select a folder on the disk to wipe"));
    if (!folder.isEmpty()) {
        txtFolder->setText(folder);
    }
}

void frmFreeSpace::cmdClose_Click() {
    close();
}

void frmFreeSpace::reject() {
    if (Busy) {
        AskToStop();
        return;
    }
    QDialog::reject();
}

void frmFreeSpace::closeEvent(QCloseEvent* event) {
    if (Busy) {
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
    if (std::exchange(closeAfterWipe_, false)) {
        close();
    }
}

void frmFreeSpace::Wipe() {
    const NumberFormat format = NumberFormat::User();
    // The folder as the user typed it, without the spaces around it; the engine opens it.
    const std::string folder = txtFolder->text().trimmed().toStdString();
    auto checked = CheckChoices({txtPasses->text().toStdString(), cboPattern->currentIndex(),
                                 txtCustom->text().toStdString()},
                                format);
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
    static_cast<Choices&>(job) = std::get<Choices>(std::move(checked));
    job.Trim = chkTrim->isChecked();
    const std::int32_t passes = job.Passes;
    const std::string& description = job.Description;

    auto opened = OpenFreeSpaceTarget(folder);
    if (const auto* refusal = std::get_if<FreeSpacePathRefusal>(&opened)) {
        Say(TextFromEngine(refusal->Message), MessageIcon::Warning);
        txtFolder->setFocus();
        return;
    }
    FreeSpaceTarget& target = std::get<FreeSpaceTarget>(opened);
    const FreeSpaceFacts& facts = target.Facts();

    QStringList lines{
        QStringLiteral("This will fill all the free space of the file system mounted at:"),
        QString(), TextFromEngine(ShownName(facts.MountPoint)), QString(),
        QStringLiteral("(%1, %2 bytes free) with %3, %4 time(s), and release it at once.")
            .arg(TextFromEngine(ShownName(facts.FileSystem)),
                 TextFromEngine(
                     FormatGrouped(static_cast<std::int64_t>(facts.FillableBytes()), format)),
                 TextFromEngine(description), QString::number(passes))};
    for (const std::string& note : FreeSpaceNotes(facts, chkTrim->isChecked(), format)) {
        lines << QString() << TextFromEngine(note);
    }
    lines << QString() << TextFromEngine(std::string(kDiskFullWarning)) << QString()
          << QStringLiteral("Continue?");
    if (Say(Lines(lines), MessageIcon::Warning, MessageButtons::YesNo,
            QStringLiteral("Confirm wipe")) != MessageAnswer::Yes) {
        return;
    }

    SetBusy(true);
    FreeSpaceContext context{*this, files_, Random, format, &stop_};
    const FreeSpaceResult result = RunFreeSpaceJob(target, job, context).Wipe;
    SetBusy(false);
    switch (result.Ending) {
        case WipeEnding::Completed: {
            const std::string closing = WipeClosingText(result, passes, description, format);
            SetStatus(closing);
            QStringList done{TextFromEngine(closing)};
            for (const std::string& note : WipeClosingNotes(result, facts, format)) {
                done << QString() << TextFromEngine(note);
            }
            // Copies that the image's outer storage keeps are a warning, as for a file.
            Say(Lines(done),
                facts.OuterImage.empty() ? MessageIcon::Information : MessageIcon::Warning,
                MessageButtons::Ok, QStringLiteral("Wipe complete"));
            break;
        }
        case WipeEnding::Stopped:
            SetStatus(WipeStoppedText(result.Pass, passes));
            break;
        case WipeEnding::Failed:
            Say(TextFromEngine(WipeFailedText(FreeSpaceFailureReason(result.Failure))),
                MessageIcon::Error);
            break;
    }
}

}  // namespace velloran::app
