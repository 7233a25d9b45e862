#include "velloran/app/frm_shred.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <array>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "engine_text.h"
#include "velloran/app/checkable_menu_items.h"
#include "velloran/app/command_line.h"
#include "velloran/app/pattern_list_accessible.h"
#include "velloran/app/progress_bar.h"
#include "velloran/fill/fill_pattern.h"
#include "velloran/job/job.h"
#include "velloran/platform/fixed_frame.h"
#include "velloran/platform/menu_bar_keys.h"
#include "velloran/platform/twips.h"
#include "velloran/resources/application_icon.h"
#include "velloran/run/input_checks.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/run/run_texts.h"
#include "velloran/run/stop_texts.h"
#include "velloran/text/shown_name.h"

namespace velloran::app {

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::TwipsLayout;
using platform::TwipsRect;

// Texts of the program's messages and captions, asked for when shown, after the program has chosen
// its language. Every caption that names a control carries an access key (Alt and the underlined
// letter), chosen so that no two on the window, its menu bar included (F, O, H), share one and the
// words stay as they are; a translation chooses its own.
QString Caption() {
    return QTr("Velloran - Secure File Overwriter/deleter");
}
QString ReadyText() {
    return QTr("Ready.");
}
const char* const kDefaultPasses = "3";
QString CustomValueCaption() {
    return QTr("Custom valu&e:");
}
QString CustomByteCaption() {
    return QTr("Byte valu&e (hex):");
}
QString CustomTextCaption() {
    return QTr("T&ext to repeat:");
}
QString WipeCaption() {
    return QTr("Ove&rwrite File");
}
// While a run is busy the overwrite button stops it: one button keeps the layout as it is.
QString StopCaption() {
    return QTr("&Stop");
}
// Said after a folder typed into the path field is refused.
QString WholeFolderHint() {
    return QTr(
        "To overwrite a folder and everything in it, subfolders included, drop the folder onto "
        "this window. From a terminal: velloran-cli -r FOLDER (add -u to delete it all "
        "afterwards).");
}

// The client area below the menu bar, in twips, as drawn for an 8 point font.
constexpr TwipsRect kClientArea = {0, 0, 6960, 3435};

// Every control's place, in twips from the top left corner of the client area, in tab order
// first and then the labels.
constexpr std::array<platform::TwipsPlace, 14> kPlaces = {{
    {"txtFile", {120, 450, 5385, 330}},
    {"cmdBrowse", {5640, 440, 1200, 345}},
    {"txtPasses", {1800, 900, 735, 330}},
    {"cboPattern", {3960, 900, 2880, 315}},
    {"txtCustom", {1800, 1380, 5040, 330}},
    {"cmdWipe", {120, 1860, 2055, 420}},
    {"Command1", {2400, 1860, 2055, 420}},
    {"Command2", {4680, 1860, 2055, 420}},
    {"picBar", {120, 2460, 6720, 300}},
    // Two lines: the longest status, a closing text with its notes, wraps once.
    {"lblStatus", {120, 2820, 6720, 510}},
    {"lblFile", {120, 180, 3000, 255}},
    {"lblPasses", {120, 960, 1575, 255}},
    {"lblPattern", {2760, 960, 1155, 255}},
    {"lblCustom", {120, 1440, 1575, 255}},
}};

// Room a button keeps around its caption for its frame and focus mark, in twips.
constexpr int kButtonMarginTwips = 180;

QLineEdit* NewTextBox(QWidget* parent, const QString& accessibleName) {
    auto* box = new QLineEdit(parent);
    // The fields have no length limit of their own; QLineEdit's default one would cut a long
    // custom text.
    box->setMaxLength(std::numeric_limits<int>::max());
    box->setAccessibleName(accessibleName);
    return box;
}

// A label that names field: a screen reader reads it as the field's label.
QLabel* NewLabel(const QString& caption, QWidget* parent, QWidget* field = nullptr) {
    auto* label = new QLabel(caption, parent);
    // A status text can hold a path, which is never markup.
    label->setTextFormat(Qt::PlainText);
    if (field != nullptr) {
        label->setBuddy(field);
    }
    return label;
}

// The status line as assistive technology should know it: a status bar, whose new texts a screen
// reader reads out, rather than a static text it passes over. Its name is its whole text.
class StatusLineAccessible final : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StatusBar) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name || kind == QAccessible::Value) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

// Gives every window's status line (a QLabel named lblStatus) the interface above.
QAccessibleInterface* StatusLineInterface(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label != nullptr && label->objectName() == QLatin1String("lblStatus")) {
        return new StatusLineAccessible(label);
    }
    return nullptr;
}

QPushButton* NewButton(const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    // Enter presses the button that has the focus, as Space does. Outside a dialog there is no
    // default button that Enter would press instead.
    button->setAutoDefault(true);
    return button;
}

}  // namespace

QString InstalledDocumentationFolder() {
    return QStringLiteral(VELLORAN_INSTALLED_DOC_DIR);
}

frmShred::frmShred(const WindowServices& services, QWidget* parent)
    // A fixed dialog frame with a close button and no minimize or maximize button. The window
    // keeps its taskbar entry: it is the program's main window, and without a minimize button
    // the taskbar is the one way back to it from behind other windows.
    : QMainWindow(parent, platform::FixedFrame(Qt::Dialog)),
      messages_(services.Messages),
      dialog_(services.Dialog),
      shell_(services.Shell),
      files_(services.Files),
      folders_(services.Folders),
      trashPlaces_(services.Trash),
      clock_(services.Clock),
      notices_(services.Notices),
      exit_(services.Exit),
      documentationFolder_(services.DocumentationFolder),
      aboutHost_(services.About) {
    setObjectName(QStringLiteral("frmShred"));
    setWindowTitle(Caption());
    setWindowIcon(resources::ApplicationIcon());
    BuildMenus();
    BuildControls();
    SetUpJobInput();
    PlaceControls();
    // The window's size follows the client area and the menu bar; the user cannot change it. The
    // size is fixed here, before the window is first shown, so that the window manager learns it
    // (minimum equal to maximum) as it maps the window and leaves off the maximise button; some
    // window managers never look at the frame again.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    setFixedSize(sizeHint());
    txtFile->setFocus();
}

void frmShred::BuildMenus() {
    // Access keys on the menus and their items; no shortcuts. F10 opens the first menu, as on
    // the usual desktops.
    mnuFile = menuBar()->addMenu(QTr("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuSaveReport =
        mnuFile->addAction(QTr("Save &report..."), this, &frmShred::mnuSaveReport_Click);
    mnuSaveReport->setObjectName(QStringLiteral("mnuSaveReport"));
    mnuSaveReport->setEnabled(false);
    mnuFreeSpace =
        mnuFile->addAction(QTr("&Wipe free space..."), this, &frmShred::mnuFreeSpace_Click);
    mnuFreeSpace->setObjectName(QStringLiteral("mnuFreeSpace"));
    mnuEmptyTrash = mnuFile->addAction(QTr("Empty the &trash securely..."), this,
                                       &frmShred::mnuEmptyTrash_Click);
    mnuEmptyTrash->setObjectName(QStringLiteral("mnuEmptyTrash"));
    mnuExit = mnuFile->addAction(QTr("E&xit"), this, &frmShred::mnuExit_Click);
    mnuExit->setObjectName(QStringLiteral("mnuExit"));

    SpeakCheckableMenuItems();
    mnuOptions = menuBar()->addMenu(QTr("&Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    mnuVerify = mnuOptions->addAction(QTr("&Verify after overwriting"));
    mnuVerify->setObjectName(QStringLiteral("mnuVerify"));
    mnuVerify->setCheckable(true);
    mnuZeros = mnuOptions->addAction(QTr("Finish with a pass of &zeros"));
    mnuZeros->setObjectName(QStringLiteral("mnuZeros"));
    mnuZeros->setCheckable(true);

    mnuHelp = menuBar()->addMenu(QTr("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuReadme = mnuHelp->addAction(QTr("&Read me 1st"), this, &frmShred::mnuReadme_Click);
    mnuReadme->setObjectName(QStringLiteral("mnuReadme"));
    mnuAbout = mnuHelp->addAction(QTr("&About"), this, &frmShred::mnuAbout_Click);
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));

    platform::KeepAltAloneOffMenuBar(*menuBar());
    auto* openMenuBar = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(openMenuBar, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(mnuFile->menuAction()); });
}

void frmShred::BuildControls() {
    // Before any control is asked for its interface; installing it again changes nothing.
    QAccessible::installFactory(StatusLineInterface);
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    txtFile = NewTextBox(client, QTr("File to overwrite"));
    cmdBrowse = NewButton(QTr("&Browse..."), client);
    txtPasses = NewTextBox(client, QTr("Number of passes"));
    txtPasses->setText(QString::fromLatin1(kDefaultPasses));
    cboPattern = new QComboBox(client);
    SpeakPatternEntries(*cboPattern);
    cboPattern->setAccessibleName(QTr("Overwrite with"));
    txtCustom = NewTextBox(client, QTr("Custom value"));
    txtCustom->setEnabled(false);
    cmdWipe = NewButton(WipeCaption(), client);
    Command1 = NewButton(QTr("&Delete file"), client);
    Command2 = NewButton(QTr("O&pen file"), client);
    picBar = new ProgressBarBox(client);
    picBar->setAccessibleName(QTr("Progress"));
    // Named before it has any text: a label given a text asks for its accessible interface, and
    // the name is what gives it the status line's. Its accessible name there is its text; the
    // widget's own, set once, only keeps QLabel from telling the accessibility bus of every new
    // text (every per cent of a run).
    lblStatus = new QLabel(client);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAccessibleName(QTr("Status"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setText(ReadyText());
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblFile = NewLabel(QTr("File &to overwrite:"), client, txtFile);
    lblPasses = NewLabel(QTr("&Number of passes:"), client, txtPasses);
    lblPattern = NewLabel(QTr("Overwrite &with:"), client, cboPattern);
    lblCustom = NewLabel(CustomValueCaption(), client, txtCustom);
    lblCustom->setEnabled(false);

    const std::array<QWidget*, kPlaces.size()> controls = {
        txtFile,  cmdBrowse, txtPasses, cboPattern, txtCustom, cmdWipe,    Command1,
        Command2, picBar,    lblStatus, lblFile,    lblPasses, lblPattern, lblCustom};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        controls[i]->setObjectName(QLatin1String(kPlaces[i].Name));
    }

    QWidget::setTabOrder(txtFile, cmdBrowse);
    QWidget::setTabOrder(cmdBrowse, txtPasses);
    QWidget::setTabOrder(txtPasses, cboPattern);
    QWidget::setTabOrder(cboPattern, txtCustom);
    QWidget::setTabOrder(txtCustom, cmdWipe);
    QWidget::setTabOrder(cmdWipe, Command1);
    QWidget::setTabOrder(Command1, Command2);

    // Once the user changes the path, the bytes it was shown for are gone: the text typed is taken
    // as typed, even where it reads like an escape or like the name shown before.
    connect(txtFile, &QLineEdit::textEdited, this, [this] { shownPath_ = {}; });
    connect(cmdWipe, &QPushButton::clicked, this, &frmShred::cmdWipe_Pressed);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmShred::cmdBrowse_Click);
    connect(Command1, &QPushButton::clicked, this, &frmShred::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmShred::Command2_Click);
    // Whichever way an entry gets chosen (mouse, keyboard or program), the custom field follows.
    connect(cboPattern, &QComboBox::currentIndexChanged, this, &frmShred::cboPattern_Click);

    // Escape asks to stop a run; between runs it does nothing.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &frmShred::AskToStop);
}

double frmShred::LayoutScale() const {
    // A face much wider than its height suggests still gets room for every caption, including
    // those the custom label and the overwrite button show at other times.
    platform::LayoutScaler scaler(*this);
    const auto fit = [&](QString caption, const char* name, int marginTwips) {
        // The access key's marker is not drawn; the letter is underlined instead.
        caption.remove(QLatin1Char('&'));
        for (const platform::TwipsPlace& place : kPlaces) {
            if (qstrcmp(place.Name, name) == 0) {
                scaler.Fit(caption, place.Twips.Width - marginTwips);
            }
        }
    };
    for (const QLabel* label : {lblFile, lblPasses, lblPattern}) {
        fit(label->text(), qPrintable(label->objectName()), 0);
    }
    for (const QString& caption :
         {CustomValueCaption(), CustomByteCaption(), CustomTextCaption()}) {
        fit(caption, "lblCustom", 0);
    }
    for (const QPushButton* button : {cmdBrowse, cmdWipe, Command1, Command2}) {
        fit(button->text(), qPrintable(button->objectName()), kButtonMarginTwips);
    }
    return scaler.Scale();
}

void frmShred::PlaceControls() {
    const TwipsLayout layout(logicalDpiX(), logicalDpiY(), LayoutScale());
    centralWidget()->setFixedSize(
        platform::PlaceControls(*centralWidget(), kPlaces, kClientArea, layout));
}

void frmShred::frmShred_Load(const std::string& commandLine) {
    txtPasses->setText(QString::fromLatin1(kDefaultPasses));
    ShowProgress(0.0);
    ShowStatus(ReadyText());
    Random.SeedFromSystem();
    for (std::int32_t pattern = 0; pattern < kPatternCount; ++pattern) {
        cboPattern->addItem(QTr(PatternCatalogue(pattern).ListLabel.data()));
    }
    cboPattern->setCurrentIndex(0);
    UpdateCustomField();

    const std::optional<std::string> path = PathFromCommandLine(commandLine);
    if (!path) {
        return;
    }
    // The window is not on the screen yet, so the box has no owner to sit over.
    messages_.Show(nullptr, {QArgs(QTr("File to shred: %1"), {TextFromEngine(ShownName(*path))}),
                             MessageIcon::None, MessageButtons::Ok, QString()});
    ShowPath(*path);
}

void frmShred::ShowPath(const std::string& path) {
    shownPath_ = {TextFromEngine(ShownName(path)), path};
    txtFile->setText(shownPath_.Text);
}

std::optional<std::string> frmShred::PathFieldBytes() const {
    const QString text = txtFile->text();
    // Bytes that came from the command line or the file dialog are the name as it is, spaces
    // included: a trailing blank may be what tells two files apart.
    if (shownPath_.Bytes && text == shownPath_.Text) {
        return *shownPath_.Bytes;
    }
    const std::optional<std::string> typed = PathToEngine(text);
    if (!typed) {
        return std::nullopt;
    }
    return std::string(TrimSpaces(*typed));
}

void frmShred::UpdateCustomField() {
    QString caption = CustomValueCaption();
    bool enabled = false;
    switch (cboPattern->currentIndex()) {
        case PatternCustomByte:
            caption = CustomByteCaption();
            enabled = !Busy;
            break;
        case PatternCustomText:
            caption = CustomTextCaption();
            enabled = !Busy;
            break;
        default:
            break;
    }
    lblCustom->setText(caption);
    txtCustom->setAccessibleName(QString(caption).remove(QLatin1Char('&')).chopped(1));
    txtCustom->setEnabled(enabled);
    lblCustom->setEnabled(enabled);
}

void frmShred::cboPattern_Click() {
    UpdateCustomField();
}

void frmShred::SetBusy(bool busy) {
    Busy = busy;
    if (busy) {
        stop_.Reset();
    }
    // A run disables whatever could not act during it: the inputs that decide it, the commands on
    // the path field's file (the run's own, or the job's summary), the report (the run's is not
    // there yet), the options (read when a run begins) and a free-space wipe (which would fill
    // the disk under the run).
    ShowBusy(*this, {cmdBrowse, txtPasses, txtFile, cboPattern, Command1, Command2}, *cmdWipe,
             StopCaption(), WipeCaption(), busy);
    mnuSaveReport->setEnabled(!busy && lastReport_.has_value());
    mnuOptions->menuAction()->setEnabled(!busy);
    mnuFreeSpace->setEnabled(!busy);
    UpdateCustomField();
    if (!busy && std::exchange(outcomeWhileBusy_, false)) {
        announcer_.Announce(lblStatus->text());
    }
}

void frmShred::ShowProgress(double fraction) {
    picBar->ShowFraction(fraction);
}

void frmShred::ShowProgress(const RunProgress& progress) {
    ShowProgress(progress, std::nullopt);
}

void frmShred::ShowProgress(const RunProgress& progress,
                            const std::optional<std::chrono::seconds>& left) {
    runProgress_ = progress;
    ShowProgress(progress.Fraction);
    std::string status = ProgressText(progress);
    if (left) {
        status += "  -  " + TimeLeftText(*left).toStdString();
    }
    SetStatus(status, StageText(progress));
}

void frmShred::ShowEnd(const RunEnd& end) {
    if (end.Ending == RunEnding::Failed) {
        ShowProgress(0.0);
    } else if (end.Ending != RunEnding::Stopped) {
        ShowProgress(1.0);
    }
    SetStatus(EndText(end, NumberFormat::User()));
}

void frmShred::ShowStatus(const QString& text, const QString& stage) {
    // Two lines hold every status at the default size; the tooltip holds the whole text for any
    // that would not fit at a larger one.
    lblStatus->setText(text);
    lblStatus->setToolTip(text);
    // Its accessible name is the whole text too (StatusLineAccessible). A screen reader hears of
    // a new stage, "Pass 2 of 3", "Verifying", "Stopped.", not of every per cent after it: the
    // name change goes out then, with an alert for those that speak only alerts of a status line
    // they are not on (Qt 6.4 has no live regions or announcements).
    const QString& shownStage = stage.isEmpty() ? text : stage;
    if (shownStage != announcedStage_) {
        announcedStage_ = shownStage;
        QAccessibleEvent renamed(lblStatus, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
        QAccessibleEvent alert(lblStatus, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
    if (stage.isEmpty() && isVisible()) {
        if (Busy) {
            outcomeWhileBusy_ = true;
        } else {
            announcer_.Announce(text);
        }
    }
}

void frmShred::SetStatus(const std::string& text, const std::string& stage) {
    const QString status = TextFromEngine(text);
    // The run sets the status after every chunk; most of the time the text is the one shown.
    if (lblStatus->text() != status) {
        ShowStatus(status, TextFromEngine(stage));
        lblStatus->repaint();
    }
}

void frmShred::PumpEvents() {
    pump_.Pump();
}

void frmShred::ShowFailure(const RunFailure& failure) {
    Say(TextFromEngine(FailureMessage(failure, NumberFormat::User())), MessageIcon::Error);
}

MessageAnswer frmShred::Say(const QString& text, MessageIcon icon, MessageButtons buttons,
                            const QString& title, const QString& details) {
    return messages_.Show(this, {text, icon, buttons, title, details});
}

void frmShred::cmdWipe_Pressed() {
    if (Busy) {
        AskToStop();
        return;
    }
    cmdWipe_Click();
    if (std::exchange(exitAfterRun_, false)) {
        closeAfterRun_ = false;
        exit_.EndNow();
        return;
    }
    if (std::exchange(closeAfterRun_, false)) {
        close();
    }
}

bool frmShred::AskToStop() {
    if (!Busy || askingToStop_) {
        return false;
    }
    askingToStop_ = true;
    // How far the run got, as it last told. A job knows where it is by its files.
    const std::string question = jobPlace_ != nullptr
                                     ? JobStopQuestion(*jobPlace_)
                                     : StopQuestion(runProgress_.PassesWritten, runPasses_,
                                                    runProgress_.Phase == RunPhase::Verifying);
    const bool stop = Say(TextFromEngine(question), MessageIcon::Warning,
                          MessageButtons::YesNoDefaultNo) == MessageAnswer::Yes;
    askingToStop_ = false;
    // The question held the run where it was, so the run is still there to stop. A request left
    // over from it would be cleared when the next run begins.
    if (stop) {
        stop_.Request();
    }
    return stop;
}

std::optional<TargetFile> frmShred::CheckedTarget(bool toErase) {
    const std::optional<std::string> path = PathFieldBytes();
    if (!path) {
        SayNoSuchName();
        return std::nullopt;
    }
    const auto checked = CheckTargetFile(*path);
    if (const auto* refusal = std::get_if<RequestRefusal>(&checked)) {
        QString text = TextFromEngine(refusal->Message);
        // The path field takes one file only; a folder's whole tree is taken another way.
        if (toErase && KindOfPath(*path) == PathKind::Folder) {
            text = Lines({text, QString(), WholeFolderHint()});
        }
        Say(text, MessageIcon::Warning);
        return std::nullopt;
    }
    return std::get<TargetFile>(checked);
}

void frmShred::SayNotExactName(const std::string& bytes) {
    Say(Lines({QTr("The file dialog cannot give this file's name exactly:"),
               TextFromEngine(ShownName(bytes)), QString(),
               QTr("Nothing was chosen. Give the name on the command line "
                   "(velloran FILE) instead.")}),
        MessageIcon::Warning);
}

void frmShred::SayNoSuchName() {
    Say(QTr("The path holds a character that no file name can hold. Type the name "
            "again, or choose the file with Browse."),
        MessageIcon::Warning);
    txtFile->setFocus();
}

void frmShred::closeEvent(QCloseEvent* event) {
    if (Busy) {
        event->ignore();
        if (AskToStop()) {
            closeAfterRun_ = true;
        }
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace velloran::app
