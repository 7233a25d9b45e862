// "Delete file", "Open file" and the menu items: the checks and messages of the two buttons, the
// deletion and the shell call they lead to, "Read me 1st", the one About dialog, and "Exit" as far
// as it can be seen in-process (exit_test ends a real process).

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "velloran/about/frm_about.h"
#include "window_fixture.h"
#include "window_test_files.h"

using velloran::about::frmAbout;
using velloran::platform::MessageAnswer;
using velloran::platform::MessageButtons;
using velloran::platform::MessageIcon;
using velloran::platform::MessageRequest;
using velloran::platform::RecordingShell;
using velloran::testing::BarColumns;
using velloran::testing::Completion;
using velloran::testing::kOriginalByte;
using velloran::testing::ReadFile;
using velloran::testing::Warning;
using velloran::testing::WindowFixture;
using velloran::testing::WriteFile;

namespace {

constexpr int kTargetSize = 1000;

MessageRequest DeleteQuestion(const QString& path) {
    return {"Delete file\r\n\r\nDo you want to delete the file now?\r\n\r\n" + path,
            MessageIcon::Question, MessageButtons::YesNo, QStringLiteral("File deleted")};
}

const MessageRequest kChooseFirst = Warning(QStringLiteral("Choose a file first."));
const MessageRequest kNoSuchFile = Warning(QStringLiteral("That file does not exist."));
const MessageRequest kBeingOverwritten = Warning(QStringLiteral(
    "The file is being overwritten. Wait until the run has finished, then delete it."));

QList<QPointer<frmAbout>> VisibleAboutDialogs() {
    QList<QPointer<frmAbout>> dialogs;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<frmAbout*>(window);
            dialog != nullptr && dialog->isVisible()) {
            dialogs << dialog;
        }
    }
    return dialogs;
}

void CompareShown(const WindowFixture& f, const QList<MessageRequest>& expected) {
    const auto& shown = f.Messages.Shown();
    QCOMPARE(shown.size(), std::size_t(expected.size()));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(shown[std::size_t(i)], expected[i]);
        QCOMPARE(f.Messages.Owners()[std::size_t(i)], f.Window.get());
    }
}

// Makes folder the current folder for the life of the object.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const QString& folder) : saved_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~ScopedCurrentFolder() { QDir::setCurrent(saved_); }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    QString saved_;
};

struct CommandCase {
    // "Command1" ("Delete file") or "Command2" ("Open file").
    const char* Button = "Command1";
    QString PathField{};
    QList<MessageAnswer> Answers{};
    std::optional<std::string> DeleteError{};
    // Another program removes the file while the question is open.
    bool RemovedWhileAsked = false;

    QList<MessageRequest> Shown{};
    // The paths handed to the shell to open.
    QStringList Opened{};
    bool FileKept = true;
};

}  // namespace

Q_DECLARE_METATYPE(CommandCase)
Q_DECLARE_METATYPE(MessageRequest)

class OtherCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pressButton_data();
    void pressButton();
    void deletedPathStaysAndNextPressFindsNoFile();
    void deleteDuringARun_data();
    void deleteDuringARun();
    void readmeGoesToTheShellByItsBareName_data();
    void readmeGoesToTheShellByItsBareName();
    void aboutShowsOneDialogAtATime();
    void exitEndsTheProgramWithoutAQuestion();

private:
    QTemporaryDir dir_;
    // The name holds a blank, which every message must show as it stands.
    QString target_;
};

void OtherCommandsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    target_ = dir_.filePath(QStringLiteral("old notes.bin"));
}

void OtherCommandsTest::init() {
    WriteFile(target_, kTargetSize);
}

void OtherCommandsTest::cleanup() {
    // Closed About dialogs are deleted later; let that happen between tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void OtherCommandsTest::pressButton_data() {
    QTest::addColumn<CommandCase>("c");
    const QString file = target_;
    const QString missing = dir_.filePath(QStringLiteral("missing.bin"));

    for (const char* button : {"Command1", "Command2"}) {
        const QString name = QLatin1String(button) == QLatin1String("Command1")
                                 ? QStringLiteral("Delete")
                                 : QStringLiteral("Open");
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(name + QStringLiteral(": ") + QLatin1String(what)));
        };
        row("empty path field") << CommandCase{.Button = button, .Shown = {kChooseFirst}};
        row("path field of blanks only")
            << CommandCase{.Button = button, .PathField = "   ", .Shown = {kChooseFirst}};
        row("missing file") << CommandCase{
            .Button = button, .PathField = missing, .Shown = {kNoSuchFile}};
        row("folder instead of a file")
            << CommandCase{.Button = button,
                           .PathField = dir_.path(),
                           .Shown = {Warning(QStringLiteral("That is a folder, not a file."))}};
    }

    QTest::newRow("Delete: No keeps the file") << CommandCase{
        .PathField = file, .Answers = {MessageAnswer::No}, .Shown = {DeleteQuestion(file)}};
    QTest::newRow("Delete: Yes deletes the file and says nothing more")
        << CommandCase{.PathField = file,
                       .Answers = {MessageAnswer::Yes},
                       .Shown = {DeleteQuestion(file)},
                       .FileKept = false};
    QTest::newRow("Delete: blanks around the path are trimmed for question and deletion")
        << CommandCase{.PathField = "  " + file + "  ",
                       .Answers = {MessageAnswer::Yes},
                       .Shown = {DeleteQuestion(file)},
                       .FileKept = false};
    QTest::newRow("Delete: refused deletion quotes the system's description")
        << CommandCase{.PathField = file,
                       .Answers = {MessageAnswer::Yes},
                       .DeleteError = "Permission denied",
                       .Shown = {DeleteQuestion(file),
                                 Warning("The file could not be deleted:\r\nPermission denied")}};
    QTest::newRow("Delete: file removed while the question was open is reported") << CommandCase{
        .PathField = file,
        .Answers = {MessageAnswer::Yes},
        .RemovedWhileAsked = true,
        .Shown = {DeleteQuestion(file),
                  Warning("The file could not be deleted:\r\nNo such file or directory")},
        .FileKept = false};
    QTest::newRow("Open: blanks around the path are trimmed for the shell")
        << CommandCase{.Button = "Command2", .PathField = "  " + file + "  ", .Opened = {file}};
}

void OtherCommandsTest::pressButton() {
    QFETCH(CommandCase, c);
    WindowFixture f;
    f.Files.DeleteError = c.DeleteError;
    for (MessageAnswer answer : c.Answers) {
        f.Messages.ScriptAnswer(answer);
    }
    if (c.RemovedWhileAsked) {
        f.Messages.OnShow([&](const MessageRequest&) { QFile::remove(target_); });
    }
    QVERIFY(f.ShowActive());
    // A bar and a status that none of these commands may touch.
    f.Window->ShowProgress(0.25);
    f.Window->SetStatus("Before.");
    f.Get<QLineEdit>("txtFile").setText(c.PathField);
    auto& button = f.Get<QPushButton>(c.Button);
    button.setFocus();

    button.click();

    CompareShown(f, c.Shown);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&button));
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), c.PathField);
    QCOMPARE(f.Get<QLabel>("lblStatus").text(), QStringLiteral("Before."));
    QCOMPARE(BarColumns(f.BarImage()), f.BarImage().width() / 4);
    QStringList opened;
    for (const RecordingShell::Call& call : f.Shell.Calls()) {
        QCOMPARE(call.What, RecordingShell::Kind::File);
        QCOMPARE(call.Owner, f.Window.get());
        opened << call.Target;
    }
    QCOMPARE(opened, c.Opened);
    if (c.FileKept) {
        QCOMPARE(ReadFile(target_), QByteArray(kTargetSize, kOriginalByte));
    } else {
        QVERIFY(!QFile::exists(target_));
    }
}

void OtherCommandsTest::deletedPathStaysAndNextPressFindsNoFile() {
    WindowFixture f;
    f.Get<QLineEdit>("txtFile").setText(target_);
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    auto& button = f.Get<QPushButton>("Command1");

    button.click();
    QVERIFY(!QFile::exists(target_));
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), target_);

    button.click();
    CompareShown(f, {DeleteQuestion(target_), kNoSuchFile});
}

void OtherCommandsTest::deleteDuringARun_data() {
    QTest::addColumn<QString>("pathField");
    QTest::addColumn<QList<MessageRequest>>("shownDuringRun");
    QTest::addColumn<bool>("otherFileDeleted");

    const QString other = dir_.filePath(QStringLiteral("other.bin"));
    QTest::newRow("the run's own file is refused")
        << QString() << QList<MessageRequest>{DeleteQuestion(target_), kBeingOverwritten} << false;
    QTest::newRow("the run's file under another spelling is refused")
        << dir_.path() + "/./old notes.bin"
        << QList<MessageRequest>{DeleteQuestion(dir_.path() + "/./old notes.bin"),
                                 kBeingOverwritten}
        << false;
    QTest::newRow("another file is deleted")
        << other << QList<MessageRequest>{DeleteQuestion(other)} << true;
}

void OtherCommandsTest::deleteDuringARun() {
    QFETCH(QString, pathField);
    QFETCH(QList<MessageRequest>, shownDuringRun);
    QFETCH(bool, otherFileDeleted);
    // Two chunks, one pass: "Delete file" is pressed just before the second one is written.
    const int size = 2 * 65536;
    WriteFile(target_, size);
    const QString other = dir_.filePath(QStringLiteral("other.bin"));
    WriteFile(other, 10);
    WindowFixture f;
    f.Get<QLineEdit>("txtFile").setText(target_);
    std::size_t shownBefore = 0;
    f.Files.OnWrite = [&](int write) {
        if (write != 2) {
            return;
        }
        shownBefore = f.Messages.Shown().size();
        // The user cannot change the disabled field; only the program can, which shows that the
        // refusal follows the file and not the press.
        if (!pathField.isEmpty()) {
            f.Get<QLineEdit>("txtFile").setText(pathField);
        }
        f.Get<QPushButton>("Command1").click();
    };
    f.Messages.ScriptAnswer(MessageAnswer::Yes);  // the overwrite confirmation
    f.Messages.ScriptAnswer(MessageAnswer::Yes);  // "Delete file"
    f.Messages.ScriptAnswer(MessageAnswer::No);   // the deletion after the run

    f.Get<QPushButton>("cmdWipe").click();

    const auto& shown = f.Messages.Shown();
    QCOMPARE(QList<MessageRequest>(shown.begin() + qsizetype(shownBefore),
                                   shown.begin() + qsizetype(shownBefore) + shownDuringRun.size()),
             shownDuringRun);
    // The run went on to its end and wrote the whole file.
    QCOMPARE(shown.back(), Completion(target_));
    QCOMPARE(shown.size(), shownBefore + std::size_t(shownDuringRun.size()) + 1);
    QCOMPARE(ReadFile(target_), QByteArray(size, '\0'));
    QCOMPARE(QFile::exists(other), !otherFileDeleted);
}

void OtherCommandsTest::readmeGoesToTheShellByItsBareName_data() {
    QTest::addColumn<bool>("readmeThere");
    QTest::newRow("readme.txt in the current folder") << true;
    QTest::newRow("no readme.txt in the current folder") << false;
}

void OtherCommandsTest::readmeGoesToTheShellByItsBareName() {
    QFETCH(bool, readmeThere);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (readmeThere) {
        WriteFile(folder.filePath(QStringLiteral("readme.txt")), 10);
    }
    const ScopedCurrentFolder current(folder.path());
    WindowFixture f;

    f.Get<QAction>("mnuReadme").trigger();

    QCOMPARE(f.Shell.Calls(),
             (std::vector<RecordingShell::Call>{
                 {RecordingShell::Kind::File, QStringLiteral("readme.txt"), f.Window.get()}}));
    QVERIFY(f.Messages.Shown().empty());
}

void OtherCommandsTest::aboutShowsOneDialogAtATime() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    QAction& about = f.Get<QAction>("mnuAbout");

    about.trigger();
    about.trigger();

    const QList<QPointer<frmAbout>> shown = VisibleAboutDialogs();
    QCOMPARE(shown.size(), 1);
    QPointer<frmAbout> first = shown.front();
    QCOMPARE(first->parentWidget(), nullptr);
    QCOMPARE(first->windowModality(), Qt::NonModal);
    QVERIFY(f.Window->isEnabled());

    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QVERIFY(VisibleAboutDialogs().isEmpty());

    about.trigger();
    QCOMPARE(VisibleAboutDialogs().size(), 1);
}

void OtherCommandsTest::exitEndsTheProgramWithoutAQuestion() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    f.Get<QAction>("mnuAbout").trigger();

    f.Get<QAction>("mnuExit").trigger();

    QCOMPARE(f.Exit.Calls(), 1);
    QVERIFY(f.Messages.Shown().empty());
}

QTEST_MAIN(OtherCommandsTest)
#include "other_commands_test.moc"
