// File > "Empty the trash securely...": the one question (how many items, of what size, in which
// trash folder, that they cannot be restored), a No that changes nothing, and a Yes that erases
// every item with its .trashinfo through the window's job. The window is pointed at a trash folder
// of the test's own, never at the user's.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "velloran/app/start_window.h"
#include "window_fixture.h"

using velloran::platform::MessageAnswer;
using velloran::platform::MessageButtons;
using velloran::platform::MessageIcon;
using velloran::testing::WindowFixture;

namespace {

// Drives the menu action mnuEmptyTrash, and a start with --empty-trash, on a window whose trash is
// a small folder tree on disk, then checks both the messages shown and what is left of the files.
// QtTest calls init() before each test function, and it refills the folder kept in dir_, so no
// test depends on what an earlier one erased. The tests then build their window with PointAtTrash
// or MakeWindowOnTrash, which append the same "/Trash" as init() does for trash_; the two must
// agree. Where a question is expected, its answer is scripted before the action that raises it.
void Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A window whose trash is the home trash under folder, with nothing on mounted file systems, not
// loaded yet.
void MakeWindowOnTrash(WindowFixture& f, const QString& folder) {
    const std::string home = (folder + QStringLiteral("/Trash")).toStdString();
    // The services are matched by position, so this list has to follow the order WindowServices
    // expects. The clock closure refers to f and reads f.Now at each call, so a test can move the
    // time after the window is built.
    f.Window = std::make_unique<velloran::app::frmShred>(
        velloran::app::WindowServices{f.Messages,
                                      f.Dialog,
                                      f.Shell,
                                      f.Files,
                                      {f.Messages, f.Shell, f.Programs},
                                      f.Exit,
                                      WindowFixture::kNoDocumentationFolder,
                                      &f.Folders,
                                      [&f] { return f.Now; },
                                      &f.Notices,
                                      [home] {
                                          // The closure owns its copy of home: the local string
                                          // ends with this function, while the window kept in f
                                          // can still ask for the places later.
                                          velloran::TrashPlaces places;
                                          places.HomeTrash = home;
                                          places.Uid = ::getuid();
                                          return places;
                                      }});
}

// The same window, loaded as the program loads it without arguments.
void PointAtTrash(WindowFixture& f, const QString& folder) {
    MakeWindowOnTrash(f, folder);
    f.Window->frmShred_Load({});
}

}  // namespace

class EmptyTrashTest : public QObject {
    Q_OBJECT

private slots:
    // Works on whatever the previous test left: mkpath accepts folders that already exist, and
    // Write opens with WriteOnly, which truncates a file that is still there.
    void init() {
        QVERIFY(dir_.isValid());
        trash_ = dir_.path() + QStringLiteral("/Trash");
        QDir().mkpath(trash_ + QStringLiteral("/files/a folder"));
        QDir().mkpath(trash_ + QStringLiteral("/info"));
        Write(trash_ + QStringLiteral("/files/a file"), QByteArray(2000, 'x'));
        Write(trash_ + QStringLiteral("/info/a file.trashinfo"), "[Trash Info]\nPath=/x/a file\n");
        // This file sits inside a trashed folder, so it adds to the file count and the size but is
        // no item of its own and has no .trashinfo.
        Write(trash_ + QStringLiteral("/files/a folder/inside"), QByteArray(500, 'y'));
        Write(trash_ + QStringLiteral("/info/a folder.trashinfo"),
              "[Trash Info]\nPath=/x/a folder\n");
    }

    void noLeavesEveryItemAsItWas() {
        WindowFixture f;
        PointAtTrash(f, dir_.path());
        // Scripted first because trigger() runs the connected handler before it returns; the
        // checks below follow it without any wait.
        f.Messages.ScriptAnswer(MessageAnswer::No);
        f.Window->findChild<QAction*>(QStringLiteral("mnuEmptyTrash"))->trigger();

        QCOMPARE(f.Messages.Shown().size(), std::size_t{1});
        const auto& question = f.Messages.Shown()[0];
        // The items are "a file" and "a folder"; the files are "a file" and "a folder/inside".
        // Their 2000 + 500 = 2500 bytes read as 2.5 KB, so a KB here is 1000 bytes (by 1024 it
        // would round to 2.4), and the .trashinfo files are not counted.
        QCOMPARE(question.Text, QStringLiteral("Empty the trash for good: 2 items (2.5 KB in 2 "
                                               "files), in:\n  ") +
                                    trash_ +
                                    QStringLiteral(" (2 items)\nEach item is overwritten and "
                                                   "deleted; it cannot be restored from the trash "
                                                   "afterwards."));
        QCOMPARE(question.Icon, MessageIcon::Warning);
        QCOMPARE(question.Buttons, MessageButtons::YesNo);
        QCOMPARE(question.Title, QStringLiteral("Empty the trash securely"));
        // NoDotAndDotDot leaves out "." and "..", which would otherwise make the count 4.
        QCOMPARE(QDir(trash_ + QStringLiteral("/files"))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                     .size(),
                 2);
        QCOMPARE(QDir(trash_ + QStringLiteral("/info"))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                     .size(),
                 2);
    }

    void yesErasesEachItemWithItsTrashInfo() {
        WindowFixture f;
        PointAtTrash(f, dir_.path());
        f.Messages.ScriptAnswer(MessageAnswer::Yes);
        f.Window->findChild<QAction*>(QStringLiteral("mnuEmptyTrash"))->trigger();

        QVERIFY(QDir(trash_ + QStringLiteral("/files")).isEmpty());
        QVERIFY(QDir(trash_ + QStringLiteral("/info")).isEmpty());
        // The closing message is the last one shown, after the question, hence back(). It counts
        // items, so the folder and its content are one.
        QCOMPARE(f.Messages.Shown().back().Text, QStringLiteral("Trash emptied: 2 items erased."));
        QCOMPARE(f.Messages.Shown().back().Icon, MessageIcon::Information);
    }

    // "velloran --empty-trash", as a file manager's item on its trash starts it: the window opens
    // with the same question first, and its No erases nothing.
    void startedForTheTrashAsksFirstAndNoKeepsEveryItem() {
        WindowFixture f;
        // The window is handed over not yet loaded, since StartWindow is given the parsed
        // arguments here instead of the test calling frmShred_Load.
        MakeWindowOnTrash(f, dir_.path());
        f.Messages.ScriptAnswer(MessageAnswer::No);
        velloran::app::StartWindow(*f.Window,
                                   velloran::app::ReadArguments({std::string("--empty-trash")}));

        // Polls while events run, so the question may also come up after StartWindow has returned.
        QTRY_COMPARE(f.Messages.Shown().size(), std::size_t{1});
        QVERIFY(f.Window->isVisible());
        QCOMPARE(f.Messages.Shown()[0].Title, QStringLiteral("Empty the trash securely"));
        QCOMPARE(f.Messages.Shown()[0].Buttons, MessageButtons::YesNo);
        // Lets events run a little longer, so that a second question or a closing message arriving
        // late would break the count below.
        QTest::qWait(50);
        QCOMPARE(f.Messages.Shown().size(), std::size_t{1});
        for (const char* folder : {"/files", "/info"}) {
            QCOMPARE(QDir(trash_ + QLatin1String(folder))
                         .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                         .size(),
                     2);
        }
        // A count of entries would not notice a file that was overwritten but not yet deleted, so
        // the bytes are compared too.
        QFile kept(trash_ + QStringLiteral("/files/a file"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray(2000, 'x'));
    }

    void anEmptyTrashIsSaidWithoutAQuestion() {
        // Only files is made again, so the trash is empty and also has no info folder. No answer
        // is scripted, as the single message expected is the notice itself.
        QDir(trash_ + QStringLiteral("/files")).removeRecursively();
        QDir(trash_ + QStringLiteral("/info")).removeRecursively();
        QDir().mkpath(trash_ + QStringLiteral("/files"));
        WindowFixture f;
        PointAtTrash(f, dir_.path());
        f.Window->findChild<QAction*>(QStringLiteral("mnuEmptyTrash"))->trigger();

        QCOMPARE(f.Messages.Shown().size(), std::size_t{1});
        QCOMPARE(f.Messages.Shown()[0].Text, QStringLiteral("The trash is empty."));
    }

private:
    // One folder serves all the test functions and is removed with the test object.
    QTemporaryDir dir_;
    QString trash_;
};

VELLORAN_TEST_CLASS(EmptyTrashTest)
#include "empty_trash_test.moc"
