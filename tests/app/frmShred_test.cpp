// The main window: its start-up, its layout at the desktop's font and palette, the command line,
// the pattern selector, the busy state, the progress bar, and what keyboard and screen-reader
// users meet.

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <cmath>
#include <limits>

#include "scoped_look.h"
#include "velloran/app/command_line.h"
#include "velloran/resources/application_icon.h"
#include "window_fixture.h"

using velloran::app::StartAction;
using velloran::platform::MessageButtons;
using velloran::platform::MessageIcon;
using velloran::platform::MessageRequest;
using velloran::testing::BarColumns;
using velloran::testing::WindowFixture;

namespace {

// The controls that the busy state disables, and those it leaves alone.
const char* const kRunInputs[] = {"cmdBrowse",  "txtPasses", "txtFile",
                                  "cboPattern", "Command1",  "Command2"};
// cmdWipe belongs here and not with the inputs because it becomes the Stop button during a run and
// has to stay pressable. lblCustom and txtCustom are in neither list: their state depends on the
// chosen pattern as well as on the busy state, so busyState checks them apart.
const char* const kAlwaysEnabled[] = {"cmdWipe",   "picBar",     "lblFile",
                                      "lblPasses", "lblPattern", "lblStatus"};
// The menu commands that could not act during a run (Save report has no report before one).
const char* const kIdleMenuItems[] = {"mnuFreeSpace", "mnuOptions"};
// These work whether or not a run is on. mnuSaveReport is in neither menu list and gets its own
// check in busyState.
const char* const kMenuItems[] = {"mnuExit", "mnuReadme", "mnuAbout"};

using velloran::testing::ScopedLook;

// Gives the text as the control holds it, so a label or button caption comes back with its '&'
// marker and can be compared with the source spelling, as in "Ove&rwrite File".
QString ShownText(const QWidget& control) {
    if (auto* label = qobject_cast<const QLabel*>(&control)) {
        return label->text();
    }
    if (auto* box = qobject_cast<const QLineEdit*>(&control)) {
        return box->text();
    }
    if (auto* button = qobject_cast<const QPushButton*>(&control)) {
        return button->text();
    }
    if (auto* list = qobject_cast<const QComboBox*>(&control)) {
        return list->currentText();
    }
    // A control of another class has no text to compare. picBar ends here, which is why its row in
    // controlLayout_data expects an empty string.
    return {};
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data", so a pair has to be renamed together. Each test builds its own WindowFixture, and
// no state passes from one test or row to the next. The class is declared in a source file, so the
// .moc include at the end is needed for Q_OBJECT to link.
class FrmShredTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheDefaults();
    void windowFrameAndMenus();
    void f10OpensTheFileMenu();
    void tabOrderAndFirstFocus();
    void controlLayout_data();
    void controlLayout();
    void takesTheDesktopFontAndPalette_data();
    void takesTheDesktopFontAndPalette();
    void arguments_data();
    void arguments();
    void commandLine_data();
    void commandLine();
    void patternSelector_data();
    void patternSelector();
    void busyState_data();
    void busyState();
    void showProgress_data();
    void showProgress();
    void barIsPaintedFromItsRetainedImage();
    void fieldsAreNamedByTheirLabels_data();
    void fieldsAreNamedByTheirLabels();
    void statusLineIsAStatusBarNamedByItsText();
    void accessKeys_data();
    void accessKeys();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
};

// Built without a command line, so the window has no path to announce and shows no message box.
void FrmShredTest::startsWithTheDefaults() {
    WindowFixture f;
    QVERIFY(f.Messages.Shown().empty());
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), QString());
    QCOMPARE(f.Get<QLineEdit>("txtPasses").text(), QStringLiteral("3"));

    auto& patterns = f.Get<QComboBox>("cboPattern");
    // The list takes no typed text, so the pattern is one of the seven entries below or none. The
    // other tests pick entries by index, so their order matters: 5 is the custom byte and 6 the
    // custom text.
    QVERIFY(!patterns.isEditable());
    QStringList labels;
    for (int i = 0; i < patterns.count(); ++i) {
        labels << patterns.itemText(i);
    }
    // A list entry shows "&&" as it stands: it is no access key.
    QCOMPARE(labels, (QStringList{"Zeros (0x00)", "Ones (0xFF)", "Random bytes (0-255)",
                                  "Random letters && numbers", "Random numbers (0-9)",
                                  "Custom byte value", "Custom text (repeated)"}));
    QCOMPARE(patterns.currentIndex(), 0);

    QCOMPARE(f.Get<QLabel>("lblCustom").text(), QStringLiteral("Custom valu&e:"));
    // The first entry, zeros, needs no custom value, so the field and its label start disabled
    // under the neutral caption.
    QVERIFY(!f.Get<QLabel>("lblCustom").isEnabled());
    QVERIFY(!f.Get<QLineEdit>("txtCustom").isEnabled());
    QCOMPARE(f.Get<QLineEdit>("txtCustom").text(), QString());
    QCOMPARE(f.Get<QLabel>("lblStatus").text(), QStringLiteral("Ready."));
    QCOMPARE(BarColumns(f.BarImage()), 0);
    // A count of zero filled columns might also come from a missing image, so the image itself has
    // to be there.
    QVERIFY(!f.BarImage().isNull());
    QCOMPARE(f.Window->cursor().shape(), Qt::ArrowCursor);
}

void FrmShredTest::windowFrameAndMenus() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    QCOMPARE(f.Window->windowTitle(), QStringLiteral("Velloran - Secure File Overwriter/deleter"));

    const Qt::WindowFlags flags = f.Window->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are what keep the user from resizing the window; the next
    // check makes sure it also opens at that size.
    QCOMPARE(f.Window->minimumSize(), f.Window->maximumSize());
    QCOMPARE(f.Window->size(), f.Window->minimumSize());
    // The window's own icon: the test sets none for the whole application to fall back on.
    QCOMPARE(f.Window->windowIcon().pixmap(32).toImage(),
             velloran::resources::ApplicationIcon().pixmap(32).toImage());
    // The menu bar must not cover the controls. Their places are relative to the central widget,
    // so they hold whatever the height of the menu bar.
    QVERIFY(f.Window->centralWidget()->y() >= f.Window->menuBar()->height());

    // Each menu and item has an access key and no shortcut.
    QStringList menus;
    // Flattens the menus into one list, with the items indented by two blanks under their menu. An
    // item with a shortcut would gain a "<shortcut>" suffix, and a separator would add a line of
    // blanks alone, so either breaks the comparison. Each top-level entry must own a menu, since
    // menu() is used without a null check.
    for (QAction* menu : f.Window->menuBar()->actions()) {
        menus << menu->text();
        for (QAction* item : menu->menu()->actions()) {
            menus << "  " + item->text() + (item->shortcut().isEmpty() ? "" : " <shortcut>");
        }
    }
    QCOMPARE(menus, (QStringList{"&File", "  Save &report...", "  &Wipe free space...",
                                 "  Empty the &trash securely...", "  E&xit", "&Options",
                                 "  &Verify after overwriting", "  Finish with a pass of &zeros",
                                 "&Help", "  &Read me 1st", "  &About"}));
}

void FrmShredTest::f10OpensTheFileMenu() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    // The key goes to the window and not to the menu bar, as it would for a user who has not
    // touched the menus. The menu may open a moment later, so the next line polls while events are
    // handled.
    QTest::keyClick(f.Window.get(), Qt::Key_F10);
    QTRY_VERIFY(f.Get<QMenu>("mnuFile").isVisible());
    // A visible menu could also be a loose popup. The active action shows that the menu bar itself
    // opened it, so the arrow keys can move on to the next menu.
    QCOMPARE(f.Window->menuBar()->activeAction(), f.Get<QMenu>("mnuFile").menuAction());
}

void FrmShredTest::tabOrderAndFirstFocus() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    // Focus exists only in an active window, hence ShowActive above. Without it focusWidget()
    // could be null, and the loop below dereferences it.
    QCOMPARE(QApplication::focusWidget(), &f.Get<QLineEdit>("txtFile"));

    // Tab through the controls that take input; the custom field takes part once it is enabled.
    f.Get<QComboBox>("cboPattern").setCurrentIndex(6);
    QStringList order;
    // The name is noted before Tab is pressed, so eight rounds record eight stops and the eighth
    // Tab leaves the last one. The check after the list then shows that the order wraps round to
    // txtFile.
    for (int i = 0; i < 8; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"txtFile", "cmdBrowse", "txtPasses", "cboPattern", "txtCustom",
                                 "cmdWipe", "Command1", "Command2"}));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtFile"));
}

// The twips layout in pixels at 96 dots per inch, at a font small enough that the layout keeps
// the size it was drawn in (the usual faces are wider at 8 points than the one it was drawn for).
void FrmShredTest::controlLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // Places are relative to the central widget. A twip is 1/1440 inch, so at 96 dots per inch one
    // pixel is 15 twips: the left margin of 8 pixels is 120 twips.
    QTest::addColumn<QRect>("pixelsAt96Dpi");

    QTest::newRow("lblFile") << "lblFile"
                             << "File &to overwrite:" << QRect(8, 12, 200, 17);
    QTest::newRow("txtFile") << "txtFile"
                             << "" << QRect(8, 30, 359, 22);
    // The right edge is shared, so a change of one width affects the others: cmdBrowse ends at 376
    // + 80 = 456, cboPattern at 264 + 192, txtCustom at 120 + 336, and picBar at 8 + 448.
    QTest::newRow("cmdBrowse") << "cmdBrowse"
                               << "&Browse..." << QRect(376, 29, 80, 23);
    QTest::newRow("lblPasses") << "lblPasses"
                               << "&Number of passes:" << QRect(8, 64, 105, 17);
    QTest::newRow("txtPasses") << "txtPasses"
                               << "3" << QRect(120, 60, 49, 22);
    QTest::newRow("lblPattern") << "lblPattern"
                                << "Overwrite &with:" << QRect(184, 64, 77, 17);
    QTest::newRow("cboPattern") << "cboPattern"
                                << "Zeros (0x00)" << QRect(264, 60, 192, 21);
    QTest::newRow("lblCustom") << "lblCustom"
                               << "Custom valu&e:" << QRect(8, 96, 105, 17);
    QTest::newRow("txtCustom") << "txtCustom"
                               << "" << QRect(120, 92, 336, 22);
    QTest::newRow("cmdWipe") << "cmdWipe"
                             << "Ove&rwrite File" << QRect(8, 124, 137, 28);
    QTest::newRow("Command1") << "Command1"
                              << "&Delete file" << QRect(160, 124, 137, 28);
    QTest::newRow("Command2") << "Command2"
                              << "O&pen file" << QRect(312, 124, 137, 28);
    QTest::newRow("picBar") << "picBar"
                            << "" << QRect(8, 164, 448, 20);
    QTest::newRow("lblStatus") << "lblStatus"
                               << "Ready." << QRect(8, 188, 448, 34);
}

void FrmShredTest::controlLayout() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, pixelsAt96Dpi);

    // Declared before the fixture, so that the window is built under this font and, as locals are
    // destroyed in reverse order, is gone before the look is.
    const ScopedLook look(7.0);
    WindowFixture f;
    auto& control = f.Get<QWidget>(qPrintable(name));
    // geometry() is relative to the parent, so the expected places mean something only if the
    // control sits directly in the central widget.
    QCOMPARE(control.parentWidget(), f.Window->centralWidget());
    QCOMPARE(ShownText(control), text);

    // The parent and the text are checked before this point, so a screen of another density still
    // tests those and skips just the pixel places.
    if (f.Window->logicalDpiX() != 96 || f.Window->logicalDpiY() != 96) {
        QSKIP("the pixel places are those of a 96 dpi screen");
    }
    QCOMPARE(control.geometry(), pixelsAt96Dpi);
}

void FrmShredTest::takesTheDesktopFontAndPalette_data() {
    // The rows are shared with other tests. They have to supply the columns "points" and "dark",
    // which the test fetches by name.
    velloran::testing::AddDesktopLookRows();
}

// A screenshot of the window at each look: it takes the font, every caption (the custom label's
// three included) fits its box, the controls keep apart, and a dark palette reaches the bar.
void FrmShredTest::takesTheDesktopFontAndPalette() {
    QFETCH(qreal, points);
    QFETCH(bool, dark);
    // The look has to be in force before the window is built and to outlast it, so it is declared
    // first.
    const ScopedLook look(points, dark);
    WindowFixture f;
    QVERIFY(f.ShowActive());
    QCOMPARE(f.Window->font().pointSizeF(), points);

    const QWidget* client = f.Window->centralWidget();
    // Direct children share one coordinate system, that of the central widget. Widgets nested
    // inside a control, such as the parts of a combo box, have places relative to that control and
    // would give false overlaps.
    const QList<QWidget*> controls = client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* control : controls) {
        QVERIFY2(client->rect().contains(control->geometry()), qPrintable(control->objectName()));
        for (const QWidget* other : controls) {
            // Each control is compared with all the controls, itself included, so the first half
            // of the condition lets it pass against itself. Controls that touch without sharing a
            // pixel do not intersect.
            QVERIFY2(control == other || !control->geometry().intersects(other->geometry()),
                     qPrintable(control->objectName() + " and " + other->objectName()));
        }
        if (const auto* button = qobject_cast<const QPushButton*>(control)) {
            // The text is measured with its '&', which is not drawn, so the check asks for
            // slightly more room than the caption needs. The labels below are measured without it
            // and may fill their width exactly.
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(),
                     qPrintable(button->objectName()));
        }
        // The text fields hold a line of text with room above and below.
        if (qobject_cast<const QLineEdit*>(control) != nullptr) {
            QVERIFY2(control->fontMetrics().height() < control->height(),
                     qPrintable(control->objectName()));
        }
    }
    auto& patterns = f.Get<QComboBox>("cboPattern");
    // One index for each caption that lblCustom can take: 0 gives "Custom value:", 5 "Byte value
    // (hex):" and 6 "Text to repeat:". The labels are measured again after each change because the
    // text differs while the box does not grow within the test.
    for (int pattern : {0, 5, 6}) {
        patterns.setCurrentIndex(pattern);
        for (const QLabel* label : client->findChildren<QLabel*>()) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(
                         QString(label->text()).remove(QLatin1Char('&'))) <= label->width(),
                     qPrintable(label->text()));
        }
    }
    // At a half, the first column is bar and the last is background, so one picture gives both
    // colours to compare.
    f.Window->ShowProgress(0.5);
    const QRgb base = QApplication::palette().color(QPalette::Base).rgb();
    QCOMPARE(f.BarImage().pixel(f.BarImage().width() - 1, 0), base);
    // The bar is seen on either base: dark blue on a light one, the highlight on a dark one.
    const QRgb bar = f.BarImage().pixel(0, 0);
    QCOMPARE(bar, dark ? QApplication::palette().color(QPalette::Highlight).rgb()
                       : velloran::app::ProgressBarBox::kBarColour);
    // Checking the colour alone would not show that it can be told from the base, so the contrast
    // of the two is held to at least 3.0. On failure the message gives the measured value.
    QVERIFY2(velloran::app::ProgressBarBox::Contrast(bar, base) >= 3.0,
             qPrintable(QString::number(velloran::app::ProgressBarBox::Contrast(bar, base))));

    // Taken last, so the picture shows the custom text pattern and a half-filled bar. It is saved
    // beside the test program, which must therefore be in a writable directory. Size and palette
    // make up the name, as in main_window_9pt_dark.png, so looks that differ in either do not
    // overwrite each other.
    const QImage shot = f.Window->grab().toImage();
    QVERIFY(shot.save(
        QDir(QCoreApplication::applicationDirPath())
            .filePath(
                QStringLiteral("main_window_%1pt%2.png").arg(points).arg(dark ? "_dark" : ""))));
}

void FrmShredTest::arguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<StartAction>("action");
    QTest::addColumn<QString>("commandLine");

    QTest::newRow("none") << QStringList{} << StartAction::ShowWindow << "";
    QTest::newRow("--help") << QStringList{"--help"} << StartAction::PrintHelp << "";
    QTest::newRow("--version") << QStringList{"--version"} << StartAction::PrintVersion << "";
    // "--" ends the options: it is dropped itself, and what follows is a name even if it looks
    // like an option.
    QTest::newRow("-- makes --help a file")
        << QStringList{"--", "--help"} << StartAction::ShowWindow << "--help";
    QTest::newRow("./--help is a path")
        << QStringList{"./--help"} << StartAction::ShowWindow << "./--help";
    // An option counts when it comes first. After a path it is joined on with a blank, so an
    // unquoted name that contains "--help" still reaches the path field whole.
    QTest::newRow("--help after a path is part of it")
        << QStringList{"a", "--help"} << StartAction::ShowWindow << "a --help";
    QTest::newRow("arguments joined by one blank")
        << QStringList{"/tmp/old", "notes.txt"} << StartAction::ShowWindow << "/tmp/old notes.txt";
    // The blank is put between the arguments even if one is empty: "/tmp/a", a blank and nothing
    // give "/tmp/a ". After "--", by contrast, an empty name is refused, as the next two rows
    // show.
    QTest::newRow("empty argument is a blank")
        << QStringList{"/tmp/a", ""} << StartAction::ShowWindow << "/tmp/a ";
    QTest::newRow("empty names after -- are refused")
        << QStringList{"--", "", ""} << StartAction::RefuseArguments << "";
    QTest::newRow("an empty name among names after -- is refused")
        << QStringList{"--", "/tmp/a", ""} << StartAction::RefuseArguments << "";
    QTest::newRow("--empty-trash") << QStringList{"--empty-trash"} << StartAction::EmptyTrash << "";
    // Refused outright: neither is the trash emptied with the name ignored, nor is the name opened
    // in the window.
    QTest::newRow("--empty-trash with a name is refused")
        << QStringList{"--empty-trash", "/tmp/a"} << StartAction::RefuseArguments << "";
    QTest::newRow("-- makes --empty-trash a file")
        << QStringList{"--", "--empty-trash"} << StartAction::ShowWindow << "--empty-trash";
    QTest::newRow("--empty-trash after a path is part of it")
        << QStringList{"a", "--empty-trash"} << StartAction::ShowWindow << "a --empty-trash";
}

void FrmShredTest::arguments() {
    QFETCH(QStringList, arguments);
    QFETCH(StartAction, action);
    QFETCH(QString, commandLine);

    // ReadArguments takes byte strings, so the rows are turned into UTF-8. The list holds the
    // arguments without the program's name, as the "none" row shows by being empty.
    std::vector<std::string> bytes;
    for (const QString& argument : arguments) {
        bytes.push_back(argument.toStdString());
    }
    const velloran::app::StartRequest request = velloran::app::ReadArguments(bytes);
    QCOMPARE(request.Action, action);
    // Compared for each action, not just ShowWindow: the help, version, trash and refusal rows
    // require an empty command line.
    QCOMPARE(QString::fromStdString(request.CommandLine), commandLine);
}

void FrmShredTest::commandLine_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("path");

    QTest::newRow("no arguments") << "" << false << "";
    QTest::newRow("unquoted path") << "/tmp/a.txt" << true << "/tmp/a.txt";
    // A pair of quotes is removed when the line both begins and ends with one. The rows below hold
    // on to that rule: a line with a quote at one end, or with something after the closing quote,
    // is kept as it is.
    QTest::newRow("quoted path with a blank")
        << "\"/tmp/old notes.txt\"" << true << "/tmp/old notes.txt";
    QTest::newRow("unclosed quote stays") << "\"/tmp/a b.txt" << true << "\"/tmp/a b.txt";
    // The last letter takes two bytes in UTF-8 (C3 A9), so the row also shows that a path ending
    // outside ASCII comes through undamaged.
    QTest::newRow("unclosed quote before a letter stays")
        << QString::fromUtf8("\"/tmp/caf\u00e9") << true << QString::fromUtf8("\"/tmp/caf\u00e9");
    // Taking off the pair leaves an empty path, yet the line itself was not empty, so the message
    // box is still shown, with nothing after "File to shred: ".
    QTest::newRow("two quotes name nothing") << "\"\"" << true << "";
    // Here a single character is both the first and the last. Unless two are required, it would be
    // taken for a pair.
    QTest::newRow("lone quote stays") << "\"" << true << "\"";
    QTest::newRow("quote in the middle stays") << "\"/tmp/a\" -x" << true << "\"/tmp/a\" -x";
    QTest::newRow("trailing blank stays") << "/tmp/a.txt " << true << "/tmp/a.txt ";
    QTest::newRow("quoted path and one blank stays")
        << "\"/tmp/a.txt\" " << true << "\"/tmp/a.txt\" ";
    QTest::newRow("quoted path with blanks inside keeps them")
        << "\" /tmp/a.txt \"" << true << " /tmp/a.txt ";
    QTest::newRow("leading blank is not trimmed") << " /tmp/a" << true << " /tmp/a";
}

void FrmShredTest::commandLine() {
    QFETCH(QString, commandLine);
    QFETCH(bool, announced);
    QFETCH(QString, path);

    WindowFixture f(commandLine.toStdString());
    std::vector<MessageRequest> expected;
    if (announced) {
        expected.push_back(
            {QStringLiteral("File to shred: ") + path, MessageIcon::None, MessageButtons::Ok, {}});
    }
    // The whole list is compared, so a second box or another icon or set of buttons fails as well.
    // An empty command line expects an empty list.
    QCOMPARE(f.Messages.Shown(), expected);
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), path);
    // The path is neither checked nor announced anywhere else.
    QCOMPARE(f.Get<QLabel>("lblStatus").text(), QStringLiteral("Ready."));
    QCOMPARE(BarColumns(f.BarImage()), 0);
}

void FrmShredTest::patternSelector_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("customEnabled");

    QTest::newRow("zeros") << 0 << "Custom valu&e:" << false;
    QTest::newRow("random digits") << 4 << "Custom valu&e:" << false;
    QTest::newRow("custom byte") << 5 << "Byte valu&e (hex):" << true;
    QTest::newRow("custom text") << 6 << "T&ext to repeat:" << true;
    // An index of -1 is what a combo box reports with nothing selected. It has to fall back to the
    // neutral caption and a disabled field.
    QTest::newRow("no entry selected") << -1 << "Custom valu&e:" << false;
}

void FrmShredTest::patternSelector() {
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(bool, customEnabled);

    WindowFixture f;
    auto& patterns = f.Get<QComboBox>("cboPattern");
    auto& custom = f.Get<QLineEdit>("txtCustom");
    // Type a value under the custom text pattern, then move to the pattern of the row.
    patterns.setCurrentIndex(6);
    custom.setText(QStringLiteral("typed earlier"));
    patterns.setCurrentIndex(index);

    QCOMPARE(f.Get<QLabel>("lblCustom").text(), caption);
    QCOMPARE(f.Get<QLabel>("lblCustom").isEnabled(), customEnabled);
    QCOMPARE(custom.isEnabled(), customEnabled);
    // Disabling the field must not clear it: a user who looks at another pattern and comes back
    // finds the typed value again.
    QCOMPARE(custom.text(), QStringLiteral("typed earlier"));
    // A screen reader hears the field under the caption it has now.
    QCOMPARE(custom.accessibleName() + ':', QString(caption).remove(QLatin1Char('&')));
}

void FrmShredTest::busyState_data() {
    QTest::addColumn<int>("pattern");
    // The arguments of successive SetBusy calls, the last of which decides the state expected at
    // the end.
    QTest::addColumn<QList<bool>>("calls");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("customEnabled");
    QTest::addColumn<QString>("caption");

    QTest::newRow("zeros busy") << 0 << QList<bool>{true} << true << false << "Custom valu&e:";
    QTest::newRow("zeros busy then idle")
        << 0 << QList<bool>{true, false} << false << false << "Custom valu&e:";
    QTest::newRow("custom text busy")
        << 6 << QList<bool>{true} << true << false << "T&ext to repeat:";
    // Going idle must work out the custom field's state from the pattern again: here it comes back
    // enabled, while under zeros it stays disabled. Simply enabling all the controls would fail
    // the zeros row.
    QTest::newRow("custom text busy then idle")
        << 6 << QList<bool>{true, false} << false << true << "T&ext to repeat:";
    QTest::newRow("custom byte busy")
        << 5 << QList<bool>{true} << true << false << "Byte valu&e (hex):";
}

void FrmShredTest::busyState() {
    QFETCH(int, pattern);
    QFETCH(QList<bool>, calls);
    QFETCH(bool, busy);
    QFETCH(bool, customEnabled);
    QFETCH(QString, caption);

    WindowFixture f;
    f.Get<QComboBox>("cboPattern").setCurrentIndex(pattern);
    for (bool call : calls) {
        f.Window->SetBusy(call);
    }

    for (const char* name : kRunInputs) {
        QVERIFY2(f.Get<QWidget>(name).isEnabled() == !busy, name);
    }
    QCOMPARE(f.Get<QPushButton>("cmdWipe").text(),
             busy ? QStringLiteral("&Stop") : QStringLiteral("Ove&rwrite File"));
    // While busy the field is disabled even under a custom pattern, but its caption stays that of
    // the pattern, as the caption check shows.
    QCOMPARE(f.Get<QLineEdit>("txtCustom").isEnabled(), customEnabled);
    QCOMPARE(f.Get<QLabel>("lblCustom").isEnabled(), customEnabled);
    QCOMPARE(f.Get<QLabel>("lblCustom").text(), caption);
    for (const char* name : kAlwaysEnabled) {
        QVERIFY2(f.Get<QWidget>(name).isEnabled(), name);
    }
    for (const char* name : kMenuItems) {
        QVERIFY2(f.Get<QAction>(name).isEnabled(), name);
    }
    for (const char* name : kIdleMenuItems) {
        // The list mixes a whole menu with a single item. A menu appears in the bar through its
        // menuAction(), so that is the action to ask; a name that finds no menu is looked up as an
        // action.
        const auto* menu = f.Window->findChild<QMenu*>(QLatin1String(name));
        const QAction& item = menu != nullptr ? *menu->menuAction() : f.Get<QAction>(name);
        QVERIFY2(item.isEnabled() == !busy, name);
    }
    // SetBusy is called here without a real run, so there is no report to save and the item stays
    // disabled in each row, after going idle too.
    QVERIFY(!f.Get<QAction>("mnuSaveReport").isEnabled());
    QCOMPARE(f.Window->cursor().shape(), busy ? Qt::WaitCursor : Qt::ArrowCursor);
}

void FrmShredTest::showProgress_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("filledShare");
    // Columns beyond the share: a column that the bar covers in part is filled.
    QTest::addColumn<int>("partColumns");
    QTest::addColumn<int>("percent");

    QTest::newRow("negative is empty") << -0.5 << 0.0 << 0 << 0;
    // Comparisons with NaN are false, so a plain test for "below 0" or "above 1" would let it
    // through to the drawing.
    QTest::newRow("not a number is empty") << std::nan("") << 0.0 << 0 << 0;
    QTest::newRow("zero is empty") << 0.0 << 0.0 << 0 << 0;
    // On a bar 400 columns wide, 0.0005 covers 0.2 of a column, which is drawn as one whole
    // column, while the percentage is still 0.
    QTest::newRow("a sliver fills one column") << 0.0005 << 0.0 << 1 << 0;
    QTest::newRow("half fills the left half") << 0.5 << 0.5 << 0 << 50;
    // Columns round up and the percentage rounds down. On 400 columns, 0.999 covers 399.6, so all
    // 400 are filled, yet 99.9 reads as 99: 100 is kept for finished work. The full bar expected
    // here holds for widths below 1000 columns.
    QTest::newRow("a hair under one is 99 per cent") << 0.999 << 1.0 << 0 << 99;
    QTest::newRow("one is full") << 1.0 << 1.0 << 0 << 100;
    QTest::newRow("seven is full") << 7.0 << 1.0 << 0 << 100;
    QTest::newRow("infinity is full") << std::numeric_limits<double>::infinity() << 1.0 << 0 << 100;
}

void FrmShredTest::showProgress() {
    QFETCH(double, fraction);
    QFETCH(double, filledShare);
    QFETCH(int, partColumns);
    QFETCH(int, percent);

    WindowFixture f;
    const QSize interior = f.Get<QWidget>("picBar").contentsRect().size();
    QCOMPARE(f.BarImage().size(), interior);
    // A width divisible by four makes a quarter and a half whole numbers of columns, so that no
    // partly covered column enters those counts.
    QVERIFY(interior.width() % 4 == 0);

    // Start from a quarter, so that a call that draws nothing, or draws without clearing first,
    // shows.
    f.Window->ShowProgress(0.25);
    QCOMPARE(BarColumns(f.BarImage()), interior.width() / 4);
    f.Window->ShowProgress(fraction);
    // With 400 columns, half gives 200 + 0 and the sliver gives 0 + 1. The rows that expect an
    // empty bar show that the 100 columns of the quarter are wiped.
    QCOMPARE(BarColumns(f.BarImage()), qRound(interior.width() * filledShare) + partColumns);

    // What a screen reader finds: a progress bar and its value in per cent.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(&f.Get<QWidget>("picBar"));
    QVERIFY(bar != nullptr);
    QCOMPARE(bar->role(), QAccessible::ProgressBar);
    QVERIFY(bar->valueInterface() != nullptr);
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), percent);
    QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 100);
}

void FrmShredTest::barIsPaintedFromItsRetainedImage() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    auto& bar = f.Get<velloran::app::ProgressBarBox>("picBar");
    f.Window->ShowProgress(0.5);
    // What the box paints, whenever it is asked to, is its image.
    const QImage shown = bar.grab().toImage().copy(bar.contentsRect());
    // Images in different pixel formats compare as unequal even if they look the same, so the
    // grabbed one is converted first.
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), bar.Image());
    // Two blank images would also be equal. Counting the columns shows that the half bar was
    // really painted.
    QCOMPARE(BarColumns(shown.convertToFormat(QImage::Format_RGB32)), bar.Image().width() / 2);
}

void FrmShredTest::fieldsAreNamedByTheirLabels_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");

    QTest::newRow("path") << "txtFile"
                          << "lblFile"
                          << "File to overwrite";
    QTest::newRow("passes") << "txtPasses"
                            << "lblPasses"
                            << "Number of passes";
    // Qt on Linux names a list by its entry, and leaves its label to the label relation.
    QTest::newRow("pattern") << "cboPattern"
                             << "lblPattern"
                             << "Zeros (0x00)";
    QTest::newRow("custom value") << "txtCustom"
                                  << "lblCustom"
                                  << "Custom value";
}

void FrmShredTest::fieldsAreNamedByTheirLabels() {
    QFETCH(QString, field);
    QFETCH(QString, label);
    QFETCH(QString, name);

    WindowFixture f;
    auto& control = f.Get<QWidget>(qPrintable(field));
    // The buddy link is what makes the label's access key move the focus to the field, and it is
    // also where the accessible label comes from.
    QCOMPARE(f.Get<QLabel>(qPrintable(label)).buddy(), &control);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&control);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // The label is the field's label in the accessibility tree, too.
    bool labelled = false;
    // Asks for the relations of the Label kind. One that leads to the expected label is enough,
    // whatever else is listed.
    for (const auto& [other, relation] : accessible->relations(QAccessible::Label)) {
        labelled = labelled || other->object() == &f.Get<QLabel>(qPrintable(label));
    }
    QVERIFY(labelled);
}

// A screen reader finds the status line as a status bar whose name is the whole status.
void FrmShredTest::statusLineIsAStatusBarNamedByItsText() {
    WindowFixture f;
    // The doubled blanks are deliberate input: the name has to carry the status exactly as it was
    // set.
    f.Window->SetStatus("Pass 2 of 3  -  67%");
    QAccessibleInterface* status =
        QAccessible::queryAccessibleInterface(&f.Get<QLabel>("lblStatus"));
    QVERIFY(status != nullptr);
    // A plain QLabel reports itself as static text, so this role has to be given to the status
    // line specially.
    QCOMPARE(status->role(), QAccessible::StatusBar);
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Pass 2 of 3  -  67%"));
}

void FrmShredTest::accessKeys_data() {
    QTest::addColumn<char>("key");
    QTest::addColumn<QString>("control");
    QTest::newRow("Alt+T: the path") << 'T' << "txtFile";
    QTest::newRow("Alt+B: Browse...") << 'B' << "cmdBrowse";
    QTest::newRow("Alt+N: the passes") << 'N' << "txtPasses";
    QTest::newRow("Alt+W: the pattern") << 'W' << "cboPattern";
    QTest::newRow("Alt+E: the custom value") << 'E' << "txtCustom";
    QTest::newRow("Alt+R: Overwrite File") << 'R' << "cmdWipe";
    QTest::newRow("Alt+D: Delete file") << 'D' << "Command1";
    QTest::newRow("Alt+P: Open file") << 'P' << "Command2";
}

// Alt and a caption's underlined letter reach its control: a field gets the focus, a button is
// pressed. No two captions of the window share a letter.
void FrmShredTest::accessKeys() {
    QFETCH(char, key);
    QFETCH(QString, control);
    WindowFixture f;
    QVERIFY(f.ShowActive());
    // The custom field is disabled under the default pattern and could not take the focus for
    // Alt+E.
    f.Get<QComboBox>("cboPattern").setCurrentIndex(6);
    // Moves the focus off txtFile, which has it when the window opens, so that Alt+T has to bring
    // it back.
    f.Get<QLineEdit>("txtPasses").setFocus();
    QWidget* target = f.Window->findChild<QWidget*>(control);
    auto* button = qobject_cast<QPushButton*>(target);
    int presses = 0;
    if (button != nullptr) {
        // Pressed, but not carried out: a press here would open a dialog or a box.
        button->disconnect(f.Window.get());
        connect(button, &QPushButton::clicked, [&] { ++presses; });
    }
    // The offset from 'A' picks the Qt key: 'T' - 'A' is 19, and Key_A + 19 is Key_T. The rows
    // must therefore give capital letters.
    QTest::keyClick(f.Window.get(), Qt::Key(Qt::Key_A + (key - 'A')), Qt::AltModifier);
    if (button != nullptr) {
        // A button's access key presses it as a click does, the press shown for a moment first.
        QTRY_COMPARE(presses, 1);
    } else {
        QCOMPARE(QApplication::focusWidget(), target);
    }

    QStringList captions;
    for (const QLabel* label : f.Window->findChildren<QLabel*>()) {
        captions << label->text();
    }
    for (const QPushButton* other : f.Window->findChildren<QPushButton*>()) {
        captions << other->text();
    }
    // Starts with the letters of the File, Options and Help menus, which Alt reaches as well, so
    // no caption may reuse one of them.
    QSet<QChar> keys{QLatin1Char('F'), QLatin1Char('O'), QLatin1Char('H')};
    for (const QString& caption : captions) {
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        // A caption without a marker, such as "Ready.", has no access key and cannot clash.
        if (amp < 0) {
            continue;
        }
        // Access keys ignore case, so "&to" and "&T" would clash; capitals make the comparison see
        // that.
        const QChar letter = caption[amp + 1].toUpper();
        QVERIFY2(!keys.contains(letter), qPrintable(caption));
        keys.insert(letter);
    }
}

void FrmShredTest::enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("dialogs");

    // With an empty path field, every command but Browse answers with one warning.
    QTest::newRow("Enter on Browse...") << "cmdBrowse" << int(Qt::Key_Return) << 0 << 1;
    QTest::newRow("Enter on Overwrite File") << "cmdWipe" << int(Qt::Key_Return) << 1 << 0;
    // The keypad's Enter has a key code of its own, so handling Key_Return alone would leave it
    // dead.
    QTest::newRow("keypad Enter on Overwrite File") << "cmdWipe" << int(Qt::Key_Enter) << 1 << 0;
    QTest::newRow("Enter on Delete file") << "Command1" << int(Qt::Key_Return) << 1 << 0;
    QTest::newRow("Enter on Open file") << "Command2" << int(Qt::Key_Return) << 1 << 0;
}

void FrmShredTest::enterPressesTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, boxes);
    QFETCH(int, dialogs);

    WindowFixture f;
    QVERIFY(f.ShowActive());
    auto& pressed = f.Get<QPushButton>(qPrintable(button));
    pressed.setFocus();
    // Qt makes a push button answer to Enter by itself inside a QDialog, where it is auto-default.
    // This is a main window, so the behaviour has to be arranged and is pinned down here.
    QTest::keyClick(&pressed, Qt::Key(key));

    // Both counts are checked in each row, so Browse may not raise a box besides its dialog, nor a
    // warning come with a dialog. The fixture records the requests, so nothing waits for a user to
    // close it.
    QCOMPARE(int(f.Messages.Shown().size()), boxes);
    QCOMPARE(int(f.Dialog.Requests().size()), dialogs);
}

VELLORAN_TEST_CLASS(FrmShredTest)
#include "frmShred_test.moc"
