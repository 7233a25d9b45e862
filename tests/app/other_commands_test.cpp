// "Delete file", "Open file" and the menu items: the checks and messages of the two buttons, the
// deletion and the shell call they lead to, what the shell could not open, where "Read me 1st"
// looks, the About dialog, and "Exit" as far as it can be seen in-process (exit_test ends a real
// process). Also a path from the command line whose bytes are not UTF-8.

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <optional>

#include "test_files.h"
#include "velloran/about/frm_about.h"
#include "visible_windows.h"
#include "window_fixture.h"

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

// path must be the trimmed one, as the question shows it. pressButton_data() passes the file's own
// path even where the field holds blanks around it.
MessageRequest DeleteQuestion(const QString& path) {
    return {"Delete file\n\nDo you want to delete the file now?\n\n" + path, MessageIcon::Question,
            MessageButtons::YesNo, QStringLiteral("File deleted")};
}

const MessageRequest kChooseFirst = Warning(QStringLiteral("Choose a file first."));
const MessageRequest kNoSuchFile = Warning(QStringLiteral("That file does not exist."));
const MessageRequest kBeingOverwritten = Warning(QStringLiteral(
    "The file is being overwritten. Wait until the run has finished, then delete it."));

// QPointer turns null when its dialog is deleted, so a list kept past a close holds no dangling
// pointers.
QList<QPointer<frmAbout>> VisibleAboutDialogs() {
    return velloran::testing::VisibleWindows<frmAbout>();
}

void CompareShown(const WindowFixture& f, const QList<MessageRequest>& expected) {
    velloran::testing::CompareShown(f.Messages, f.Window.get(), expected);
}

// Makes folder the current folder for the life of the object.
class ScopedCurrentFolder {
public:
    // The old path is saved in the initialiser, before the body changes the folder. Declare the
    // object after a QTemporaryDir it points to: locals go in reverse order, so the process leaves
    // that folder before it is removed.
    explicit ScopedCurrentFolder(const QString& folder) : saved_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~ScopedCurrentFolder() { QDir::setCurrent(saved_); }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    QString saved_;
};

// One press of a button: the fields down to Link set the scene, those from Shown on are what must
// be found afterwards. The defaults describe a press that changes nothing, so a row names just
// what differs. Designated initialisers must follow the order of the fields here.
struct CommandCase {
    // "Command1" ("Delete file") or "Command2" ("Open file").
    const char* Button = "Command1";
    QString PathField{};
    QList<MessageAnswer> Answers{};
    // Given to the fixture's file layer as the reason a deletion fails; without a value the
    // deletion goes ahead.
    std::optional<std::string> DeleteError{};
    // Another program removes the file while the question is open.
    bool RemovedWhileAsked = false;
    // The path field names a symbolic link to the file, made before the press.
    bool Link = false;

    QList<MessageRequest> Shown{};
    // The paths handed to the shell to open.
    QStringList Opened{};
    bool FileKept = true;
    // The text pressButton puts in the status line before the press, so the default means the line
    // was left alone.
    QString Status = QStringLiteral("Before.");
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
    void readmeSearchOrder_data();
    void readmeSearchOrder();
    void whatTheShellCannotOpenIsShown_data();
    void whatTheShellCannotOpenIsShown();
    void commandLineNameThatIsNotUtf8ReachesTheFile();
    void aboutShowsTheAboutDialogBesideTheWindow();
    void exitEndsTheProgramWithoutAQuestion();

private:
    velloran::testing::ByteExactTemporaryDir dir_;
    // The name holds a blank, which every message must show as it stands.
    QString target_;
};

void OtherCommandsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Set here because pressButton_data() reads it, and QtTest runs initTestCase() before the data
    // functions.
    target_ = dir_.filePath(QStringLiteral("old notes.bin"));
}

void OtherCommandsTest::init() {
    // Restores the file before each row, since rows delete it or overwrite it, and dir_ is shared
    // by the whole class.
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
        // No answers are scripted for the refusals: they must come before a question is asked, and
        // the file stays as it was.
        row("empty path field") << CommandCase{.Button = button, .Shown = {kChooseFirst}};
        row("path field of blanks only")
            << CommandCase{.Button = button, .PathField = "   ", .Shown = {kChooseFirst}};
        row("missing file") << CommandCase{
            .Button = button, .PathField = missing, .Shown = {kNoSuchFile}};
        row("folder instead of a file") << CommandCase{
            .Button = button,
            .PathField = dir_.path(),
            // Only the command that erases says how a folder is erased.
            .Shown = {QLatin1String(button) == QLatin1String("Command1")
                          ? velloran::testing::FolderRefusal()
                          : Warning(QStringLiteral("That is a folder, not a file."))}};
    }

    QTest::newRow("Delete: No keeps the file") << CommandCase{
        .PathField = file, .Answers = {MessageAnswer::No}, .Shown = {DeleteQuestion(file)}};
    QTest::newRow("Delete: Yes deletes the file and says so in the status line")
        << CommandCase{.PathField = file,
                       .Answers = {MessageAnswer::Yes},
                       .Shown = {DeleteQuestion(file)},
                       .FileKept = false,
                       .Status = "File deleted."};
    // Question and deletion use the trimmed path, while the field keeps its blanks: pressButton
    // compares it with PathField as given.
    QTest::newRow("Delete: blanks around the path are trimmed for question and deletion")
        << CommandCase{.PathField = "  " + file + "  ",
                       .Answers = {MessageAnswer::Yes},
                       .Shown = {DeleteQuestion(file)},
                       .FileKept = false,
                       .Status = "File deleted."};
    QTest::newRow("Delete: refused deletion quotes the system's description")
        << CommandCase{.PathField = file,
                       .Answers = {MessageAnswer::Yes},
                       .DeleteError = "Permission denied",
                       .Shown = {DeleteQuestion(file),
                                 Warning("The file could not be deleted:\nPermission denied")}};
    // FileKept is false because the other program removed the file; the status stays as it was,
    // since the command itself deleted nothing.
    QTest::newRow("Delete: file removed while the question was open is reported") << CommandCase{
        .PathField = file,
        .Answers = {MessageAnswer::Yes},
        .RemovedWhileAsked = true,
        .Shown = {DeleteQuestion(file),
                  Warning("The file could not be deleted:\nNo such file or directory")},
        .FileKept = false};
    // The named path is what goes, as a plain deletion of it would: the link, not its file.
    const QString link = dir_.filePath(QStringLiteral("link to notes"));
    // FileKept keeps its default of true and speaks of the file behind the link; that the link is
    // gone is checked apart, at the end of pressButton.
    QTest::newRow("Delete: a symbolic link is removed and its file kept")
        << CommandCase{.PathField = link,
                       .Answers = {MessageAnswer::Yes},
                       .Link = true,
                       .Shown = {DeleteQuestion(link)},
                       .Status = "File deleted."};
    QTest::newRow("Open: blanks around the path are trimmed for the shell")
        << CommandCase{.Button = "Command2", .PathField = "  " + file + "  ", .Opened = {file}};
}

// Sets up the window from the case, presses the button once, then checks messages, focus, path
// field, status, bar, shell calls and file together. That way a row about one of them also catches
// a side effect on the others.
void OtherCommandsTest::pressButton() {
    QFETCH(CommandCase, c);
    WindowFixture f;
    f.Files.DeleteError = c.DeleteError;
    for (MessageAnswer answer : c.Answers) {
        f.Messages.ScriptAnswer(answer);
    }
    if (c.RemovedWhileAsked) {
        // The hook runs while the question is up, after the command has found the file and before
        // it tries to delete it.
        f.Messages.OnShow([&](const MessageRequest&) { QFile::remove(target_); });
    }
    if (c.Link) {
        QVERIFY(QFile::link(target_, c.PathField));
    }
    QVERIFY(f.ShowActive());
    // A bar and a status that none of these commands may touch.
    f.Window->ShowProgress(0.25);
    f.Window->SetStatus("Before.");
    f.Get<QLineEdit>("txtFile").setText(c.PathField);
    auto& button = f.Get<QPushButton>(c.Button);
    // With the focus on the button beforehand, the check after the press shows that the messages
    // and the command gave it back or left it there.
    button.setFocus();

    button.click();

    CompareShown(f, c.Shown);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&button));
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), c.PathField);
    QCOMPARE(f.Get<QLabel>("lblStatus").text(), c.Status);
    // ShowProgress(0.25) fills a quarter of the bar, so a bar 200 pixels wide would have 50 filled
    // columns; a command that cleared or moved the bar would change that number.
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
    if (c.Link) {
        // isSymLink() looks at the link itself. exists() follows it, and would also be false for a
        // link left behind with its file gone.
        QVERIFY(!QFileInfo(c.PathField).isSymLink());
    }
}

// One answer for two presses: the first asks and deletes, the second finds no file at the path
// still in the field and refuses without a question.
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
    QTest::newRow("the run's own file is refused before the question")
        << QString() << QList<MessageRequest>{kBeingOverwritten} << false;
    // The /./ names the same file by a different string, so comparing the two paths as text would
    // miss it and let the command go on to its question.
    QTest::newRow("the run's file under another spelling is refused")
        << dir_.path() + "/./old notes.bin" << QList<MessageRequest>{kBeingOverwritten} << false;
    QTest::newRow("another file is deleted")
        << other << QList<MessageRequest>{DeleteQuestion(other)} << true;
}

// Calls the delete command from inside the run, by way of the write hook. shownBefore splits the
// recorded messages: what came before the command, then what it showed, then the completion
// question.
void OtherCommandsTest::deleteDuringARun() {
    QFETCH(QString, pathField);
    QFETCH(QList<MessageRequest>, shownDuringRun);
    QFETCH(bool, otherFileDeleted);
    // Two chunks, one pass: "Delete file" is pressed just before the second one is written.
    const int size = 2 * 65536;
    WriteFile(target_, size);
    const QString other = dir_.filePath(QStringLiteral("other.bin"));
    // Written again for each row, because an earlier one may have deleted it.
    WriteFile(other, 10);
    WindowFixture f;
    f.Get<QLineEdit>("txtFile").setText(target_);
    std::size_t shownBefore = 0;
    f.Files.OnWrite = [&](int write) {
        // Write 1 has gone by, so the file is part new and part old when the command comes, and
        // the run still has work left.
        if (write != 2) {
            return;
        }
        shownBefore = f.Messages.Shown().size();
        // The user cannot change the disabled field; only the program can, which shows that the
        // refusal follows the file and not the press.
        if (!pathField.isEmpty()) {
            f.Get<QLineEdit>("txtFile").setText(pathField);
        }
        // The button is disabled during a run, and a click on it does nothing; the command itself
        // still refuses the run's file, whoever calls it.
        auto& button = f.Get<QPushButton>("Command1");
        // A failed check in this hook returns from the hook alone; the failure is recorded and the
        // run carries on.
        QVERIFY(!button.isEnabled());
        button.click();
        QCOMPARE(f.Messages.Shown().size(), shownBefore);
        // Called by name, past the disabled button. The window lives in this thread, so the call
        // is direct and its messages are recorded before the hook returns.
        QMetaObject::invokeMethod(f.Window.get(), "Command1_Click");
    };
    f.Messages.ScriptAnswer(MessageAnswer::Yes);  // the overwrite confirmation
    if (otherFileDeleted) {
        f.Messages.ScriptAnswer(MessageAnswer::Yes);  // "Delete file"
    }
    // Answers are taken in the order the questions come up, so the Yes for "Delete file" has to
    // stand between the confirmation and this No.
    f.Messages.ScriptAnswer(MessageAnswer::No);  // the deletion after the run

    f.Get<QPushButton>("cmdWipe").click();

    const auto& shown = f.Messages.Shown();
    QCOMPARE(QList<MessageRequest>(shown.begin() + qsizetype(shownBefore),
                                   shown.begin() + qsizetype(shownBefore) + shownDuringRun.size()),
             shownDuringRun);
    // The run went on to its end and wrote the whole file.
    QCOMPARE(shown.back(), Completion(target_));
    // 1 message before the command, 1 from it and the completion question make 3; a further
    // message would show here.
    QCOMPARE(shown.size(), shownBefore + std::size_t(shownDuringRun.size()) + 1);
    QCOMPARE(ReadFile(target_), QByteArray(size, '\0'));
    QCOMPARE(QFile::exists(other), !otherFileDeleted);
}

void OtherCommandsTest::readmeSearchOrder_data() {
    // What the working folder holds under the name readme.txt: "file", "folder", "pipe" or "".
    QTest::addColumn<QString>("inWorkingFolder");
    QTest::addColumn<bool>("inDocumentationFolder");
    QTest::addColumn<QString>("opened");

    // <work> and <docs> stand for folders that readmeSearchOrder makes later; an empty opened
    // means a warning instead of a shell call.
    QTest::newRow("working folder first") << "file" << true << "<work>/readme.txt";
    QTest::newRow("only the working folder") << "file" << false << "<work>/readme.txt";
    QTest::newRow("then the documentation folder") << "" << true << "<docs>/readme.txt";
    QTest::newRow("in neither folder") << "" << false << "";
    // Only a regular file counts: the shell would open a folder in the file manager, and a pipe
    // would hang its reader.
    QTest::newRow("a folder of that name is passed over")
        << "folder" << true << "<docs>/readme.txt";
    QTest::newRow("a pipe of that name is passed over") << "pipe" << true << "<docs>/readme.txt";
}

void OtherCommandsTest::readmeSearchOrder() {
    QFETCH(QString, inWorkingFolder);
    QFETCH(bool, inDocumentationFolder);
    QFETCH(QString, opened);
    QTemporaryDir work;
    QTemporaryDir docs;
    QVERIFY(work.isValid() && docs.isValid());
    const QString workReadme = work.filePath(QStringLiteral("readme.txt"));
    if (inWorkingFolder == QLatin1String("file")) {
        WriteFile(workReadme, 10);
    } else if (inWorkingFolder == QLatin1String("folder")) {
        QVERIFY(QDir(work.path()).mkdir(QStringLiteral("readme.txt")));
    } else if (inWorkingFolder == QLatin1String("pipe")) {
        // encodeName gives the bytes the file system knows the name by, which the POSIX call
        // needs.
        QCOMPARE(::mkfifo(QFile::encodeName(workReadme).constData(), 0600), 0);
    }
    if (inDocumentationFolder) {
        WriteFile(docs.filePath(QStringLiteral("readme.txt")), 10);
    }
    const ScopedCurrentFolder current(work.path());
    WindowFixture f({}, nullptr, docs.path());

    f.Get<QAction>("mnuReadme").trigger();

    if (opened.isEmpty()) {
        QVERIFY(f.Shell.Calls().empty());
        // The warning lists the folders in the order they are searched, the working folder first.
        CompareShown(f, {Warning("No readme.txt was found. It was looked for in:\n" + work.path() +
                                 "\n" + docs.path())});
    } else {
        opened.replace("<work>", work.path()).replace("<docs>", docs.path());
        QCOMPARE(f.Shell.Calls(), (std::vector<RecordingShell::Call>{
                                      {RecordingShell::Kind::File, opened, f.Window.get()}}));
        QVERIFY(f.Messages.Shown().empty());
    }
}

void OtherCommandsTest::whatTheShellCannotOpenIsShown_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");

    QTest::newRow("Open file") << "Command2"
                               << "The file could not be opened:\n<target>\n\n"
                                  "No application on this desktop is set up to open it.";
    QTest::newRow("Read me 1st") << "mnuReadme"
                                 << "The read-me could not be opened:\n<dir>/readme.txt\n\n"
                                    "No application on this desktop is set up to open it.";
}

void OtherCommandsTest::whatTheShellCannotOpenIsShown() {
    QFETCH(QString, command);
    QFETCH(QString, text);
    // Without a readme the menu item would stop at its own warning before reaching the shell.
    WriteFile(dir_.filePath(QStringLiteral("readme.txt")), 10);
    const ScopedCurrentFolder current(dir_.path());
    WindowFixture f;
    f.Shell.FailWith(QStringLiteral("No application on this desktop is set up to open it."));
    f.Get<QLineEdit>("txtFile").setText(target_);

    if (command == QLatin1String("mnuReadme")) {
        f.Get<QAction>("mnuReadme").trigger();
    } else {
        f.Get<QPushButton>(qPrintable(command)).click();
    }

    CompareShown(f, {Warning(text.replace("<target>", target_).replace("<dir>", dir_.path()))});
}

void OtherCommandsTest::commandLineNameThatIsNotUtf8ReachesTheFile() {
    // A name the locale's UTF-8 cannot decode: Qt's own conversions would turn both bytes into
    // U+FFFD and name another file.
    const QByteArray folder = QFile::encodeName(dir_.path());
    // A hex escape takes in as many hex digits as follow it. The second one ends at fe because n
    // is not a hex digit; a name going on with a letter from a to f would change the byte.
    const std::string path = (folder + "/bad\xff\xfename.txt").toStdString();
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        QVERIFY(file != nullptr);
        QCOMPARE(std::fputs("old", file) >= 0, true);
        std::fclose(file);
    }
    // A decoy under the name a lossy conversion would give. If the path went through such a
    // conversion, this file would be deleted and the real one left, and both checks at the end
    // would fail.
    const QString lossy = dir_.filePath(QString::fromUtf8("bad\xff\xfename.txt"));
    WriteFile(lossy, 10);
    WindowFixture f(path);
    f.Messages.ScriptAnswer(MessageAnswer::Yes);

    f.Get<QPushButton>("Command1").click();

    QCOMPARE(f.Get<QLabel>("lblStatus").text(), QStringLiteral("File deleted."));
    struct stat info {};
    // Asks with the raw bytes again, past Qt's conversions; -1 means the file is gone.
    QCOMPARE(::stat(path.c_str(), &info), -1);
    QVERIFY(QFile::exists(lossy));
}

void OtherCommandsTest::aboutShowsTheAboutDialogBesideTheWindow() {
    WindowFixture f;
    QVERIFY(f.ShowActive());

    f.Get<QAction>("mnuAbout").trigger();

    const QList<QPointer<frmAbout>> shown = VisibleAboutDialogs();
    QCOMPARE(shown.size(), 1);
    // With no parent and no modality the dialog is a window of its own, and the main window stays
    // usable while it is open.
    QCOMPARE(shown.front()->parentWidget(), nullptr);
    QCOMPARE(shown.front()->windowModality(), Qt::NonModal);
    QVERIFY(f.Window->isEnabled());
    shown.front()->close();
}

// With an About dialog still open, "Exit" must neither wait for it nor ask. The fixture counts the
// exit call instead of ending the process, which would end the test with it.
void OtherCommandsTest::exitEndsTheProgramWithoutAQuestion() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    f.Get<QAction>("mnuAbout").trigger();

    f.Get<QAction>("mnuExit").trigger();

    QCOMPARE(f.Exit.Calls(), 1);
    QVERIFY(f.Messages.Shown().empty());
}

VELLORAN_TEST_CLASS(OtherCommandsTest)
#include "other_commands_test.moc"
