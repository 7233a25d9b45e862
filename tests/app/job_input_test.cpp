// Several files and folders in the window: dropped (text/uri-list, as file managers send it),
// chosen together in Browse..., and overwritten as one job.

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "window_fixture.h"

using velloran::platform::MessageAnswer;
using velloran::testing::WindowFixture;

namespace {

// A drop of uriList on target, as a file manager makes it: enter, then drop. Returns whether the
// drop was taken.
bool Drop(QWidget& target, const QByteArray& uriList) {
    // The events keep just a pointer to this object, so it has to outlive both. It does, because
    // sendEvent delivers on the spot; a posted event could arrive after the function had returned.
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    // Qt creates drag events ignored, so acceptance has to come from the receiver. The enter goes
    // first because QApplication hands a drop to the widget that took the enter; without it the
    // drop would reach nobody.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}

QByteArray Uri(const QString& path) {
    return "file://" + QByteArray(path.toUtf8()).toPercentEncoding("/");
}

}  // namespace

class JobInputTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void drop_data();
    void drop();
    void browseSeveral();
    void folderJob();
    void badChoicesRefuseTheJob_data();
    void badChoicesRefuseTheJob();
    void questionsNameEveryTarget_data();
    void questionsNameEveryTarget();
    void oneFileCommandsWithSeveralChosen_data();
    void oneFileCommandsWithSeveralChosen();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    // Creates a file of size bytes and returns its full path. The parent folders come first
    // (Reports/deep for Reports/deep/y), since opening a file for writing does not create them.
    QString Make(const QString& name, qint64 size) {
        const QString path = dir_->filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        velloran::testing::WriteFile(path, size);
        return path;
    }
};

void JobInputTest::init() {
    // QtTest calls init() before each data row as well as before each plain test. The assignment
    // destroys the previous QTemporaryDir, which removes its files, so no row sees what an earlier
    // one left.
    dir_ = std::make_unique<QTemporaryDir>();
}

void JobInputTest::drop_data() {
    // files are created with 1000 bytes apiece, dropped names the entries of the list, and onField
    // sends it to the path field instead of the window. A field starting with @ is a path below
    // the test's folder; otherwise it is the literal summary.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<bool>("onField");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("status");

    QTest::newRow("one file from GNOME, on the window: its path, as Browse... gives it")
        << QStringList{"a.txt"} << QStringList{"a.txt"} << false << "@a.txt"
        << "File selected.";
    QTest::newRow("one file on the path field: a path, not file:///")
        << QStringList{"a b.txt"} << QStringList{"a b.txt"} << true << "@a b.txt"
        << "File selected.";
    // Sizes are decimal: 3 files of 1000 bytes read 3.0 KB, where units of 1024 would give 2.9.
    QTest::newRow("three files (KDE, CR LF lines)")
        << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"} << false << "3 files, 3.0 KB"
        << "Files selected.";
    // The summary looks below the folder's first level: x and deep/y make 2 files and 2.0 KB. The
    // subfolder deep is not counted here, though the job's questions do count it.
    QTest::newRow("a folder from Xfce")
        << QStringList{"Reports/x", "Reports/deep/y"} << QStringList{"Reports"} << true
        << "folder Reports: 2 files, 2.0 KB"
        << "Files selected.";
    QTest::newRow("a folder and a file")
        << QStringList{"Reports/x", "z"} << QStringList{"Reports", "z"} << false
        << "1 folder and 1 file: 2 files, 2.0 KB"
        << "Files selected.";
}

void JobInputTest::drop() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, dropped);
    QFETCH(bool, onField);
    QFETCH(QString, field);
    QFETCH(QString, status);
    for (const QString& file : files) {
        Make(file, 1000);
    }
    // A uri-list may hold comment lines starting with #, and its lines end in CR LF. Were this
    // line taken for a target, the summary or the status would no longer match.
    QByteArray list = "# from a file manager\r\n";
    for (const QString& name : dropped) {
        list += Uri(dir_->filePath(name)) + "\r\n";
    }

    WindowFixture f;
    QWidget& target = onField ? static_cast<QWidget&>(f.Get<QLineEdit>("txtFile"))
                              : static_cast<QWidget&>(*f.Window);
    QVERIFY(Drop(target, list));
    if (field.startsWith('@')) {
        field = dir_->filePath(field.mid(1));
    }
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), field);
    QCOMPARE(f.Get<QLabel>("lblStatus").text(), status);

    // Text that is no file list is the field's own business.
    QMimeData text;
    text.setText(QStringLiteral("plain words"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Window.get(), &enter);
    QVERIFY(!enter.isAccepted());
}

void JobInputTest::browseSeveral() {
    const QString a = Make("a", 2000), b = Make("b", 500);
    WindowFixture f;
    f.Dialog.SetNextPaths({a, b});
    f.Get<QPushButton>("cmdBrowse").click();
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), QStringLiteral("2 files, 2.5 KB"));
    // Typing in the field forgets them: what is typed is a path again.
    QTest::keyClick(&f.Get<QLineEdit>("txtFile"), Qt::Key_End);
    // The field now reads "2 files, 2.5 KBx", which is taken as a path that leads nowhere. Had the
    // window kept the two chosen files, the press on cmdWipe would have started their job instead
    // of reporting a missing file.
    QTest::keyClicks(&f.Get<QLineEdit>("txtFile"), "x");
    f.Get<QPushButton>("cmdWipe").click();
    QCOMPARE(f.Messages.Shown().back().Text, QStringLiteral("That file does not exist."));
    QCOMPARE(velloran::testing::ReadFile(a), QByteArray(2000, velloran::testing::kOriginalByte));
}

// Three runs on one drop, in one window: finished with the files kept, stopped at the first write,
// then finished with everything deleted. The chosen targets have to survive the first two runs, as
// nothing is dropped again.
void JobInputTest::folderJob() {
    const QString x = Make("Reports/x", 70000), y = Make("Reports/deep/y", 3);
    WindowFixture f;
    QVERIFY(Drop(*f.Window, Uri(dir_->filePath("Reports")) + "\n"));
    // The window as a dropped folder leaves it, for the report and the manual.
    f.Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.Window.get()));
    f.Window->grab().save(QDir::current().filePath(QStringLiteral("dropped_folder.png")));

    f.Messages.ScriptAnswer(MessageAnswer::Yes);  // the confirmation
    f.Messages.ScriptAnswer(MessageAnswer::No);   // the completion question
    f.Get<QPushButton>("cmdWipe").click();
    const auto& shown = f.Messages.Shown();
    QVERIFY(shown.size() >= 2);
    // The 2 folders are Reports itself and deep; 70000 + 3 bytes round to 70.0 KB. Both questions
    // must carry this same text.
    const QString named = dir_->filePath("Reports") +
                          " (folder and everything in it, including subfolders)\n\nIn all: 2 "
                          "files and 2 folders, 70.0 KB.";
    QVERIFY2(
        shown[0].Text.startsWith("This will permanently overwrite the contents of:\n\n" + named +
                                 "\n\nwith zeros (0x00), 3 time(s). This cannot be undone."),
        qPrintable(shown[0].Text));
    QCOMPARE(shown[1].Text,
             "2 files overwritten successfully!\n\nDo you want to delete them "
             "now?\n\n" +
                 named);
    QCOMPARE(f.Get<QLabel>("lblStatus").text(),
             QStringLiteral("Done with 2 files and 2 folders: 2 complete."));
    QCOMPARE(velloran::testing::ReadFile(x), QByteArray(70000, '\0'));
    QCOMPARE(velloran::testing::ReadFile(y), QByteArray(3, '\0'));

    // Again, with a stop asked for during the first file: the status says how many were done.
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    bool asked = false;
    f.Files.OnWrite = [&](int) {
        // exchange returns the old value, so the first write finds false and clicks, and later
        // writes find true and leave the button alone. During a run this same button asks whether
        // to stop.
        if (!std::exchange(asked, true)) {
            f.Get<QPushButton>("cmdWipe").click();
        }
    };
    f.Messages.ScriptAnswer(MessageAnswer::Yes);  // stop? yes
    f.Get<QPushButton>("cmdWipe").click();
    // The hook holds references to f and asked. asked is declared after f and so is destroyed
    // first, and the hook must not outlast it; the third run also has to go undisturbed.
    f.Files.OnWrite = nullptr;
    // A stop at the first write leaves the first file unfinished, and a file counts once it is
    // complete, hence 0 of 2.
    QVERIFY2(f.Get<QLabel>("lblStatus").text().startsWith("Stopped. 0 of 2 files were complete"),
             qPrintable(f.Get<QLabel>("lblStatus").text()));

    // And deleted at the completion question's Yes: the folder goes with its files.
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Get<QPushButton>("cmdWipe").click();
    QCOMPARE(f.Get<QLabel>("lblStatus").text(),
             QStringLiteral("Files overwritten and deleted, and 2 folders removed."));
    QCOMPARE(f.Messages.Shown().back().Text, QStringLiteral("2 files and 2 folders deleted."));
    QVERIFY(!QFileInfo::exists(dir_->filePath("Reports")));
    // The field is emptied once the targets are gone. "Delete file" is different: it leaves the
    // path of the file it deleted, as deletedPathStaysAndNextPressFindsNoFile checks.
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), QString());
}

// A job is refused for its choices in the words a single file gets, and the field at fault takes
// the focus; nothing is written.
void JobInputTest::badChoicesRefuseTheJob_data() {
    // pattern is an index in cboPattern: 5 reads txtCustom as a byte in hex and 6 reads it as
    // text, while the pass count rows use 0 and leave txtCustom empty. focus is the object name of
    // the field that must end up with the keyboard.
    QTest::addColumn<QString>("passes");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no pass count") << "0" << 0 << ""
                                   << "Enter a number of passes (1 or more)."
                                   << "txtPasses";
    QTest::newRow("too many passes") << "2147483648" << 0 << ""
                                     << "Enter a number of passes from 1 to 2,147,483,647."
                                     << "txtPasses";
    QTest::newRow("no custom byte")
        << "3" << 5 << "zz"
        << "Enter a byte value in hex from 00 to FF (for example AA, 0x55 or &H7F)."
        << "txtCustom";
    QTest::newRow("no custom text") << "3" << 6 << ""
                                    << "Enter the text to overwrite the file with."
                                    << "txtCustom";
}

void JobInputTest::badChoicesRefuseTheJob() {
    QFETCH(QString, passes);
    QFETCH(int, pattern);
    QFETCH(QString, custom);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    const QString x = Make("Kept/x", 100);
    WindowFixture f;
    QVERIFY(Drop(*f.Window, Uri(dir_->filePath("Kept")) + "\n"));
    // Focus needs an active window: without one QApplication::focusWidget() is null and the check
    // below would say nothing about the field.
    QVERIFY(f.ShowActive());
    f.Get<QLineEdit>("txtPasses").setText(passes);
    f.Get<QComboBox>("cboPattern").setCurrentIndex(pattern);
    f.Get<QLineEdit>("txtCustom").setText(custom);
    auto& button = f.Get<QPushButton>("cmdWipe");
    // The button takes the focus first, so finding it in the field afterwards proves that the
    // refusal moved it there.
    button.setFocus();
    button.click();
    QCOMPARE(f.Messages.Shown().size(), std::size_t{1});
    QCOMPARE(f.Messages.Shown()[0].Text, message);
    QVERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(velloran::testing::ReadFile(x), QByteArray(100, velloran::testing::kOriginalByte));
}

// The job's two questions name what it acts on, the same way: every target by its full path, a
// folder with its subfolders said, the count of files, folders and bytes; a long list goes behind
// the details button, whole. "@" stands for the test's folder.
void JobInputTest::questionsNameEveryTarget_data() {
    // named is the part both questions share, and details is what the details button reveals,
    // empty when the text already lists every target. The totals count the files and folders
    // found, so they can differ from the number of names dropped.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("details");

    const QString folder = QStringLiteral(" (folder and everything in it, including subfolders)");
    QTest::newRow("two files") << QStringList{"a", "b"} << QStringList{"a", "b"}
                               << "@/a\n@/b\n\nIn all: 2 files, 2.0 KB." << QString();
    QTest::newRow("a folder with a subfolder and two files")
        << QStringList{"Reports/x", "Reports/deep/y", "a", "b"} << QStringList{"Reports", "a", "b"}
        << "@/Reports" + folder + "\n@/a\n@/b\n\nIn all: 4 files and 2 folders, 4.0 KB."
        << QString();
    QTest::newRow("an empty folder and a file")
        << QStringList{"z"} << QStringList{"Empty", "z"}
        << "@/Empty" + folder + "\n@/z\n\nIn all: 1 file and 1 folder, 1.0 KB." << QString();
    // The name holds a real line break, the question a backslash and an n. Shown raw, the one name
    // would look like two targets.
    QTest::newRow("a name with a line break is shown with an escape")
        << QStringList{"two\nlines", "b"} << QStringList{"two\nlines", "b"}
        << "@/two\\nlines\n@/b\n\nIn all: 2 files, 2.0 KB." << QString();
    QStringList twelve, listed;
    for (int i = 1; i <= 12; ++i) {
        // Pads to two digits, f01 to f12, so that sorting by name and the order of the drop agree
        // and the row does not depend on which of them the list follows.
        twelve << QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
        listed << "@/" + twelve.back();
    }
    QTest::newRow("twelve files: ten in the text, all twelve in the details")
        << twelve << twelve
        << listed.mid(0, 10).join('\n') +
               "\n... and 2 more: Show Details lists all 12.\n\nIn all: 12 files, 12.0 KB."
        << listed.join('\n');
}

void JobInputTest::questionsNameEveryTarget() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, dropped);
    QFETCH(QString, named);
    QFETCH(QString, details);
    QDir().mkpath(dir_->filePath(QStringLiteral("Empty")));
    for (const QString& file : files) {
        Make(file, 1000);
    }
    QByteArray list;
    for (const QString& name : dropped) {
        list += Uri(dir_->filePath(name)) + "\n";
    }
    // Replaces each @ in the text, so the file names in the rows must not contain one. The folder
    // is known only now, because init() makes a new one for the row.
    named.replace('@', dir_->path());
    details.replace('@', dir_->path());
    WindowFixture f;
    QVERIFY(Drop(*f.Window, list));

    f.Messages.ScriptAnswer(MessageAnswer::Yes);  // the confirmation
    f.Messages.ScriptAnswer(MessageAnswer::No);   // the completion question
    f.Get<QPushButton>("cmdWipe").click();
    const auto& shown = f.Messages.Shown();
    QCOMPARE(shown.size(), std::size_t{2});
    const QString head = QStringLiteral("This will permanently overwrite the contents of:\n\n");
    QVERIFY2(shown[0].Text.startsWith(head + named + "\n\nwith zeros (0x00), 3 time(s)."),
             qPrintable(shown[0].Text));
    QCOMPARE(shown[0].Details, details);
    // Counts files, not targets: the empty folder with z is a list of two targets and still gets
    // the singular wording.
    const QString done =
        files.size() == 1 ? QStringLiteral("File overwritten successfully!")
                          : QStringLiteral("%1 files overwritten successfully!").arg(files.size());
    const QString question = files.size() == 1
                                 ? QStringLiteral("Do you want to delete the file now?")
                                 : QStringLiteral("Do you want to delete them now?");
    QCOMPARE(shown[1].Text, done + "\n\n" + question + "\n\n" + named);
    QCOMPARE(shown[1].Details, details);
}

// "Delete file" and "Open file" act on the path field's one file; with several targets taken in,
// the field shows their summary, and each says what it does instead of looking for a file of
// that name. Nothing is deleted or opened.
void JobInputTest::oneFileCommandsWithSeveralChosen_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("Delete file")
        << "Command1"
        << "Delete file acts on one file, but several files or folders are chosen.\n\nTo delete "
           "what is chosen, press Overwrite File: once they are overwritten, it asks whether to "
           "delete them. To delete one file, type its path or choose it with Browse...";
    QTest::newRow("Open file") << "Command2"
                               << "Open file acts on one file, but several files or folders are "
                                  "chosen.\n\nTo open one file, type its path or choose it with "
                                  "Browse...";
}

void JobInputTest::oneFileCommandsWithSeveralChosen() {
    QFETCH(QString, button);
    QFETCH(QString, message);
    const QString a = Make("a", 100), b = Make("b", 100);
    WindowFixture f;
    QVERIFY(Drop(*f.Window, Uri(a) + "\n" + Uri(b) + "\n"));
    // Neither command should ask. Should one do so, this Yes would let it go ahead, and the checks
    // on the shell and the two files would show it.
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Get<QPushButton>(qPrintable(button)).click();
    velloran::testing::CompareShown(f.Messages, f.Window.get(),
                                    {{message, velloran::platform::MessageIcon::Information,
                                      velloran::platform::MessageButtons::Ok, QString()}});
    QVERIFY(f.Shell.Calls().empty());
    QCOMPARE(velloran::testing::ReadFile(a), QByteArray(100, velloran::testing::kOriginalByte));
    QCOMPARE(velloran::testing::ReadFile(b), QByteArray(100, velloran::testing::kOriginalByte));
}

VELLORAN_TEST_CLASS(JobInputTest)
#include "job_input_test.moc"
