#include "velloran/about/frm_about.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "link_label.h"
#include "sunken_rule.h"
#include "velloran/platform/application_title.h"
#include "velloran/platform/twips.h"
#include "velloran/resources/application_icon.h"
#include "velloran/version.h"

namespace velloran::about {

namespace {

using platform::TwipsRect;
using platform::TwipsToPixels;

// The maker's web page: the label shows its domain name, a click opens the whole address. A name
// under the reserved .example domain, which belongs to no one, until the project has a site.
const QString kWebAddress = QStringLiteral("https://velloran.example/");
const QString kCopyrightLine = QStringLiteral("© 2026 Velloran");
const QString kDescription = QStringLiteral("Secure file overwriter/deleter.");
const QString kSysInfoUnavailable =
    QStringLiteral("System Information Is Unavailable At This Time");

// Where the system information tool is named, tried in this order. The first location holds the
// program's full path; the second the folder that holds it, to which kSysInfoProgramName is
// added. Only Windows fills in the second one; the Linux registry leaves it missing.
const QString kSysInfoPathKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kSysInfoPathValue = QStringLiteral("PATH");
const QString kSysInfoFolderKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kSysInfoFolderValue = QStringLiteral("MSINFO");
const QString kSysInfoProgramName = QStringLiteral("\\MSINFO32.EXE");

// Query value, set value, create sub-key, enumerate sub-keys, notify, create link and read
// control: more than reading needs, though nothing is ever written. A registry that refuses these
// rights fails the lookup as if the key were missing, and the tool then counts as unavailable.
constexpr std::uint32_t kKeyAccessRights = 0x2003F;

// Room for one value read from the registry. A longer value, a text's terminating NUL counted,
// does not fit and counts as missing.
constexpr std::size_t kValueBufferSize = 1024;

// The text size the layout was drawn for. The desktop's usual size is larger and would cut text
// off in the fixed label boxes.
constexpr qreal kFontPointSize = 8.25;

// The layout, in twips.
constexpr TwipsRect kClientArea = {0, 0, 5730, 3555};
constexpr TwipsRect kIconPlace = {240, 240, 540, 540};
// The icon's own image, 32 pixels at 96 dots per inch.
constexpr int kIconImageTwips = 480;
constexpr TwipsRect kTitlePlace = {1050, 240, 3885, 480};
constexpr TwipsRect kVersionPlace = {1050, 780, 3885, 225};
constexpr TwipsRect kDescriptionPlace = {1050, 1125, 3885, 1170};
constexpr TwipsRect kDisclaimerPlace = {255, 2625, 1590, 300};
constexpr TwipsRect kLinkPlace = {2040, 2640, 1575, 255};
constexpr TwipsRect kOKPlace = {4245, 2625, 1260, 345};
constexpr TwipsRect kSysInfoPlace = {4260, 3075, 1245, 345};

// The two lines of Line1: left end, right end and height in twips, thickness in pixels at 96
// dots per inch. Element 1, grey, lies 15 twips above element 0, white and twice as thick.
struct LineTwips {
    int FromX;
    int ToX;
    int Y;
    int Width;
    QColor Colour;
};
const std::array<LineTwips, 2> kLine1 = {{
    {105, 5654, 2460, 2, QColor(255, 255, 255)},
    {90, 5654, 2445, 1, QColor(128, 128, 128)},
}};

// Thickness in pixels grows with the resolution, and never drops below one pixel.
int LineWidthPixels(int widthAt96Dpi, int dotsPerInch) {
    return std::max(1, qRound(static_cast<double>(widthAt96Dpi) * dotsPerInch / 96.0));
}

template <typename Control>
Control* NewControl(QWidget* parent, const char* name) {
    auto* control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    return control;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

}  // namespace

frmAbout::frmAbout(const AboutServices& services)
    : QDialog(nullptr),
      services_(services),
      // OK comes first so that it has the focus when the dialog opens.
      cmdOK(NewControl<QPushButton>(this, "cmdOK")),
      cmdSysInfo(NewControl<QPushButton>(this, "cmdSysInfo")),
      picIcon(NewControl<QLabel>(this, "picIcon")),
      lblTitle(NewControl<QLabel>(this, "lblTitle")),
      lblVersion(NewControl<QLabel>(this, "lblVersion")),
      lblDescription(NewControl<QLabel>(this, "lblDescription")),
      lblDisclaimer(NewControl<QLabel>(this, "lblDisclaimer")),
      Label1(NewControl<LinkLabel>(this, "Label1")),
      Line1(nullptr) {
    setObjectName(QStringLiteral("frmAbout"));
    // A fixed dialog with a close box and no minimise or maximise button. Qt::Tool makes it a
    // utility window, which taskbars leave out; on X11 it is also transient for the program's
    // window group. Qt::Tool clears WA_QuitOnClose, so the dialog would stop counting as a window
    // of the program: set it again, so that the program, its main window closed, runs on until
    // this dialog is closed too.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_QuitOnClose, true);
    setModal(false);

    QFont dialogFont = font();
    dialogFont.setPointSizeF(kFontPointSize);
    setFont(dialogFont);

    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    const auto place = [&](QWidget* control, const TwipsRect& twips) {
        control->setGeometry(TwipsToPixels(twips, dpiX, dpiY));
    };
    setFixedSize(TwipsToPixels(kClientArea, dpiX, dpiY).size());

    // The icon box sizes itself to its picture.
    const int iconSize = TwipsToPixels(kIconImageTwips, dpiX);
    picIcon->setPixmap(resources::ApplicationIcon().pixmap(iconSize, iconSize));
    picIcon->move(TwipsToPixels(kIconPlace, dpiX, dpiY).topLeft());
    picIcon->resize(picIcon->sizeHint());

    // Labels show their text from the top left and wrap it at word boundaries, within their box.
    for (QLabel* label :
         {lblTitle, lblVersion, lblDescription, lblDisclaimer, static_cast<QLabel*>(Label1)}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
    }
    place(lblTitle, kTitlePlace);
    place(lblVersion, kVersionPlace);
    place(lblDescription, kDescriptionPlace);
    place(lblDisclaimer, kDisclaimerPlace);
    place(Label1, kLinkPlace);
    for (QLabel* label : {lblTitle, lblDescription, lblDisclaimer}) {
        SetTextColour(label, Qt::black);
    }
    lblDescription->setText(kDescription);
    lblDisclaimer->setText(kCopyrightLine);

    // The link: the domain name in the highlight colour, underlined, with the pointing hand that
    // says it can be clicked.
    Label1->setText(QUrl(kWebAddress).host());
    SetTextColour(Label1, palette().color(QPalette::Highlight));
    QFont linkFont = dialogFont;
    linkFont.setUnderline(true);
    Label1->setFont(linkFont);
    Label1->setCursor(Qt::PointingHandCursor);

    std::array<SunkenRule::Element, 2> lines{};
    for (std::size_t element = 0; element < lines.size(); ++element) {
        const LineTwips& line = kLine1[element];
        lines[element] = {TwipsToPixels(line.FromX, dpiX), TwipsToPixels(line.ToX, dpiX),
                          TwipsToPixels(line.Y, dpiY), LineWidthPixels(line.Width, dpiY),
                          line.Colour};
    }
    Line1 = new SunkenRule(this, lines);
    Line1->setObjectName(QStringLiteral("Line1"));

    // Esc presses OK (keyPressEvent); so does Enter, unless the focus is on another button, which
    // Enter then presses: QDialog's default and auto-default buttons do exactly that.
    cmdOK->setText(QStringLiteral("OK"));
    cmdOK->setDefault(true);
    place(cmdOK, kOKPlace);
    cmdSysInfo->setText(QStringLiteral("&System Info..."));
    place(cmdSysInfo, kSysInfoPlace);

    // Only the two buttons take the focus; the labels, the icon and the rule are passed over.
    setTabOrder(cmdOK, cmdSysInfo);
    cmdOK->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
    connect(Label1, &LinkLabel::clicked, this, &frmAbout::Label1_Click);

    frmAbout_Load();
}

void frmAbout::frmAbout_Load() {
    setWindowTitle(QStringLiteral("About ") + platform::ApplicationTitle());
    lblVersion->setText(QStringLiteral("Version %1.%2.%3")
                            .arg(kVersionMajor)
                            .arg(kVersionMinor)
                            .arg(kVersionPatch));
    lblTitle->setText(platform::ApplicationTitle());
}

void frmAbout::cmdOK_Click() {
    close();
}

void frmAbout::cmdSysInfo_Click() {
    StartSysInfo();
}

void frmAbout::Label1_Click() {
    services_.Desktop.OpenWebAddress(this, kWebAddress);
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdOK->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmAbout::StartSysInfo() {
    // Every failure on the way, whether a location that is missing, a program that is not there
    // or will not start, or a value GetKeyValue cannot take apart, gets the same one answer.
    try {
        QString SysInfoPath;
        if (GetKeyValue(platform::kRegistryLocalMachine, kSysInfoPathKey, kSysInfoPathValue,
                        SysInfoPath)) {
            // The first location decides: a program it names that cannot be started is not
            // looked for elsewhere.
            if (services_.Programs.Start(SysInfoPath)) {
                return;
            }
        } else if (GetKeyValue(platform::kRegistryLocalMachine, kSysInfoFolderKey,
                               kSysInfoFolderValue, SysInfoPath)) {
            const QString program = SysInfoPath + kSysInfoProgramName;
            if (services_.Files.IsOrdinaryFile(program) && services_.Programs.Start(program)) {
                return;
            }
        }
    } catch (const std::exception&) {
    }
    services_.Messages.Show(this, {kSysInfoUnavailable, platform::MessageIcon::None,
                                   platform::MessageButtons::Ok, QString()});
}

bool frmAbout::GetKeyValue(platform::RegistryRoot KeyRoot, const QString& KeyName,
                           const QString& SubKeyRef, QString& KeyVal) {
    platform::Registry& registry = services_.SystemRegistry;
    platform::RegistryKey hKey = 0;
    if (registry.OpenKey(KeyRoot, KeyName, kKeyAccessRights, hKey) !=
        platform::RegistryStatus::Success) {
        KeyVal.clear();
        return false;
    }

    std::array<std::uint8_t, kValueBufferSize> value{};
    std::uint32_t size = kValueBufferSize;
    std::uint32_t type = 0;
    if (registry.QueryValue(hKey, SubKeyRef, type, value, size) !=
        platform::RegistryStatus::Success) {
        registry.CloseKey(hKey);
        KeyVal.clear();
        return false;
    }
    if (size == 0 || size > kValueBufferSize) {
        registry.CloseKey(hKey);
        throw RegistryValueError(size == 0 ? "registry value without data"
                                           : "registry value larger than its buffer");
    }

    // A text value ends in a NUL that is not part of it; one stored without keeps all its bytes.
    const std::uint32_t length = value[size - 1] == 0 ? size - 1 : size;
    switch (type) {
        case platform::kRegistryText:
            KeyVal = QString::fromLocal8Bit(reinterpret_cast<const char*>(value.data()),
                                            static_cast<qsizetype>(length));
            break;
        case platform::kRegistryNumber: {
            // Least significant byte first. A stripped last byte was zero and changes nothing;
            // bytes past the fourth are not part of a 32-bit number.
            std::uint32_t number = 0;
            for (std::uint32_t byte = std::min<std::uint32_t>(length, 4); byte-- > 0;) {
                number = (number << 8) | value[byte];
            }
            KeyVal = QString::number(number);
            break;
        }
        default:
            // Other types (expandable text, binary, ...) count as read but leave KeyVal alone.
            break;
    }
    registry.CloseKey(hKey);
    return true;
}

}  // namespace velloran::about
