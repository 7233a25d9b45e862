// The window touches exactly the file the user named: names from the command line, from Browse and
// typed ones, and names whose folders are swapped while a question is open. Real files in a
// temporary folder; every row has a neighbour that must come through unchanged.

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "test_files.h"
#include "window_fixture.h"

using velloran::platform::MessageAnswer;
using velloran::platform::MessageIcon;
using velloran::platform::MessageRequest;
using velloran::testing::WindowFixture;

namespace fs = std::filesystem;

namespace {

// Deliberately not zeros, so no file can pass both Untouched and Zeroed. Both compare the full
// 4096 bytes, so a file that was cut short or grew fails both checks.
const std::string kOld(4096, '\xA5');
// An inotify watch for opens, from a row's act to its check.
int gOpenWatch = -1;

// Opening truncates an existing file in place and keeps it the same file. Handlers that need a
// different file under a name therefore rename the old one away before calling this. The stream is
// a temporary, so the bytes are written out and the file closed when the statement ends.
void Put(const std::string& path) {
    std::ofstream(path, std::ios::binary) << kOld;
}

// Whether the file at path still holds what Put wrote; false when it has gone.
bool Untouched(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The buffer iterators leave the stream's state as the open left it. A file that could not be
    // opened has failbit without eofbit, and so counts as touched.
    return in.good() || in.eof() ? bytes == kOld : false;
}

// A missing file needs no check of its own: it reads as an empty string, which is not 4096 zeros.
bool Zeroed(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes == std::string(kOld.size(), '\0');
}

// Replaces the folder dir/d by a link to dir/other, as another user who owns dir could while a
// question is open.
void SwapFolder(const std::string& dir) {
    // The rename comes first because the link cannot be made while the name is taken. It also
    // keeps the first folder reachable as d.old for the row's checks, while the unchanged path
    // dir/d/important now leads to dir/other/important.
    fs::rename(dir + "/d", dir + "/d.old");
    fs::create_directory_symlink(dir + "/other", dir + "/d");
}

// One case of the table. Arrange runs before the window exists, Act on the open window and Check
// after it, all with the same dir. Rows that choose their target in Act return an empty command
// line.
struct Row {
    const char* Name;
    // Makes the files in dir and returns the command line the window starts with.
    std::function<std::string(const std::string& dir)> Arrange;
    // What the user does in the window, with what the message boxes will see and answer.
    std::function<void(WindowFixture&, const std::string& dir)> Act;
    // Checked afterwards.
    std::function<void(WindowFixture&, const std::string& dir)> Check;
};

// Overwrites whatever the window has as its target at that moment, so a row sets that up first.
// Rows that also say Yes to the deletion script both answers themselves instead of calling this.
void PressOverwrite(WindowFixture& f) {
    f.Get<QLineEdit>("txtPasses").setText(QStringLiteral("1"));
    // Yes to the confirmation; the question after the run is answered No.
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Get<QPushButton>("cmdWipe").click();
}

// The user replaces the field's text by typing it, key by key.
void Type(WindowFixture& f, const QString& text) {
    // Key events matter here: QLineEdit emits textEdited for them but not for setText. The field
    // is emptied first, so even a text equal to the one shown arrives as the user's own edit.
    auto& field = f.Get<QLineEdit>("txtFile");
    field.setFocus();
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Delete);
    QTest::keyClicks(&field, text);
}

// Searches the text of every box shown so far, not just the last, for a case-sensitive match.
bool SaidSomethingWith(const WindowFixture& f, const QString& words) {
    for (const MessageRequest& shown : f.Messages.Shown()) {
        if (shown.Text.contains(words)) {
            return true;
        }
    }
    return false;
}

const Row kRows[] = {
    {"a trailing blank from the command line stays",
     [](const std::string& dir) {
         // The neighbour without the blank has to exist: a window that trimmed the name would then
         // overwrite a real file and be caught, instead of merely failing to find one.
         Put(dir + "/report ");
         Put(dir + "/report");
         return dir + "/report ";
     },
     [](WindowFixture& f, const std::string&) { PressOverwrite(f); },
     [](WindowFixture&, const std::string& dir) {
         QVERIFY(Zeroed(dir + "/report "));
         QVERIFY(Untouched(dir + "/report"));
     }},
    {"Delete file on a name with a trailing blank removes that name",
     [](const std::string& dir) {
         Put(dir + "/report ");
         Put(dir + "/report");
         return dir + "/report ";
     },
     [](WindowFixture& f, const std::string&) {
         f.Messages.ScriptAnswer(MessageAnswer::Yes);
         f.Get<QPushButton>("Command1").click();
     },
     [](WindowFixture&, const std::string& dir) {
         QVERIFY(!fs::exists(dir + "/report "));
         QVERIFY(Untouched(dir + "/report"));
     }},
    {"an unclosed quote is part of the name",
     [](const std::string& dir) {
         // Taking off the first and last characters as if they were a pair of quotes would turn
         // "dir/abc into dir/ab, which is exactly the file placed here.
         Put(dir + "/ab");
         return "\"" + dir + "/abc";
     },
     [](WindowFixture& f, const std::string&) { PressOverwrite(f); },
     [](WindowFixture& f, const std::string& dir) {
         QVERIFY(Untouched(dir + "/ab"));
         // The question must show the name with its leading quote mark still on it.
         QVERIFY(f.Messages.Shown().front().Text.endsWith(QStringLiteral("\"") +
                                                          QString::fromStdString(dir) + "/abc"));
     }},
    {"a typed character outside the basic plane is that character",
     [](const std::string& dir) {
         // The character is U+1F4C4, in UTF-16 the pair D83D DCC4. A conversion that took each
         // half alone could make the first a question mark and read DCC4 as the raw byte C4, which
         // gives the neighbour's name.
         Put(dir + "/report\xF0\x9F\x93\x84.txt");
         Put(dir + "/report?\xC4.txt");
         return std::string();
     },
     [](WindowFixture& f, const std::string& dir) {
         // Set in one go because QTest::keyClicks sends one UTF-16 unit at a time and would split
         // the pair.
         f.Get<QLineEdit>("txtFile").setText(QString::fromStdString(dir + "/report") +
                                             QString::fromUtf8("\xF0\x9F\x93\x84.txt"));
         PressOverwrite(f);
     },
     [](WindowFixture&, const std::string& dir) {
         QVERIFY(Zeroed(dir + "/report\xF0\x9F\x93\x84.txt"));
         QVERIFY(Untouched(dir + "/report?\xC4.txt"));
     }},
    {"typing a name that reads like the escape shown names the typed file",
     [](const std::string& dir) {
         // The first name holds the single byte FF, which is not valid UTF-8. The second holds
         // four plain characters: a backslash, x, f and f.
         Put(dir + "/bad\xFF.txt");
         Put(dir + "/bad\\xff.txt");
         return dir + "/bad\xFF.txt";
     },
     [](WindowFixture& f, const std::string& dir) {
         // Establishes the trap: the field already shows the very text typed next, so comparing
         // texts cannot tell the two files apart. Only the fact that the user typed it can.
         QCOMPARE(f.Get<QLineEdit>("txtFile").text(),
                  QString::fromStdString(dir) + QStringLiteral("/bad\\xff.txt"));
         Type(f, QString::fromStdString(dir) + QStringLiteral("/bad\\xff.txt"));
         PressOverwrite(f);
     },
     [](WindowFixture&, const std::string& dir) {
         QVERIFY(Zeroed(dir + "/bad\\xff.txt"));
         QVERIFY(Untouched(dir + "/bad\xFF.txt"));
     }},
    {"Browse that can only give a replaced character chooses nothing",
     [](const std::string& dir) {
         // EF BF BD is U+FFFD in UTF-8, so both names look the same once the byte FF has been
         // replaced by that character.
         Put(dir + "/a\xFF");
         Put(dir + "/a\xEF\xBF\xBD");
         return std::string();
     },
     [](WindowFixture& f, const std::string& dir) {
         f.Dialog.SetNextPath(QString::fromStdString(dir) + QStringLiteral("/a") +
                              QChar::ReplacementCharacter);
         f.Get<QPushButton>("cmdBrowse").click();
         // Pressed after the refused choice to show that no target was left behind by it.
         PressOverwrite(f);
     },
     [](WindowFixture& f, const std::string& dir) {
         QVERIFY(SaidSomethingWith(f, QStringLiteral("cannot give this file's name exactly")));
         QCOMPARE(f.Get<QLineEdit>("txtFile").text(), QString());
         QVERIFY(Untouched(dir + "/a\xFF"));
         QVERIFY(Untouched(dir + "/a\xEF\xBF\xBD"));
     }},
    {"Delete file refuses a name whose folder was swapped during the question",
     [](const std::string& dir) {
         // Both folders hold a file of the same name, so the path leads to an existing file before
         // and after the swap.
         fs::create_directory(dir + "/d");
         fs::create_directory(dir + "/other");
         Put(dir + "/d/important");
         Put(dir + "/other/important");
         return dir + "/d/important";
     },
     [](WindowFixture& f, const std::string& dir) {
         f.Messages.OnShow([dir](const MessageRequest& shown) {
             // Boxes with only an OK button also reach this handler. A second swap would throw,
             // since a link cannot be renamed onto the folder d.old.
             if (shown.Buttons != velloran::platform::MessageButtons::Ok) {
                 SwapFolder(dir);
             }
         });
         f.Messages.ScriptAnswer(MessageAnswer::Yes);
         f.Get<QPushButton>("Command1").click();
     },
     [](WindowFixture& f, const std::string& dir) {
         QVERIFY(Untouched(dir + "/other/important"));
         QVERIFY(Untouched(dir + "/d.old/important"));
         QVERIFY(SaidSomethingWith(f, QStringLiteral("no longer belongs to the file that was")));
     }},
    {"the deletion after a job's question leaves the names replaced while it was open",
     [](const std::string& dir) {
         fs::create_directory(dir + "/d");
         Put(dir + "/d/a");
         Put(dir + "/d/b");
         Put(dir + "/c");
         return std::string();
     },
     [](WindowFixture& f, const std::string& dir) {
         // One file inside a folder and one named directly, each moved away and replaced by
         // another file of that name before the Yes.
         f.Window->ShowTargets({dir + "/d", dir + "/c"});
         f.Messages.OnShow([dir](const MessageRequest& shown) {
             // This question comes after the overwrite, so the files moved away here already hold
             // zeros and the ones put in their place hold kOld.
             if (shown.Title == QStringLiteral("Shred complete")) {
                 fs::rename(dir + "/d/a", dir + "/a.overwritten");
                 fs::rename(dir + "/c", dir + "/c.overwritten");
                 Put(dir + "/d/a");
                 Put(dir + "/c");
             }
         });
         f.Get<QLineEdit>("txtPasses").setText(QStringLiteral("1"));
         f.Messages.ScriptAnswer(MessageAnswer::Yes);  // the confirmation
         f.Messages.ScriptAnswer(MessageAnswer::Yes);  // delete them now
         f.Get<QPushButton>("cmdWipe").click();
     },
     [](WindowFixture& f, const std::string& dir) {
         QVERIFY(Untouched(dir + "/d/a"));
         QVERIFY(Untouched(dir + "/c"));
         QVERIFY(Zeroed(dir + "/a.overwritten"));
         QVERIFY(Zeroed(dir + "/c.overwritten"));
         // The control: b was not replaced, so its removal shows that the Yes was acted on and
         // that a and c were spared one by one.
         QVERIFY(!fs::exists(dir + "/d/b"));
         QVERIFY(SaidSomethingWith(f, QStringLiteral("/d/a: Not deleted: this name was added or "
                                                     "replaced after the overwrite")));
         QVERIFY(SaidSomethingWith(f, QStringLiteral("/c: Not deleted: this name was added")));
     }},
    {"the deletion after one file's question leaves a file put in its name's place",
     [](const std::string& dir) {
         Put(dir + "/report");
         return dir + "/report";
     },
     [](WindowFixture& f, const std::string& dir) {
         f.Messages.OnShow([dir](const MessageRequest& shown) {
             if (shown.Title == QStringLiteral("Shred complete")) {
                 fs::rename(dir + "/report", dir + "/report.overwritten");
                 Put(dir + "/report");
             }
         });
         f.Get<QLineEdit>("txtPasses").setText(QStringLiteral("1"));
         f.Messages.ScriptAnswer(MessageAnswer::Yes);  // the confirmation
         f.Messages.ScriptAnswer(MessageAnswer::Yes);  // delete it now
         f.Get<QPushButton>("cmdWipe").click();
     },
     [](WindowFixture& f, const std::string& dir) {
         QVERIFY(Untouched(dir + "/report"));
         QVERIFY(Zeroed(dir + "/report.overwritten"));
         QCOMPARE(f.Messages.Shown().back().Text,
                  QStringLiteral("The file was overwritten but could not be deleted:\nThe name "
                                 "no longer belongs to the file that was checked, so it was left "
                                 "as it is."));
         // The status line must tell the half success too: overwritten, yet not deleted.
         QCOMPARE(f.Get<QLabel>("lblStatus").text(),
                  QStringLiteral("File overwritten, but could not be deleted."));
     }},
    {"a file put in the name's place during the confirmation is left as it is",
     [](const std::string& dir) {
         Put(dir + "/report");
         return dir + "/report";
     },
     [](WindowFixture& f, const std::string& dir) {
         f.Messages.OnShow([dir](const MessageRequest& shown) {
             // Swapped before anything is written, so both the confirmed file and its replacement
             // must keep their bytes.
             if (shown.Title == QStringLiteral("Confirm overwrite")) {
                 fs::rename(dir + "/report", dir + "/report.confirmed");
                 Put(dir + "/report");
             }
         });
         PressOverwrite(f);
     },
     [](WindowFixture& f, const std::string& dir) {
         QVERIFY(Untouched(dir + "/report"));
         QVERIFY(Untouched(dir + "/report.confirmed"));
         QVERIFY(SaidSomethingWith(f, QStringLiteral("Could not overwrite the file")));
     }},
    {"a file removed during the confirmation is said to have failed",
     [](const std::string& dir) {
         Put(dir + "/report");
         return dir + "/report";
     },
     [](WindowFixture& f, const std::string& dir) {
         f.Messages.OnShow([dir](const MessageRequest& shown) {
             if (shown.Title == QStringLiteral("Confirm overwrite")) {
                 fs::remove(dir + "/report");
             }
         });
         PressOverwrite(f);
     },
     [](WindowFixture& f, const std::string& dir) {
         // Also catches an overwrite that creates a missing file when it opens the name.
         QVERIFY(!fs::exists(dir + "/report"));
         QVERIFY(SaidSomethingWith(f, QStringLiteral("Could not overwrite the file:\n") +
                                          QString::fromStdString(dir) +
                                          QStringLiteral("/report: That file does not exist.")));
         QCOMPARE(f.Get<QLabel>("lblStatus").text(), QStringLiteral("Failed."));
     }},
    {"an overwrite opens nothing through a folder swapped for a link during the confirmation",
     [](const std::string& dir) {
         fs::create_directory(dir + "/d");
         fs::create_directory(dir + "/other");
         Put(dir + "/d/important");
         Put(dir + "/other/important");
         return dir + "/d/important";
     },
     [](WindowFixture& f, const std::string& dir) {
         // The link stands for one to /dev, where merely opening a name (a watchdog) acts.
         gOpenWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
         QVERIFY(gOpenWatch >= 0);
         // Added after Arrange, so the opens made by Put are not counted. A watch on a folder also
         // reports opens of the files directly in it.
         QVERIFY(::inotify_add_watch(gOpenWatch, (dir + "/other").c_str(), IN_OPEN) >= 0);
         f.Messages.OnShow([dir](const MessageRequest& shown) {
             if (shown.Title == QStringLiteral("Confirm overwrite")) {
                 SwapFolder(dir);
             }
         });
         PressOverwrite(f);
     },
     [](WindowFixture& f, const std::string& dir) {
         char events[4096];
         // Has to come before Untouched, which opens other/important itself. With no event queued
         // the non-blocking read returns -1 instead of waiting; any open gives a positive count.
         // The buffer must have room for an event with the longest file name, because a read into
         // one too small fails with -1 as well.
         const ssize_t opened = ::read(gOpenWatch, events, sizeof events);
         ::close(gOpenWatch);
         QCOMPARE(opened, ssize_t{-1});
         QVERIFY(Untouched(dir + "/other/important"));
         QVERIFY(Untouched(dir + "/d.old/important"));
         QVERIFY(SaidSomethingWith(f, QStringLiteral("Could not overwrite the file")));
     }},
};

}  // namespace

// Runs the table through Qt Test, which pairs the function ending in _data with the test of the
// same name and calls the test once per row.
class WrongFileTest : public QObject {
    Q_OBJECT

private slots:
    void touchesOnlyTheNamedFile_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i) {
            // Only the index travels through the data table, so Row need not be a type that Qt's
            // meta-type system knows. The name is the tag shown with a failure.
            QTest::newRow(kRows[i].Name) << i;
        }
    }

    void touchesOnlyTheNamedFile() {
        QFETCH(int, row);
        velloran::testing::ByteExactTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const std::string dir = temporary.path().toStdString();
        const std::string commandLine = kRows[row].Arrange(dir);
        // Built after Arrange so that the files exist when the window starts, and declared after
        // the folder so that the window is destroyed before it.
        WindowFixture f(commandLine);
        // A failed QVERIFY or QCOMPARE inside a row's function returns from that function only, so
        // Check still runs after an Act that stopped early.
        kRows[row].Act(f, dir);
        kRows[row].Check(f, dir);
    }
};

VELLORAN_TEST_CLASS(WrongFileTest)
#include "wrong_file_test.moc"
