// The About dialog as the user meets it: its frame, texts, keys and link, at the desktop's font
// size and in a dark palette.

#include "velloran/about/frm_about.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <memory>

#include "about_doubles.h"
#include "scoped_look.h"
#include "test_classes.h"

using velloran::about::frmAbout;
using velloran::about::testing::AboutDoubles;
using velloran::platform::MessageIcon;
using velloran::platform::RecordingShell;

using velloran::testing::ScopedLook;

// Drives a real frmAbout built on test doubles and checks its widgets, its window state and what
// the doubles recorded. Qt Test calls init and cleanup around each test function and each data
// row, so no dialog, message or recorded call carries over. A slot ending in _data fills the rows
// that the slot of the same name fetches. Tests that send keys or clicks call ShowActive first,
// and controls are looked up by object name through Find.
class FrmAboutTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fixedToolWindowOfItsOwn();
    void takesTheDesktopFontAndPalette_data();
    void takesTheDesktopFontAndPalette();
    void loadFillsCaptionTitleAndVersion();
    void linkOpensTheAddressItShows_data();
    void linkOpensTheAddressItShows();
    void linkThatCannotBeOpenedSaysWhy();
    void keys_data();
    void keys();
    void tabGoesFromOKToSystemInfoToTheLinkAndBack();

private:
    // Looks the control up by object name and type, so renaming a control in the dialog also means
    // changing the names here. A miss ends the whole run through qFatal, which is why callers use
    // the result without a null check.
    template <typename Control>
    Control* Find(const char* name) {
        auto* control = dialog_->findChild<Control*>(QLatin1String(name));
        if (control == nullptr) {
            qFatal("no control %s", name);
        }
        return control;
    }
    // Waits until the window is active, not merely shown, because focusWidget and the focus checks
    // in the tests depend on an active window.
    void ShowActive() {
        dialog_->show();
        QApplication::setActiveWindow(dialog_.get());
        QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
    }

    // Declared before dialog_, so that member destruction, which runs in reverse order, also
    // removes the dialog first.
    std::unique_ptr<AboutDoubles> doubles_;
    std::unique_ptr<frmAbout> dialog_;
};

// The doubles come first because the dialog is built from their services. The dialog is left
// hidden, and a test that needs it on the screen shows it itself.
void FrmAboutTest::init() {
    doubles_ = std::make_unique<AboutDoubles>();
    dialog_ = std::make_unique<frmAbout>(doubles_->Services());
}

// The reverse of init: the dialog goes while the services it was given still exist.
void FrmAboutTest::cleanup() {
    dialog_.reset();
    doubles_.reset();
}

void FrmAboutTest::fixedToolWindowOfItsOwn() {
    // Neither the frame nor a button can change its size.
    QCOMPARE(dialog_->minimumSize(), dialog_->maximumSize());
    const Qt::WindowFlags flags = dialog_->windowFlags();
    // windowType masks out the hint bits, so it can be compared with Qt::Tool exactly; the title
    // bar buttons are hints and are tested one by one in flags.
    QCOMPARE(dialog_->windowType(), Qt::Tool);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(dialog_->parentWidget(), nullptr);
    QVERIFY(!dialog_->isModal());
    QVERIFY(!Find<QLabel>("picIcon")->pixmap().isNull());
}

// The shared rows supply the points and dark columns that the test fetches.
void FrmAboutTest::takesTheDesktopFontAndPalette_data() {
    velloran::testing::AddDesktopLookRows();
}

// A screenshot of the dialog: every caption fits its box, every control lies inside the dialog
// without covering another, and in a dark palette no face is left white nor text black.
void FrmAboutTest::takesTheDesktopFontAndPalette() {
    QFETCH(qreal, points);
    QFETCH(bool, dark);
    // Set before the local dialog is built, so that the dialog starts out with this font and
    // palette; dialog_ was already built by init under the earlier look. Being declared first, it
    // also outlives the local dialog.
    const ScopedLook look(points, dark);
    frmAbout dialog(doubles_->Services());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.font().pointSizeF(), points);

    // Direct children only: their geometry is in the dialog's own coordinates, so it can be
    // compared with dialog.rect() and with each other.
    const QList<QWidget*> controls = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* control : controls) {
        QVERIFY2(dialog.rect().contains(control->geometry()), qPrintable(control->objectName()));
        // Each control is tested against the others, itself excepted. Touching edges are allowed:
        // a box covering x 0 to 99 does not intersect one that starts at x 100.
        for (const QWidget* other : controls) {
            QVERIFY2(control == other || !control->geometry().intersects(other->geometry()),
                     qPrintable(control->objectName() + " and " + other->objectName()));
        }
        const QFontMetrics metrics(control->font());
        // Only labels declared as plain text are measured, since markup would be counted as if it
        // were drawn. Empty labels have nothing to fit.
        if (const auto* label = qobject_cast<const QLabel*>(control);
            label != nullptr && label->textFormat() == Qt::PlainText && !label->text().isEmpty()) {
            // Wrapped labels: every word fits the width, and all the lines the height.
            const QRect needed = metrics.boundingRect(
                label->contentsRect(), Qt::TextWordWrap | Qt::AlignLeft, label->text());
            QVERIFY2(label->contentsRect().contains(needed), qPrintable(label->objectName()));
        } else if (const auto* button = qobject_cast<const QPushButton*>(control)) {
            // The ampersand marks the access key and is not drawn, so it is taken out before
            // measuring: "&Save" is measured as "Save".
            QVERIFY2(
                metrics.horizontalAdvance(QString(button->text()).remove('&')) < button->width(),
                qPrintable(button->objectName()));
        }
    }
    const QImage shot = dialog.grab().toImage();
    if (dark) {
        const QRgb white = qRgb(255, 255, 255);
        const QRgb black = qRgb(0, 0, 0);
        int textPixels = 0;
        // The program's icon has its own colours.
        const QRect icon = Find<QLabel>("picIcon")->geometry();
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (icon.contains(x, y)) {
                    continue;
                }
                // Forces the alpha byte to opaque, as in the values from qRgb, so that only the
                // colour is compared: 0x00FFFFFF becomes 0xFFFFFFFF and equals white.
                const QRgb pixel = shot.pixel(x, y) | 0xFF000000;
                QVERIFY2(pixel != white,
                         qPrintable(QStringLiteral("white at %1,%2").arg(x).arg(y)));
                // Counts light pixels: a grey of 200 is above 0xC0, which is 192, and counts,
                // while 192 itself does not. More than 100 of them must be found outside the icon
                // for the texts to pass as light.
                textPixels += qGray(pixel) > 0xC0 ? 1 : 0;
            }
        }
        // The texts are drawn in the light text colour, not in black.
        QVERIFY(textPixels > 100);
        const QImage description = Find<QLabel>("lblDescription")->grab().toImage();
        bool blackText = false;
        // Both loops watch blackText, so the scan stops at the first hit. Only exact black counts;
        // a very dark grey passes.
        for (int y = 0; y < description.height() && !blackText; ++y) {
            for (int x = 0; x < description.width() && !blackText; ++x) {
                blackText = (description.pixel(x, y) | 0xFF000000) == black;
            }
        }
        QVERIFY(!blackText);
    }
    // With 9 points this gives about_9pt.png, or about_9pt_dark.png in the dark palette, so each
    // look keeps its own picture beside the test program.
    const QString name = QStringLiteral("about_%1pt%2.png").arg(points).arg(dark ? "_dark" : "");
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(name));
}

// The dialog is never shown here, so the texts must already be in place when its constructor
// returns.
void FrmAboutTest::loadFillsCaptionTitleAndVersion() {
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("About Velloran"));
    QCOMPARE(Find<QLabel>("lblTitle")->text(), QStringLiteral("Velloran"));
    // The numbers come from the build's one version; the fourth is not shown.
    QCOMPARE(Find<QLabel>("lblVersion")->text(), QStringLiteral(VELLORAN_EXPECTED_VERSION_LINE));
    QCOMPARE(Find<QLabel>("lblDescription")->text(),
             QStringLiteral(
                 "Secure file overwriter/deleter.\n\nFree software: GNU GPL version 3 or later."));
    QVERIFY(!Find<QLabel>("lblDisclaimer")->text().isEmpty());
}

void FrmAboutTest::linkOpensTheAddressItShows_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("Space") << "Space";
}

void FrmAboutTest::linkOpensTheAddressItShows() {
    QFETCH(QString, how);
    ShowActive();
    auto* Label1 = Find<QLabel>("Label1");
    if (how == QLatin1String("click")) {
        // Where the link's text is drawn, at the left of the label.
        QTest::mouseClick(Label1, Qt::LeftButton, {},
                          QPoint(10, Label1->fontMetrics().height() / 2));
    } else {
        // The focus reason is the one a Tab press gives. The check after it makes sure the label
        // really accepted the focus before a key is sent to it.
        Label1->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), Label1);
        QTest::keyClick(Label1, how == QLatin1String("Enter") ? Qt::Key_Return : Qt::Key_Space);
    }

    const std::vector<RecordingShell::Call>& calls = doubles_->Desktop.Calls();
    // Exactly one call, so an input that opened the page twice would fail. QCOMPARE leaves the
    // test on a mismatch, which keeps calls[0] below within range.
    QCOMPARE(calls.size(), 1u);
    QCOMPARE(calls[0].What, RecordingShell::Kind::WebAddress);
    QCOMPARE(calls[0].Owner, dialog_.get());
    // The label shows the short form, the domain name; the click opens the web page there.
    const QUrl address(calls[0].Target, QUrl::StrictMode);
    QVERIFY(address.isValid());
    QCOMPARE(address.scheme(), QStringLiteral("https"));
    // The accessible name must be the bare host, without scheme or path, and the same host must
    // appear in the visible text.
    QCOMPARE(address.host(), Label1->accessibleName());
    QVERIFY(Label1->text().contains(address.host()));
    QVERIFY(doubles_->Messages.Shown().empty());
    // Enter opened the link and did not also press OK.
    QVERIFY(dialog_->isVisible());
}

void FrmAboutTest::linkThatCannotBeOpenedSaysWhy() {
    // The reason set here must come back as the last paragraph of the warning.
    doubles_->Desktop.FailWith(
        QStringLiteral("No application on this desktop is set up to open it."));
    ShowActive();
    auto* Label1 = Find<QLabel>("Label1");
    Label1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Label1, Qt::Key_Return);

    // Comparing the whole list also proves that a single message was shown, so front() on the
    // owners has an entry to return.
    QCOMPARE(doubles_->Messages.Shown(),
             (std::vector<velloran::platform::MessageRequest>{
                 {QStringLiteral("The web page could not be opened:\nhttps://velloran.example/"
                                 "\n\nNo application on this desktop is set up to open it."),
                  MessageIcon::Warning, velloran::platform::MessageButtons::Ok, QString()}}));
    QCOMPARE(doubles_->Messages.Owners().front(), dialog_.get());
}

void FrmAboutTest::keys_data() {
    // Key and modifiers travel as plain integers and are cast back to the Qt types in keys().
    // Key_Return is the main Enter key and Key_Enter the one on the keypad, hence a row for each.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("pressesSysInfo");

    const int none = Qt::NoModifier;
    QTest::newRow("Esc with the focus on OK closes")
        << "cmdOK" << int(Qt::Key_Escape) << none << true << false;
    QTest::newRow("Esc with the focus on System Info closes")
        << "cmdSysInfo" << int(Qt::Key_Escape) << none << true << false;
    QTest::newRow("Enter with the focus on OK closes")
        << "cmdOK" << int(Qt::Key_Return) << none << true << false;
    QTest::newRow("keypad Enter with the focus on OK closes")
        << "cmdOK" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << false;
    QTest::newRow("Enter with the focus on System Info presses it instead")
        << "cmdSysInfo" << int(Qt::Key_Return) << none << false << true;
    // The focus stays on OK, so only the access key can lead to System Info.
    QTest::newRow("Alt+S presses System Info")
        << "cmdOK" << int(Qt::Key_S) << int(Qt::AltModifier) << false << true;
}

void FrmAboutTest::keys() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    QFETCH(bool, pressesSysInfo);

    ShowActive();
    auto* button = Find<QPushButton>(qPrintable(focus));
    button->setFocus();
    QCOMPARE(QApplication::focusWidget(), button);

    QTest::keyClick(button, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    // An access key presses its button the way a mouse would, down now and released a moment
    // later; wait for the release before looking.
    for (const char* name : {"cmdOK", "cmdSysInfo"}) {
        // Polls both buttons, because a row does not say which one the key pressed. A closed
        // dialog can still be searched, as dialog_ owns it until cleanup.
        QTRY_VERIFY(!Find<QPushButton>(name)->isDown());
    }

    QCOMPARE(dialog_->isVisible(), !closes);
    // System Info, with no program startable, reports that the tool is unavailable.
    QCOMPARE(doubles_->Messages.Shown().size(), pressesSysInfo ? 1u : 0u);
}

void FrmAboutTest::tabGoesFromOKToSystemInfoToTheLinkAndBack() {
    ShowActive();
    QStringList order;
    // Three stops and a fourth round to see the order wrap: the name is noted before each Tab, so
    // the first entry is the control that had the focus on showing.
    for (int i = 0; i < 4; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"cmdOK", "cmdSysInfo", "Label1", "cmdOK"}));
}

VELLORAN_TEST_CLASS(FrmAboutTest)
#include "frm_about_test.moc"
