#include "velloran/about/frm_about.h"

#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "velloran/platform/application_title.h"
#include "velloran/platform/fixed_frame.h"
#include "velloran/platform/translated_text.h"
#include "velloran/platform/twips.h"
#include "velloran/resources/application_icon.h"
#include "velloran/version.h"

namespace velloran::about {

namespace {

using platform::QArgs;
using platform::QTr;
using platform::TwipsLayout;
using platform::TwipsRect;

// The maker's web page: the label shows its domain name, a click opens the whole address. A name
// under the reserved .example domain, which belongs to no one, until the project has a site.
const QString kWebAddress = QStringLiteral("https://velloran.example/");
const QString kCopyrightLine = QStringLiteral("© 2026 Velloran");
// The description, then the licence that LICENSE holds, in the label's room below it. Texts are
// asked for when shown, after the program has chosen its language.
QString Description() {
    return QTr("Secure file overwriter/deleter.\n\nFree software: GNU GPL version 3 or later.");
}
QString SysInfoUnavailable() {
    return QTr("System Information Is Unavailable At This Time");
}

// Where a registry names the system information program's full path.
const QString kSysInfoPathKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kSysInfoPathValue = QStringLiteral("PATH");

// The layout, in twips, as drawn for an 8 point font; see platform/twips.h.
constexpr TwipsRect kClientArea = {0, 0, 5730, 3555};
constexpr std::array<platform::TwipsPlace, 9> kPlaces = {{
    // The icon box is as large as the icon's image, 32 pixels at 96 dots per inch.
    {"picIcon", {240, 240, 480, 480}},
    {"lblTitle", {1050, 240, 3885, 480}},
    {"lblVersion", {1050, 780, 3885, 225}},
    {"lblDescription", {1050, 1125, 3885, 1170}},
    // The sunken rule between the texts and the buttons: two one-pixel lines at 96 dots per inch.
    {"Line1", {90, 2445, 5564, 30}},
    {"lblDisclaimer", {255, 2625, 1590, 300}},
    {"Label1", {2040, 2640, 1575, 255}},
    {"cmdOK", {4245, 2625, 1260, 345}},
    {"cmdSysInfo", {4260, 3075, 1245, 345}},
}};

// Room a button keeps around its caption for its frame and focus mark, in twips.
constexpr int kButtonMarginTwips = 180;

template <typename Control>
Control* NewControl(QWidget* parent, const char* name) {
    auto* control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    return control;
}

}  // namespace

frmAbout::frmAbout(const AboutServices& services)
    : QDialog(nullptr),
      services_(services),
      // OK comes first so that it has the focus when the dialog opens.
      cmdOK(NewControl<QPushButton>(this, "cmdOK")),
      cmdSysInfo(NewControl<QPushButton>(this, "cmdSysInfo")),
      Label1(NewControl<QLabel>(this, "Label1")),
      picIcon(NewControl<QLabel>(this, "picIcon")),
      lblTitle(NewControl<QLabel>(this, "lblTitle")),
      lblVersion(NewControl<QLabel>(this, "lblVersion")),
      lblDescription(NewControl<QLabel>(this, "lblDescription")),
      lblDisclaimer(NewControl<QLabel>(this, "lblDisclaimer")),
      Line1(NewControl<QFrame>(this, "Line1")) {
    setObjectName(QStringLiteral("frmAbout"));
    // A fixed dialog with a close box and no minimise or maximise button. Qt::Tool makes it a
    // utility window, which taskbars leave out; on X11 it is also transient for the program's
    // window group. Qt::Tool clears WA_QuitOnClose, so the dialog would stop counting as a window
    // of the program: set it again, so that the program, its main window closed, runs on until
    // this dialog is closed too.
    setWindowFlags(platform::FixedFrame(Qt::Tool));
    setAttribute(Qt::WA_QuitOnClose, true);
    setModal(false);

    // Labels show their text from the top left and wrap it at word boundaries, within their box.
    for (QLabel* label : {lblTitle, lblVersion, lblDescription, lblDisclaimer, Label1}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
    }
    lblDescription->setText(Description());
    lblDisclaimer->setText(kCopyrightLine);

    // The link shows the domain name in the palette's link colour, underlined, with the pointing
    // hand. Tab reaches it as one stop, framed while it has the focus, and Enter or Space opens it
    // like a click (eventFilter). The label's own keyboard navigation between links is left off:
    // it would keep Tab inside the label.
    Label1->setTextFormat(Qt::RichText);
    Label1->setText(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(kWebAddress.toHtmlEscaped(), QUrl(kWebAddress).host().toHtmlEscaped()));
    Label1->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    Label1->setFocusPolicy(Qt::StrongFocus);
    Label1->setAccessibleName(QUrl(kWebAddress).host());
    Label1->setAccessibleDescription(QTr("Opens the maker's web page"));
    Label1->installEventFilter(this);

    // Drawn from the palette's dark and light shades, so that it sits in a dark theme as well.
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);

    // Esc presses OK (keyPressEvent); so does Enter, unless the focus is on another button, which
    // Enter then presses: QDialog's default and auto-default buttons do exactly that.
    cmdOK->setText(QTr("OK"));
    cmdOK->setDefault(true);
    cmdSysInfo->setText(QTr("&System Info..."));

    frmAbout_Load();
    PlaceControls();

    // The two buttons and the link take the focus; the labels, the icon and the rule are passed
    // over.
    setTabOrder(cmdOK, cmdSysInfo);
    setTabOrder(cmdSysInfo, Label1);
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
    connect(Label1, &QLabel::linkActivated, this, &frmAbout::Label1_Click);
}

double frmAbout::LayoutScale() const {
    platform::LayoutScaler scaler(*this);
    for (const platform::TwipsPlace& place : kPlaces) {
        const QWidget* control = findChild<QWidget*>(QLatin1String(place.Name));
        if (control == lblVersion || control == lblDisclaimer) {
            scaler.Fit(static_cast<const QLabel*>(control)->text(), place.Twips.Width);
        } else if (control == Label1) {
            scaler.Fit(QUrl(kWebAddress).host(), place.Twips.Width);
        } else if (const auto* button = qobject_cast<const QPushButton*>(control)) {
            scaler.Fit(QString(button->text()).remove(QLatin1Char('&')),
                       place.Twips.Width - kButtonMarginTwips);
        }
    }
    return scaler.Scale();
}

void frmAbout::PlaceControls() {
    const TwipsLayout layout(logicalDpiX(), logicalDpiY(), LayoutScale());
    setFixedSize(platform::PlaceControls(*this, kPlaces, kClientArea, layout));
    const int iconSize = picIcon->width();
    picIcon->setPixmap(resources::ApplicationIcon().pixmap(iconSize, iconSize));
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Label1) {
        return QDialog::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::KeyPress: {
            // Enter and Space, the keys that press a focused button, open the focused link.
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool activates = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                   key->key() == Qt::Key_Space;
            if (activates && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                Label1_Click();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
            break;
        case QEvent::FocusOut:
            Label1->setFrameStyle(QFrame::NoFrame);
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::frmAbout_Load() {
    // TRANSLATORS: the About box's title; %1 is the program's name.
    setWindowTitle(QArgs(QTr("About %1"), {platform::ApplicationTitle()}));
    lblVersion->setText(QArgs(QTr("Version %1.%2.%3"),
                              {QString::number(kVersionMajor), QString::number(kVersionMinor),
                               QString::number(kVersionPatch)}));
    lblTitle->setText(platform::ApplicationTitle());
}

void frmAbout::cmdOK_Click() {
    close();
}

void frmAbout::cmdSysInfo_Click() {
    StartSysInfo();
}

void frmAbout::Label1_Click() {
    services_.Desktop.OpenWebAddress(this, kWebAddress, [this](const QString& reason) {
        services_.Messages.Show(
            this, {QArgs(QTr("The web page could not be opened:\n%1\n\n%2"), {kWebAddress, reason}),
                   platform::MessageIcon::Warning, platform::MessageButtons::Ok, QString()});
    });
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdOK->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

const QStringList& frmAbout::KnownSystemInfoPrograms() {
    static const QStringList programs = {
        QStringLiteral("hardinfo2"),             // HardInfo, the maintained fork
        QStringLiteral("hardinfo"),              // HardInfo
        QStringLiteral("kinfocenter"),           // KDE Info Center
        QStringLiteral("cpu-x"),                 // CPU-X
        QStringLiteral("gnome-system-monitor"),  // GNOME
        QStringLiteral("mate-system-monitor"),   // MATE
    };
    return programs;
}

void frmAbout::StartSysInfo() {
    QString SysInfoPath;
    if (!GetKeyValue(kLocalMachine, kSysInfoPathKey, kSysInfoPathValue, SysInfoPath)) {
        QStringList folders;
        for (const QString& folder : qEnvironmentVariable("PATH").split(QLatin1Char(':'))) {
            if (QDir::isAbsolutePath(folder)) {
                folders << folder;
            }
        }
        // An empty list would have findExecutable search the whole PATH after all.
        for (const QString& program :
             folders.isEmpty() ? QStringList() : KnownSystemInfoPrograms()) {
            SysInfoPath = QStandardPaths::findExecutable(program, folders);
            if (!SysInfoPath.isEmpty()) {
                break;
            }
        }
    }
    // The program is started by its full path, as one name, and not waited for.
    if (!SysInfoPath.isEmpty() && services_.Programs.Start(SysInfoPath)) {
        return;
    }
    services_.Messages.Show(this, {SysInfoUnavailable(), platform::MessageIcon::None,
                                   platform::MessageButtons::Ok, QString()});
}

bool frmAbout::GetKeyValue(std::uint32_t, const QString&, const QString&, QString& KeyVal) {
    KeyVal.clear();
    return false;
}

}  // namespace velloran::about
