// The main window: its start-up, its layout, the command line, the pattern selector, the busy
// state and the progress bar.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <limits>

#include "command_line.h"
#include "velloran/resources/application_icon.h"
#include "window_fixture.h"

using velloran::platform::MessageButtons;
using velloran::platform::MessageIcon;
using velloran::platform::MessageRequest;
using velloran::testing::BarColumns;
using velloran::testing::WindowFixture;

namespace {

const QStringList kPatternLabels = {"Zeros (0x00)",          "Ones (0xFF)",
                                    "Random bytes (0-255)",  "Random letters && numbers",
                                    "Random numbers (0-9)",  "Custom byte value",
                                    "Custom text (repeated)"};

// The controls that the busy state disables, and those it leaves alone.
const char* const kRunInputs[] = {"cmdWipe", "cmdBrowse", "txtPasses", "txtFile", "cboPattern"};
const char* const kAlwaysEnabled[] = {"Command1",  "Command2",   "picBar",   "lblFile",
                                      "lblPasses", "lblPattern", "lblStatus"};
const char* const kMenuItems[] = {"mnuExit", "mnuReadme", "mnuAbout"};

}  // namespace

class FrmShredTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheDefaults();
    void windowFrameAndMenus();
    void tabOrderAndFirstFocus();
    void controlLayout_data();
    void controlLayout();
    void everyCaptionFitsItsLabel();
    void commandLine_data();
    void commandLine();
    void patternSelector_data();
    void patternSelector();
    void busyState_data();
    void busyState();
    void showProgress_data();
    void showProgress();
    void barIsPaintedFromItsRetainedImage();
};

void FrmShredTest::startsWithTheDefaults() {
    WindowFixture f;
    QVERIFY(f.Messages.Shown().empty());
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), QString());
    QCOMPARE(f.Get<QLineEdit>("txtPasses").text(), QStringLiteral("3"));

    auto& patterns = f.Get<QComboBox>("cboPattern");
    QVERIFY(!patterns.isEditable());
    QStringList labels;
    for (int i = 0; i < patterns.count(); ++i) {
        labels << patterns.itemText(i);
    }
    QCOMPARE(labels, kPatternLabels);
    QCOMPARE(patterns.currentIndex(), 0);

    QCOMPARE(f.Get<QLabel>("lblCustom").text(), QStringLiteral("Custom value:"));
    QVERIFY(!f.Get<QLabel>("lblCustom").isEnabled());
    QVERIFY(!f.Get<QLineEdit>("txtCustom").isEnabled());
    QCOMPARE(f.Get<QLineEdit>("txtCustom").text(), QString());
    QCOMPARE(f.Get<QLabel>("lblStatus").text(), QStringLiteral("Ready."));
    QCOMPARE(BarColumns(f.BarImage()), 0);
    QVERIFY(!f.BarImage().isNull());

    QVERIFY(!f.Window->IsBusy());
    QCOMPARE(f.Window->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(f.Window->PatternSources().AlphabetBytes.size(), std::size_t{62});
    QVERIFY(f.Window->PatternSources().CustomBytes.empty());
}

void FrmShredTest::windowFrameAndMenus() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    QCOMPARE(f.Window->windowTitle(), QStringLiteral("Velloran - Secure File Overwriter/deleter"));

    const Qt::WindowFlags flags = f.Window->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(f.Window->minimumSize(), f.Window->maximumSize());
    QCOMPARE(f.Window->size(), f.Window->minimumSize());
    // The window's own icon: the test sets none for the whole application to fall back on.
    QCOMPARE(f.Window->windowIcon().pixmap(32).toImage(),
             velloran::resources::ApplicationIcon().pixmap(32).toImage());

    // The client area is 6960 x 3180 twips, below the menu bar.
    const QWidget* client = f.Window->centralWidget();
    QCOMPARE(client->width(), qRound(6960.0 * f.Window->logicalDpiX() / 1440));
    QCOMPARE(client->height(), qRound(3180.0 * f.Window->logicalDpiY() / 1440));
    QVERIFY(client->y() >= f.Window->menuBar()->height());

    QStringList menus;
    for (QAction* menu : f.Window->menuBar()->actions()) {
        menus << menu->text();
    }
    QCOMPARE(menus, (QStringList{"File", "Options", "Help"}));
    const auto items = [&](const char* menuName) {
        QStringList texts;
        for (QAction* item : f.Get<QMenu>(menuName).actions()) {
            texts << item->text();
            if (!item->shortcut().isEmpty()) {
                texts << QStringLiteral("<has a shortcut>");
            }
        }
        return texts;
    };
    QCOMPARE(items("mnuFile"), (QStringList{"Exit"}));
    QCOMPARE(items("mnuOptions"), (QStringList{"Verify after overwriting"}));
    QCOMPARE(items("mnuHelp"), (QStringList{"Read me 1st", "About"}));
    QCOMPARE(f.Get<QAction>("mnuExit").text(), QStringLiteral("Exit"));
    QCOMPARE(f.Get<QAction>("mnuReadme").text(), QStringLiteral("Read me 1st"));
    QCOMPARE(f.Get<QAction>("mnuAbout").text(), QStringLiteral("About"));

    for (const QPushButton* button : f.Window->findChildren<QPushButton*>()) {
        QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
    }
}

void FrmShredTest::tabOrderAndFirstFocus() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    QCOMPARE(QApplication::focusWidget(), &f.Get<QLineEdit>("txtFile"));

    // Tab through the controls that take input; the custom field takes part once it is enabled.
    f.Get<QComboBox>("cboPattern").setCurrentIndex(6);
    QStringList order;
    for (int i = 0; i < 8; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, (QStringList{"txtFile", "cmdBrowse", "txtPasses", "cboPattern", "txtCustom",
                                 "cmdWipe", "Command1", "Command2"}));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtFile"));
}

void FrmShredTest::controlLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("pixelsAt96Dpi");

    QTest::newRow("lblFile") << "lblFile"
                             << "File to overwrite:" << QRect(8, 12, 200, 17);
    QTest::newRow("txtFile") << "txtFile"
                             << "" << QRect(8, 30, 359, 22);
    QTest::newRow("cmdBrowse") << "cmdBrowse"
                               << "Browse..." << QRect(376, 29, 80, 23);
    QTest::newRow("lblPasses") << "lblPasses"
                               << "Number of passes:" << QRect(8, 64, 105, 17);
    QTest::newRow("txtPasses") << "txtPasses"
                               << "3" << QRect(120, 60, 49, 22);
    QTest::newRow("lblPattern") << "lblPattern"
                                << "Overwrite with:" << QRect(184, 64, 77, 17);
    QTest::newRow("cboPattern") << "cboPattern"
                                << "Zeros (0x00)" << QRect(264, 60, 192, 21);
    QTest::newRow("lblCustom") << "lblCustom"
                               << "Custom value:" << QRect(8, 96, 105, 17);
    QTest::newRow("txtCustom") << "txtCustom"
                               << "" << QRect(120, 92, 336, 22);
    QTest::newRow("cmdWipe") << "cmdWipe"
                             << "Overwrite File" << QRect(8, 124, 137, 28);
    QTest::newRow("Command1") << "Command1"
                              << "Delete file" << QRect(160, 124, 137, 28);
    QTest::newRow("Command2") << "Command2"
                              << "Open file" << QRect(312, 124, 137, 28);
    QTest::newRow("picBar") << "picBar"
                            << "" << QRect(8, 164, 448, 20);
    QTest::newRow("lblStatus") << "lblStatus"
                               << "Ready." << QRect(8, 188, 448, 17);
}

void FrmShredTest::controlLayout() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, pixelsAt96Dpi);

    WindowFixture f;
    auto& control = f.Get<QWidget>(qPrintable(name));
    QCOMPARE(control.parentWidget(), f.Window->centralWidget());
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(&control)) {
        shown = label->text();
    } else if (auto* box = qobject_cast<QLineEdit*>(&control)) {
        shown = box->text();
    } else if (auto* button = qobject_cast<QPushButton*>(&control)) {
        shown = button->text();
    } else if (auto* list = qobject_cast<QComboBox*>(&control)) {
        shown = list->currentText();
    }
    QCOMPARE(shown, text);

    if (f.Window->logicalDpiX() != 96 || f.Window->logicalDpiY() != 96) {
        QSKIP("the pixel places are those of a 96 dpi screen");
    }
    QCOMPARE(control.geometry(), pixelsAt96Dpi);
}

void FrmShredTest::everyCaptionFitsItsLabel() {
    WindowFixture f;
    auto& patterns = f.Get<QComboBox>("cboPattern");
    // The custom value's label changes its caption with the pattern.
    for (int pattern : {0, 5, 6}) {
        patterns.setCurrentIndex(pattern);
        for (const QLabel* label : f.Window->centralWidget()->findChildren<QLabel*>()) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
        }
    }
}

void FrmShredTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("path");

    QTest::newRow("no arguments") << QStringList{} << false << "";
    QTest::newRow("unquoted path") << QStringList{"/tmp/a.txt"} << true << "/tmp/a.txt";
    QTest::newRow("quoted path with a blank")
        << QStringList{"\"/tmp/old notes.txt\""} << true << "/tmp/old notes.txt";
    QTest::newRow("unclosed quote loses the last character")
        << QStringList{"\"/tmp/a b.txt"} << true << "/tmp/a b.tx";
    QTest::newRow("two quotes name nothing") << QStringList{"\"\""} << true << "";
    QTest::newRow("lone quote names nothing") << QStringList{"\""} << true << "";
    QTest::newRow("quote in the middle stays")
        << QStringList{"\"/tmp/a\" -x"} << true << "/tmp/a\" -";
    QTest::newRow("trailing blank stays") << QStringList{"/tmp/a.txt "} << true << "/tmp/a.txt ";
    QTest::newRow("quoted path and one blank keeps the closing quote")
        << QStringList{"\"/tmp/a.txt\" "} << true << "/tmp/a.txt\"";
    QTest::newRow("leading blank is not trimmed") << QStringList{" /tmp/a"} << true << " /tmp/a";
    QTest::newRow("arguments joined by one blank")
        << QStringList{"/tmp/old", "notes.txt"} << true << "/tmp/old notes.txt";
    QTest::newRow("quotes around two arguments")
        << QStringList{"\"/tmp/old", "notes.txt\""} << true << "/tmp/old notes.txt";
    QTest::newRow("empty argument is a blank") << QStringList{"/tmp/a", ""} << true << "/tmp/a ";
}

void FrmShredTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, announced);
    QFETCH(QString, path);

    std::vector<std::string> words;
    for (const QString& argument : arguments) {
        words.push_back(argument.toStdString());
    }
    WindowFixture f(velloran::app::JoinArguments(words));
    std::vector<MessageRequest> expected;
    if (announced) {
        expected.push_back(
            {QStringLiteral("File to shred: ") + path, MessageIcon::None, MessageButtons::Ok, {}});
    }
    QCOMPARE(f.Messages.Shown().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(f.Messages.Shown()[i], expected[i]);
    }
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), path);
    // The path is neither checked nor announced anywhere else.
    QCOMPARE(f.Get<QLabel>("lblStatus").text(), QStringLiteral("Ready."));
    QCOMPARE(BarColumns(f.BarImage()), 0);
}

void FrmShredTest::patternSelector_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("customEnabled");
    QTest::addColumn<QString>("patternLabel");

    QTest::newRow("zeros") << 0 << "Custom value:" << false << "Zeros (0x00)";
    QTest::newRow("ones") << 1 << "Custom value:" << false << "Ones (0xFF)";
    QTest::newRow("random bytes") << 2 << "Custom value:" << false << "Random bytes (0-255)";
    QTest::newRow("letters and numbers keeps both ampersands")
        << 3 << "Custom value:" << false << "Random letters && numbers";
    QTest::newRow("random digits") << 4 << "Custom value:" << false << "Random numbers (0-9)";
    QTest::newRow("custom byte") << 5 << "Byte value (hex):" << true << "Custom byte value";
    QTest::newRow("custom text") << 6 << "Text to repeat:" << true << "Custom text (repeated)";
    QTest::newRow("no entry selected") << -1 << "Custom value:" << false << "";
}

void FrmShredTest::patternSelector() {
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(bool, customEnabled);
    QFETCH(QString, patternLabel);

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
    QCOMPARE(custom.text(), QStringLiteral("typed earlier"));
    QCOMPARE(QString::fromStdString(f.Window->PatternLabel()), patternLabel);
}

void FrmShredTest::busyState_data() {
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QList<bool>>("calls");
    QTest::addColumn<bool>("inputsEnabled");
    QTest::addColumn<bool>("customEnabled");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<Qt::CursorShape>("cursor");

    QTest::newRow("zeros idle") << 0 << QList<bool>{} << true << false
                                << "Custom value:" << Qt::ArrowCursor;
    QTest::newRow("zeros busy") << 0 << QList<bool>{true} << false << false
                                << "Custom value:" << Qt::WaitCursor;
    QTest::newRow("zeros busy then idle")
        << 0 << QList<bool>{true, false} << true << false << "Custom value:" << Qt::ArrowCursor;
    QTest::newRow("custom text busy")
        << 6 << QList<bool>{true} << false << false << "Text to repeat:" << Qt::WaitCursor;
    QTest::newRow("custom text busy then idle")
        << 6 << QList<bool>{true, false} << true << true << "Text to repeat:" << Qt::ArrowCursor;
    QTest::newRow("custom byte busy twice then idle")
        << 5 << QList<bool>{true, true, false} << true << true
        << "Byte value (hex):" << Qt::ArrowCursor;
    QTest::newRow("custom byte busy")
        << 5 << QList<bool>{true} << false << false << "Byte value (hex):" << Qt::WaitCursor;
}

void FrmShredTest::busyState() {
    QFETCH(int, pattern);
    QFETCH(QList<bool>, calls);
    QFETCH(bool, inputsEnabled);
    QFETCH(bool, customEnabled);
    QFETCH(QString, caption);
    QFETCH(Qt::CursorShape, cursor);

    WindowFixture f;
    f.Get<QComboBox>("cboPattern").setCurrentIndex(pattern);
    for (bool busy : calls) {
        f.Window->SetBusy(busy);
    }

    QCOMPARE(f.Window->IsBusy(), !inputsEnabled);
    for (const char* name : kRunInputs) {
        QVERIFY2(f.Get<QWidget>(name).isEnabled() == inputsEnabled, name);
    }
    QCOMPARE(f.Get<QLineEdit>("txtCustom").isEnabled(), customEnabled);
    QCOMPARE(f.Get<QLabel>("lblCustom").isEnabled(), customEnabled);
    QCOMPARE(f.Get<QLabel>("lblCustom").text(), caption);
    for (const char* name : kAlwaysEnabled) {
        QVERIFY2(f.Get<QWidget>(name).isEnabled(), name);
    }
    for (const char* name : kMenuItems) {
        QVERIFY2(f.Get<QAction>(name).isEnabled(), name);
    }
    QCOMPARE(f.Window->cursor().shape(), cursor);
}

void FrmShredTest::showProgress_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("filledShare");
    // Columns beyond the share: a column that the bar covers in part is filled.
    QTest::addColumn<int>("partColumns");

    QTest::newRow("negative is empty") << -0.5 << 0.0 << 0;
    QTest::newRow("not a number is empty") << std::nan("") << 0.0 << 0;
    QTest::newRow("zero is empty") << 0.0 << 0.0 << 0;
    QTest::newRow("a sliver fills one column") << 0.0005 << 0.0 << 1;
    QTest::newRow("half fills the left half") << 0.5 << 0.5 << 0;
    QTest::newRow("one is full") << 1.0 << 1.0 << 0;
    QTest::newRow("seven is full") << 7.0 << 1.0 << 0;
    QTest::newRow("infinity is full") << std::numeric_limits<double>::infinity() << 1.0 << 0;
}

void FrmShredTest::showProgress() {
    QFETCH(double, fraction);
    QFETCH(double, filledShare);
    QFETCH(int, partColumns);

    WindowFixture f;
    const QSize interior = f.Get<QWidget>("picBar").contentsRect().size();
    QCOMPARE(f.BarImage().size(), interior);
    QVERIFY(interior.width() % 4 == 0);

    // Start from a quarter, so that a call that draws nothing, or draws without clearing first,
    // shows.
    f.Window->ShowProgress(0.25);
    QCOMPARE(BarColumns(f.BarImage()), interior.width() / 4);
    f.Window->ShowProgress(fraction);
    QCOMPARE(BarColumns(f.BarImage()), qRound(interior.width() * filledShare) + partColumns);
}

void FrmShredTest::barIsPaintedFromItsRetainedImage() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    auto& bar = f.Get<velloran::app::ProgressBarBox>("picBar");
    f.Window->ShowProgress(0.5);
    // What the box paints, whenever it is asked to, is its image.
    const QImage shown = bar.grab().toImage().copy(bar.contentsRect());
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), bar.Image());
    QCOMPARE(BarColumns(shown.convertToFormat(QImage::Format_RGB32)), bar.Image().width() / 2);
}

QTEST_MAIN(FrmShredTest)
#include "frmShred_test.moc"
