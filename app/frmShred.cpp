#include "frmShred.h"

#include <sys/stat.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "command_line.h"
#include "progress_bar.h"
#include "velloran/fill_pattern.h"
#include "velloran/input_checks.h"
#include "velloran/overwrite_request.h"
#include "velloran/overwrite_run.h"
#include "velloran/platform/twips.h"
#include "velloran/resources/application_icon.h"
#include "velloran/shown_name.h"
#include "velloran/target_deletion.h"
#include "velloran/target_storage.h"

namespace velloran::app {

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// Texts of the program's messages and captions.
const char* const kCaption = "Velloran - Secure File Overwriter/deleter";
const char* const kReady = "Ready.";
const char* const kDefaultPasses = "3";
const char* const kCustomValueCaption = "Custom value:";
const char* const kCustomByteCaption = "Byte value (hex):";
const char* const kCustomTextCaption = "Text to repeat:";
const char* const kLineBreak = "\r\n";

// The layout was drawn up for captions in a font of 8 points. The platform's font family keeps that
// size where the captions fit their boxes in it, and goes down in half points to 6 where they do
// not, so that no caption is cut off.
constexpr qreal kLayoutFontPoints = 8.0;
constexpr qreal kSmallestFontPoints = 6.0;

// The client area below the menu bar, in twips.
constexpr int kClientWidthTwips = 6960;
constexpr int kClientHeightTwips = 3180;

// The engine's texts (messages, labels, names already made safe with ShownName) are UTF-8. A custom
// text goes the other way as UTF-8 too, the bytes the file will hold.
QString FromEngine(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A path typed or chosen in the window, as the bytes the file system takes. Names that are not
// valid UTF-8 cannot come through a QString unchanged; they arrive as bytes from the command line
// instead and are kept as bytes (ShowPath).
std::string PathToEngine(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString Lines(const QStringList& lines) {
    return lines.join(QLatin1String(kLineBreak));
}

// Whether two paths name the same file: spelt alike, or leading (through links, "." and "..",
// relative or absolute) to the same file on the same device. A hard link counts as the same
// file too: its contents are the ones being overwritten.
bool SameFile(const std::string& first, const std::string& second) {
    if (first == second) {
        return true;
    }
    struct stat one {};
    struct stat other {};
    return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

QLineEdit* NewTextBox(QWidget* parent) {
    auto* box = new QLineEdit(parent);
    // The fields have no length limit of their own; QLineEdit's default one would cut a long
    // custom text.
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

QLabel* NewLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    // A status text can hold a path, which is never markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* NewButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    // Neither Enter nor Escape presses any button of this window.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

frmShred::frmShred(const WindowServices& services, QWidget* parent)
    // A fixed dialog frame with a close button and no minimize or maximize button. The window
    // keeps its taskbar entry: it is the program's main window, and without a minimize button
    // the taskbar is the one way back to it from behind other windows.
    : QMainWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      messages_(services.Messages),
      dialog_(services.Dialog),
      shell_(services.Shell),
      files_(services.Files),
      exit_(services.Exit),
      aboutHost_(services.About) {
    setObjectName(QStringLiteral("frmShred"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(resources::ApplicationIcon());
    BuildMenus();
    BuildControls();
    FitFontToCaptions();
    // The window's size follows the client area and the menu bar; the user cannot change it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    txtFile->setFocus();
}

void frmShred::BuildMenus() {
    // No access keys and no shortcuts: the captions carry no "&".
    mnuFile = menuBar()->addMenu(QStringLiteral("File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuExit = mnuFile->addAction(QStringLiteral("Exit"), this, &frmShred::mnuExit_Click);
    mnuExit->setObjectName(QStringLiteral("mnuExit"));

    mnuOptions = menuBar()->addMenu(QStringLiteral("Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    mnuVerify = mnuOptions->addAction(QStringLiteral("Verify after overwriting"));
    mnuVerify->setObjectName(QStringLiteral("mnuVerify"));
    mnuVerify->setCheckable(true);

    mnuHelp = menuBar()->addMenu(QStringLiteral("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuReadme = mnuHelp->addAction(QStringLiteral("Read me 1st"), this, &frmShred::mnuReadme_Click);
    mnuReadme->setObjectName(QStringLiteral("mnuReadme"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("About"), this, &frmShred::mnuAbout_Click);
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
}

void frmShred::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    client->setFixedSize(platform::TwipsToPixels(kClientWidthTwips, dpiX),
                         platform::TwipsToPixels(kClientHeightTwips, dpiY));
    // Places and sizes in twips from the top left corner of the client area.
    const auto place = [&](QWidget* control, const char* name, int left, int top, int width,
                           int height) {
        control->setObjectName(QLatin1String(name));
        control->setGeometry(
            platform::TwipsToPixels(platform::TwipsRect{left, top, width, height}, dpiX, dpiY));
    };

    place(lblFile = NewLabel(QStringLiteral("File to overwrite:"), client), "lblFile", 120, 180,
          3000, 255);
    place(txtFile = NewTextBox(client), "txtFile", 120, 450, 5385, 330);
    place(cmdBrowse = NewButton(QStringLiteral("Browse..."), client), "cmdBrowse", 5640, 440, 1200,
          345);
    place(lblPasses = NewLabel(QStringLiteral("Number of passes:"), client), "lblPasses", 120, 960,
          1575, 255);
    place(txtPasses = NewTextBox(client), "txtPasses", 1800, 900, 735, 330);
    txtPasses->setText(QString::fromLatin1(kDefaultPasses));
    place(lblPattern = NewLabel(QStringLiteral("Overwrite with:"), client), "lblPattern", 2760, 960,
          1155, 255);
    place(cboPattern = new QComboBox(client), "cboPattern", 3960, 900, 2880, 315);
    place(lblCustom = NewLabel(QString::fromLatin1(kCustomValueCaption), client), "lblCustom", 120,
          1440, 1575, 255);
    lblCustom->setEnabled(false);
    place(txtCustom = NewTextBox(client), "txtCustom", 1800, 1380, 5040, 330);
    txtCustom->setEnabled(false);
    place(cmdWipe = NewButton(QStringLiteral("Overwrite File"), client), "cmdWipe", 120, 1860, 2055,
          420);
    place(Command1 = NewButton(QStringLiteral("Delete file"), client), "Command1", 2400, 1860, 2055,
          420);
    place(Command2 = NewButton(QStringLiteral("Open file"), client), "Command2", 4680, 1860, 2055,
          420);
    place(picBar = new ProgressBarBox(client), "picBar", 120, 2460, 6720, 300);
    place(lblStatus = NewLabel(QString::fromLatin1(kReady), client), "lblStatus", 120, 2820, 6720,
          255);

    QWidget::setTabOrder(txtFile, cmdBrowse);
    QWidget::setTabOrder(cmdBrowse, txtPasses);
    QWidget::setTabOrder(txtPasses, cboPattern);
    QWidget::setTabOrder(cboPattern, txtCustom);
    QWidget::setTabOrder(txtCustom, cmdWipe);
    QWidget::setTabOrder(cmdWipe, Command1);
    QWidget::setTabOrder(Command1, Command2);

    connect(cmdWipe, &QPushButton::clicked, this, &frmShred::cmdWipe_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmShred::cmdBrowse_Click);
    connect(Command1, &QPushButton::clicked, this, &frmShred::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmShred::Command2_Click);
    // Whichever way an entry gets chosen (mouse, keyboard or program), the custom field follows.
    connect(cboPattern, &QComboBox::currentIndexChanged, this, &frmShred::cboPattern_Click);
}

void frmShred::FitFontToCaptions() {
    // Every caption a label shows at some time, with the label that shows it.
    std::vector<std::pair<const QLabel*, QString>> captions;
    for (const QLabel* label : centralWidget()->findChildren<QLabel*>()) {
        captions.emplace_back(label, label->text());
    }
    captions.emplace_back(lblCustom, QString::fromLatin1(kCustomByteCaption));
    captions.emplace_back(lblCustom, QString::fromLatin1(kCustomTextCaption));

    QFont fitted = font();
    for (qreal points = kLayoutFontPoints; points >= kSmallestFontPoints; points -= 0.5) {
        fitted.setPointSizeF(points);
        const QFontMetrics metrics(fitted);
        if (std::all_of(captions.begin(), captions.end(), [&](const auto& caption) {
                return metrics.horizontalAdvance(caption.second) <= caption.first->width();
            })) {
            break;
        }
    }
    setFont(fitted);
}

void frmShred::frmShred_Load(const std::string& commandLine) {
    txtPasses->setText(QString::fromLatin1(kDefaultPasses));
    ShowProgress(0.0);
    lblStatus->setText(QString::fromLatin1(kReady));
    Sources.Random.SeedFromClock();
    Sources.AlphabetBytes = BuildAlphabetBytes();
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        cboPattern->addItem(FromEngine(PatternCatalogue(pattern).ListLabel));
    }
    cboPattern->setCurrentIndex(0);
    UpdateCustomField();

    const std::optional<std::string> path = PathFromCommandLine(commandLine);
    if (!path) {
        return;
    }
    // The window is not on the screen yet, so the box has no owner to sit over.
    messages_.Show(nullptr, {QStringLiteral("File to shred: ") + FromEngine(ShownName(*path)),
                             MessageIcon::None, MessageButtons::Ok, QString()});
    ShowPath(*path);
}

void frmShred::ShowPath(const std::string& path) {
    shownPath_ = {FromEngine(ShownName(path)), path};
    txtFile->setText(shownPath_.Text);
}

std::string frmShred::PathFieldBytes() const {
    const QString text = txtFile->text();
    const std::string bytes = text == shownPath_.Text ? shownPath_.Bytes : PathToEngine(text);
    return std::string(TrimSpaces(bytes));
}

void frmShred::UpdateCustomField() {
    QString caption = QString::fromLatin1(kCustomValueCaption);
    bool enabled = false;
    switch (cboPattern->currentIndex()) {
        case PatternCustomByte:
            caption = QString::fromLatin1(kCustomByteCaption);
            enabled = !Busy;
            break;
        case PatternCustomText:
            caption = QString::fromLatin1(kCustomTextCaption);
            enabled = !Busy;
            break;
        default:
            break;
    }
    lblCustom->setText(caption);
    txtCustom->setEnabled(enabled);
    lblCustom->setEnabled(enabled);
}

void frmShred::cboPattern_Click() {
    UpdateCustomField();
}

void frmShred::SetBusy(bool busy) {
    Busy = busy;
    const std::array<QWidget*, 5> inputs{cmdWipe, cmdBrowse, txtPasses, txtFile, cboPattern};
    for (QWidget* input : inputs) {
        input->setEnabled(!busy);
    }
    UpdateCustomField();
    if (busy) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}

void frmShred::ShowProgress(double fraction) {
    picBar->ShowFraction(fraction);
}

void frmShred::SetStatus(const std::string& text) {
    const QString status = FromEngine(text);
    // The run sets the status after every chunk; most of the time the text is the one shown.
    if (lblStatus->text() != status) {
        lblStatus->setText(status);
        lblStatus->repaint();
    }
}

void frmShred::PumpEvents() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < kPumpInterval) {
        return;
    }
    lastPump_ = now;
    QCoreApplication::processEvents();
}

std::string frmShred::PatternLabel() {
    return cboPattern->itemText(cboPattern->currentIndex()).toStdString();
}

void frmShred::ShowFailure(const std::string& message) {
    Say(FromEngine(message), MessageIcon::Error);
}

MessageAnswer frmShred::Say(const QString& text, MessageIcon icon, MessageButtons buttons,
                            const QString& title) {
    return messages_.Show(this, {text, icon, buttons, title});
}

void frmShred::cmdWipe_Click() {
    // A second press can only arrive from inside the running press, through PumpEvents.
    if (Busy) {
        return;
    }
    // The field keeps what the user typed; the command takes the path without the spaces around
    // it, which a paste or a stray key leaves there and no file name of this window ends with.
    auto checked =
        CheckOverwriteRequest({PathFieldBytes(), txtPasses->text().toStdString(),
                               cboPattern->currentIndex(), txtCustom->text().toStdString()});
    if (const auto* refusal = std::get_if<RequestRefusal>(&checked)) {
        Say(FromEngine(refusal->Message), MessageIcon::Warning);
        if (refusal->Field == RequestField::Passes) {
            txtPasses->setFocus();
        } else if (refusal->Field == RequestField::Custom) {
            txtCustom->setFocus();
        }
        return;
    }
    const OverwriteRequest& request = std::get<OverwriteRequest>(checked);
    // The custom pattern's bytes are the window's from here on, whatever the answer below.
    if (!request.CustomBytes.empty()) {
        Sources.CustomBytes = request.CustomBytes;
    }
    const QString shownPath = FromEngine(ShownName(request.File.Path));

    QStringList lines{QStringLiteral("This will permanently overwrite the contents of:"), QString(),
                      shownPath, QString()};
    for (const std::string& note : TargetNotes(request.File)) {
        lines << FromEngine(note) << QString();
    }
    lines << QStringLiteral("with %1, %2 time(s). This cannot be undone.")
                 .arg(FromEngine(request.Description), QString::number(request.Passes));
    // Only a file system that is known to overwrite in place keeps the question as it was.
    const std::optional<StorageVerdict> storage = JudgeTargetStorage(files_, request.File);
    if (storage && storage->Answer != StorageAnswer::InPlace) {
        lines << QString() << FromEngine(storage->Explanation) << QString();
    }
    lines << QStringLiteral("Continue?");
    if (Say(Lines(lines), MessageIcon::Warning, MessageButtons::YesNo,
            QStringLiteral("Confirm overwrite")) != MessageAnswer::Yes) {
        return;
    }

    OverwriteContext context{*this, files_, Sources};
    context.Verify = mnuVerify->isChecked();
    runFile_ = request.File.FinalPath;
    const RunResult result = OverwriteFile(request.File, request.Passes, request.Pattern, context);
    runFile_.reset();
    if (!result.Completed()) {
        return;
    }
    // Not knowing where the data went is said in the status line; a box is for what was seen.
    if (MayKeepOldContents(result.Placement) && result.Placement != ExtentChange::CouldNotCheck) {
        Say(FromEngine(DescribeExtentChange(result.Placement)), MessageIcon::Warning);
    }

    const QString completion =
        Lines({QStringLiteral("File overwritten successfully!"), QString(),
               QStringLiteral("Do you want to delete the file now?"), QString(), shownPath});
    if (Say(completion, MessageIcon::Question, MessageButtons::YesNo,
            QStringLiteral("Shred complete")) == MessageAnswer::Yes) {
        DeleteOverwrittenFile(request.File);
    }
}

void frmShred::DeleteOverwrittenFile(const TargetFile& target) {
    // Windows clears a file's read-only, hidden, system and archive attributes before deleting
    // it, because it refuses to delete a read-only file. Linux has none of these: removing a name
    // needs write permission on the folder, not on the file. So nothing is reset here. Changing
    // the file's mode would weaken it for nothing, and its immutable or append-only flags are not
    // ours to lift; a file they protect is refused and reported like any other refusal.
    try {
        DeleteOverwrittenTarget(files_, target);
    } catch (const std::exception& error) {
        lblStatus->setText(QString::fromLatin1(kNotDeletedText));
        Say(Lines({QStringLiteral("The file was overwritten but could not be deleted:"),
                   FromEngine(error.what())}),
            MessageIcon::Warning);
        return;
    }
    txtFile->clear();
    ShowProgress(0.0);
    lblStatus->setText(FromEngine(DeletedText(target)));
    Say(QStringLiteral("File deleted."), MessageIcon::Information);
}

QString frmShred::ChooseFile() {
    // Linux file names need not have an extension, so "all files" is "*", not "*.*".
    return dialog_.ChooseExistingFile(this, {QStringLiteral("Select a file to overwrite"),
                                             QStringLiteral("All Files"), QStringLiteral("*")});
}

void frmShred::cmdBrowse_Click() {
    const QString path = ChooseFile();
    if (path.isEmpty()) {
        return;
    }
    ShowPath(PathToEngine(path));
    lblStatus->setText(QStringLiteral("File selected."));
    ShowProgress(0.0);
}

std::optional<std::string> frmShred::CheckedPath() {
    const auto checked = CheckTargetFile(PathFieldBytes());
    if (const auto* refusal = std::get_if<RequestRefusal>(&checked)) {
        Say(FromEngine(refusal->Message), MessageIcon::Warning);
        return std::nullopt;
    }
    return std::get<TargetFile>(checked).Path;
}

bool frmShred::IsRunFile(const std::string& path) const {
    return runFile_ && SameFile(path, *runFile_);
}

void frmShred::Command1_Click() {
    const std::optional<std::string> path = CheckedPath();
    if (!path) {
        return;
    }
    const QString question = Lines({QStringLiteral("Delete file"), QString(),
                                    QStringLiteral("Do you want to delete the file now?"),
                                    QString(), FromEngine(ShownName(*path))});
    if (Say(question, MessageIcon::Question, MessageButtons::YesNo,
            QStringLiteral("File deleted")) != MessageAnswer::Yes) {
        return;
    }
    // Looked at after the question, right before the deletion it guards, as a system that locks
    // open files would refuse it then. The run reopens its file by name for every pass: with the
    // name gone it would fail half way, or write into a file that no one can see any more.
    if (IsRunFile(*path)) {
        Say(QStringLiteral(
                "The file is being overwritten. Wait until the run has finished, then delete it."),
            MessageIcon::Warning);
        return;
    }
    try {
        files_.DeleteFile(*path);
    } catch (const std::exception& error) {
        Say(Lines({QStringLiteral("The file could not be deleted:"), FromEngine(error.what())}),
            MessageIcon::Warning);
    }
}

void frmShred::Command2_Click() {
    const std::optional<std::string> path = CheckedPath();
    if (!path) {
        return;
    }
    shell_.OpenFile(this, QFile::decodeName(QByteArray::fromStdString(*path)));
}

void frmShred::mnuExit_Click() {
    exit_.EndNow();
}

void frmShred::mnuReadme_Click() {
    // A bare name: the shell looks for it in the folder the program was started in, which is the
    // project's folder when started with run.sh.
    shell_.OpenFile(this, QStringLiteral("readme.txt"));
}

void frmShred::mnuAbout_Click() {
    aboutHost_.ShowAboutDialog();
}

void frmShred::closeEvent(QCloseEvent* event) {
    if (Busy) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace velloran::app
