// The Qt message boxes and the Qt open-file dialog: what they show for a request and what they
// answer. Each dialog is looked at and answered from inside its own modal loop.

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "test_classes.h"
#include "velloran/platform/qt_file_dialog.h"
#include "velloran/platform/qt_message_boxes.h"

using velloran::platform::MessageAnswer;
using velloran::platform::MessageButtons;
using velloran::platform::MessageIcon;
using velloran::platform::MessageRequest;

namespace {

// Runs handle on the first dialog of type Dialog that shows, from inside its modal loop, once it
// is the active window: before that its access keys (Alt+Y) go nowhere, and on a busy machine it
// becomes active a moment after it shows, which left the dialog waiting for a key forever.
template <typename Dialog>
void WhenShown(std::function<void(Dialog&)> handle) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<Dialog*>(window);
            if (dialog != nullptr && dialog->isVisible() && dialog->isActiveWindow()) {
                timer->stop();
                timer->deleteLater();
                handle(*dialog);
                return;
            }
        }
    });
    timer->start();
}

// Every text that assistive technology can read of node and what it holds: names, descriptions,
// values and the text of text objects.
QStringList AccessibleTexts(QAccessibleInterface* node) {
    QStringList texts;
    for (const QAccessible::Text kind :
         {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help}) {
        texts << node->text(kind);
    }
    if (QAccessibleTextInterface* text = node->textInterface()) {
        texts << text->text(0, text->characterCount());
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i)) {
            texts << AccessibleTexts(child);
        }
    }
    return texts;
}

}  // namespace

Q_DECLARE_METATYPE(MessageRequest)
Q_DECLARE_METATYPE(MessageAnswer)
Q_DECLARE_METATYPE(MessageButtons)

class QtDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void messageBox_data();
    void messageBox();
    // A name far longer than a line is wrapped: the box stays narrow and shows all of it.
    void longNameWraps();
    // A screen reader reads a box's text as written, without the places to break it.
    void textReachesScreenReadersPlain_data();
    void textReachesScreenReadersPlain();
    // When the box closes, the keyboard is back on the widget the user was on, however the box
    // was answered.
    void focusGoesBackToWhereTheUserWas_data();
    void focusGoesBackToWhereTheUserWas();
    void fileDialog_data();
    void fileDialog();

private:
    // The folder that holds the file to choose.
    QTemporaryDir dir_;

public:
    // The user's settings folder for this test (see initMain).
    static inline QTemporaryDir config_;
    // Before anything reads the settings' default place, which Qt takes once: QtTest calls this
    // before it makes the application.
    static void initMain() { qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit()); }
};

void QtDialogsTest::messageBox_data() {
    QTest::addColumn<MessageRequest>("request");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<MessageAnswer>("answer");

    QTest::newRow("OK box without a title shows the application title")
        << MessageRequest{"File deleted.", MessageIcon::Information, MessageButtons::Ok, {}}
        << int(Qt::Key_Return) << "Velloran"
        << "File deleted." << QMessageBox::Information
        << QMessageBox::StandardButtons(QMessageBox::Ok) << MessageAnswer::Ok;
    QTest::newRow("Enter answers No where No is the default")
        << MessageRequest{"Stop overwriting?",
                          MessageIcon::Warning,
                          MessageButtons::YesNoDefaultNo,
                          {}}
        << int(Qt::Key_Return) << "Velloran"
        << "Stop overwriting?" << QMessageBox::Warning << (QMessageBox::Yes | QMessageBox::No)
        << MessageAnswer::No;
    QTest::newRow("no icon") << MessageRequest{"File to shred: /tmp/a",
                                               MessageIcon::None,
                                               MessageButtons::Ok,
                                               {}}
                             << int(Qt::Key_Return) << "Velloran"
                             << "File to shred: /tmp/a" << QMessageBox::NoIcon
                             << QMessageBox::StandardButtons(QMessageBox::Ok) << MessageAnswer::Ok;
    QTest::newRow("error icon") << MessageRequest{"Could not overwrite the file:",
                                                  MessageIcon::Error,
                                                  MessageButtons::Ok,
                                                  {}}
                                << int(Qt::Key_Escape) << "Velloran"
                                << "Could not overwrite the file:" << QMessageBox::Critical
                                << QMessageBox::StandardButtons(QMessageBox::Ok)
                                << MessageAnswer::Ok;
    QTest::newRow("Enter answers Yes, the default")
        << MessageRequest{"Continue?", MessageIcon::Warning, MessageButtons::YesNo,
                          "Confirm overwrite"}
        << int(Qt::Key_Return) << "Confirm overwrite"
        << "Continue?" << QMessageBox::Warning << (QMessageBox::Yes | QMessageBox::No)
        << MessageAnswer::Yes;
    QTest::newRow("Escape answers No")
        << MessageRequest{"Delete?", MessageIcon::Question, MessageButtons::YesNo, "Shred complete"}
        << int(Qt::Key_Escape) << "Shred complete"
        << "Delete?" << QMessageBox::Question << (QMessageBox::Yes | QMessageBox::No)
        << MessageAnswer::No;
    QTest::newRow("Enter answers Cancel where Cancel is the default")
        << MessageRequest{"Continue?", MessageIcon::Warning, MessageButtons::ContinueCancel,
                          "Confirm wipe"}
        << int(Qt::Key_Return) << "Confirm wipe"
        << "Continue?" << QMessageBox::Warning << QMessageBox::StandardButtons(QMessageBox::Cancel)
        << MessageAnswer::No;
    QTest::newRow("Continue's access key answers Yes")
        << MessageRequest{"Continue?", MessageIcon::Warning, MessageButtons::ContinueCancel,
                          "Confirm wipe"}
        << int(Qt::Key_C) << "Confirm wipe"
        << "Continue?" << QMessageBox::Warning << QMessageBox::StandardButtons(QMessageBox::Cancel)
        << MessageAnswer::Yes;
    QTest::newRow("markup in a path is shown as it stands")
        << MessageRequest{"File to shred: /tmp/<b>x</b>", MessageIcon::None, MessageButtons::Ok, {}}
        << int(Qt::Key_Return) << "Velloran"
        << "File to shred: /tmp/<b>x</b>" << QMessageBox::NoIcon
        << QMessageBox::StandardButtons(QMessageBox::Ok) << MessageAnswer::Ok;
}

void QtDialogsTest::messageBox() {
    QFETCH(MessageRequest, request);
    QFETCH(int, key);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(MessageAnswer, answer);

    QWidget owner;
    owner.show();
    struct {
        QString Title, Text;
        Qt::TextFormat Format = Qt::AutoText;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons Buttons;
        QWidget* Parent = nullptr;
        bool YesIsDefault = false;
        Qt::WindowFlags Flags;
        bool FixedSize = false;
    } seen;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        seen = {
            box.windowTitle(),
            // The places to break a long name show as nothing.
            box.text().remove(QChar(0x200B)), box.textFormat(), box.icon(), box.standardButtons(),
            box.parentWidget(),
            box.defaultButton() != nullptr && box.defaultButton() == box.button(QMessageBox::Yes),
            box.windowFlags(), box.minimumSize() == box.maximumSize()};
        QTest::keyClick(&box, Qt::Key(key));
    });
    const MessageAnswer given = velloran::platform::QtMessageBoxes().Show(&owner, request);

    QCOMPARE(seen.Title, title);
    QCOMPARE(seen.Text, text);
    QCOMPARE(seen.Format, Qt::PlainText);
    QCOMPARE(seen.Icon, icon);
    QCOMPARE(seen.Buttons, buttons);
    QCOMPARE(seen.Parent, &owner);
    QCOMPARE(seen.YesIsDefault, request.Buttons == MessageButtons::YesNo);
    // Nothing to minimise, maximise or resize; the close button answers like Escape.
    QVERIFY(seen.Flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!seen.Flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!seen.Flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(seen.FixedSize);
    QCOMPARE(given, answer);
}

void QtDialogsTest::longNameWraps() {
    const QString name = QStringLiteral("/tmp/") + QString(300, QLatin1Char('x')) +
                         QStringLiteral("/report") + QString(200, QLatin1Char('y')) +
                         QStringLiteral(".txt");
    QWidget owner;
    owner.show();
    QSize boxSize;
    QRect labelRect;
    int lineHeight = 0;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        boxSize = box.size();
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        labelRect = label->geometry();
        lineHeight = label->fontMetrics().lineSpacing();
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    velloran::platform::QtMessageBoxes().Show(
        &owner, {QStringLiteral("This will permanently overwrite the contents of:\n\n") + name,
                 MessageIcon::Warning, MessageButtons::YesNo, QStringLiteral("Confirm overwrite")});
    QVERIFY2(boxSize.width() <= 700, qPrintable(QString::number(boxSize.width())));
    // The label is as tall as the wrapped lines and lies wholly inside the box.
    QVERIFY(labelRect.height() >= 8 * lineHeight);
    QVERIFY(QRect(QPoint(0, 0), boxSize).contains(labelRect));
}

void QtDialogsTest::textReachesScreenReadersPlain_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("a long path, broken after its slashes") << QStringLiteral(
        "This will permanently overwrite the contents of:\n\n/home/user/"
        "Documents/contracts/2026/signed/final.odt\n\nContinue?");
    QTest::newRow("a long stretch with no blank, broken within")
        << QStringLiteral("The file could not be deleted:\n") + QString(90, QLatin1Char('x'));
}

void QtDialogsTest::textReachesScreenReadersPlain() {
    QFETCH(QString, text);
    QWidget owner;
    owner.show();
    QStringList heard;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        heard = AccessibleTexts(QAccessible::queryAccessibleInterface(&box));
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    velloran::platform::QtMessageBoxes().Show(&owner,
                                              {text, MessageIcon::Warning, MessageButtons::Ok, {}});
    for (const QString& piece : heard) {
        QVERIFY2(!piece.contains(QChar(0x200B)),
                 qPrintable(QString(piece).replace(QChar(0x200B), QStringLiteral("<ZWSP>"))));
    }
    QVERIFY2(heard.contains(text), qPrintable(heard.join(QStringLiteral(" | "))));
}

void QtDialogsTest::focusGoesBackToWhereTheUserWas_data() {
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("OK with Enter")
        << MessageButtons::Ok << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Yes with Alt+Y")
        << MessageButtons::YesNo << int(Qt::Key_Y) << int(Qt::AltModifier);
    QTest::newRow("No with Escape")
        << MessageButtons::YesNoDefaultNo << int(Qt::Key_Escape) << int(Qt::NoModifier);
}

void QtDialogsTest::focusGoesBackToWhereTheUserWas() {
    QFETCH(MessageButtons, buttons);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QWidget owner;
    auto* layout = new QVBoxLayout(&owner);
    auto* first = new QLineEdit(&owner);
    auto* second = new QLineEdit(&owner);
    layout->addWidget(first);
    layout->addWidget(second);
    owner.show();
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    second->setFocus();
    QCOMPARE(QApplication::focusWidget(), second);

    WhenShown<QMessageBox>([&](QMessageBox& box) {
        QTest::keyClick(&box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    });
    velloran::platform::QtMessageBoxes().Show(
        &owner, {QStringLiteral("Delete?"), MessageIcon::Question, buttons, {}});
    QApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), second);
}

void QtDialogsTest::fileDialog_data() {
    QTest::addColumn<bool>("choose");
    QTest::addColumn<bool>("several");
    QTest::newRow("cancel gives no path") << false << false;
    QTest::newRow("a chosen file gives its full path") << true << false;
    QTest::newRow("several allowed: cancel gives no path") << false << true;
    QTest::newRow("several allowed: a chosen file gives its full path") << true << true;
}

void QtDialogsTest::fileDialog() {
    QFETCH(bool, choose);
    QFETCH(bool, several);
    // As in a fresh program: the settings' place as Qt takes it, whatever a row before did.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, config_.path());
    }
    QVERIFY(dir_.isValid());
    const QString file = dir_.filePath(QStringLiteral("old notes.bin"));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));

    QWidget owner;
    owner.show();
    struct {
        QString Title;
        QStringList Filters;
        QFileDialog::FileMode Mode = QFileDialog::AnyFile;
        QFileDialog::AcceptMode Accept = QFileDialog::AcceptSave;
        Qt::WindowModality Modality = Qt::NonModal;
        QWidget* Parent = nullptr;
    } seen;
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        seen = {dialog.windowTitle(), dialog.nameFilters(),    dialog.fileMode(),
                dialog.acceptMode(),  dialog.windowModality(), dialog.parentWidget()};
        if (choose) {
            // Typed into the name field, as a person would; the dialog's own list of the folder
            // fills in the background and may not be there yet.
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
            QMetaObject::invokeMethod(&dialog, "accept");
        } else {
            dialog.reject();
        }
    });
    const velloran::platform::OpenFileRequest request{QStringLiteral("Select a file to overwrite"),
                                                      QStringLiteral("All Files"),
                                                      QStringLiteral("*")};
    const QString chosen =
        several ? velloran::platform::QtFileDialog().ChooseExistingFiles(&owner, request).value(0)
                : velloran::platform::QtFileDialog().ChooseExistingFile(&owner, request);

    QCOMPARE(seen.Title, QStringLiteral("Select a file to overwrite"));
    QCOMPARE(seen.Filters, QStringList{QStringLiteral("All Files (*)")});
    QCOMPARE(seen.Mode, several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QCOMPARE(seen.Accept, QFileDialog::AcceptOpen);
    QCOMPARE(seen.Modality, Qt::WindowModal);
    QCOMPARE(seen.Parent, &owner);
    QCOMPARE(chosen, choose ? file : QString());
    // The dialog left nothing in the user's settings: not the folder, not its history.
    QVERIFY(QDir(config_.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

VELLORAN_TEST_CLASS(QtDialogsTest)
#include "qt_dialogs_test.moc"
