// "Overwrite File": its checks, the confirmation, the run, and the deletion afterwards, as the
// sequence of boxes the user sees and what the window and the file look like afterwards.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "test_files.h"
#include "window_fixture.h"

using velloran::platform::MessageAnswer;
using velloran::platform::MessageButtons;
using velloran::platform::MessageIcon;
using velloran::platform::MessageRequest;
using velloran::testing::BarColumns;
using velloran::testing::Completion;
using velloran::testing::FolderCall;
using velloran::testing::kOriginalByte;
using velloran::testing::ReadFile;
using velloran::testing::Warning;
using velloran::testing::WindowFixture;
using velloran::testing::WriteFile;

namespace {

// The value picks the check pressOverwrite() makes on the target. Untouched compares it with its
// original bytes, Overwritten with as many bytes of Fill, Emptied wants an existing file of length
// zero, and Gone wants no file under that name.
enum class FileAfter { Untouched, Overwritten, Emptied, Gone };
// Unchanged stands for the quarter-full bar that pressOverwrite() sets before the press, so it
// differs from both Empty and Full.
enum class BarAfter { Unchanged, Empty, Full };

// One row of the table: what is set up before the press comes first, what is expected afterwards
// starts at Shown. Rows use designated initializers, which C++ accepts only in declaration order,
// so moving a member breaks the rows that name it.
struct WipeCase {
    QString PathField{};
    // The target file's length before the press; -1: there is no file.
    int Size = 100000;
    // Kept as text because the rows also type things that are no valid count, such as "abc" or
    // "2.5".
    QString Passes = QStringLiteral("3");
    // Index into cboPattern, with -1 for no selection. The rows rely on 0 being zeros, 1 ones, 3
    // random letters and numbers, 5 a custom byte and 6 a custom text.
    int Pattern = 0;
    QString Custom{};
    // Options > "Finish with a pass of zeros" checked.
    bool Zeros = false;
    // Queued in this order before the press. A row may hold more answers than the run has
    // questions; the leftover then goes unused.
    QList<MessageAnswer> Answers{};
    // An errno value that the file writes fail with; without one they go through.
    std::optional<int> WriteError{};
    // The deletion's system call made to fail, and how.
    std::optional<std::pair<FolderCall, int>> DeleteFailure{};

    // The complete list of boxes in order: one too many, one too few or a different text fails the
    // row.
    QList<MessageRequest> Shown{};
    // The control with the focus afterwards; the press starts with it on cmdWipe. Empty: not
    // looked at.
    QString Focus{};
    // The same text pressOverwrite() puts in the status line before the press, so a row that
    // leaves this out expects the status not to be touched. Change both together.
    QString Status = QStringLiteral("Before.");
    BarAfter Bar = BarAfter::Unchanged;
    FileAfter File = FileAfter::Untouched;
    // Looked at just for FileAfter::Overwritten.
    char Fill = 0;
    // Empty: the field keeps what it held.
    std::optional<QString> PathFieldAfter{};
};

MessageRequest Confirmation(const QString& path, const QString& what, const QString& passes) {
    return {"This will permanently overwrite the contents of:\n\n" + path + "\n\nwith " + what +
                ", " + passes + " time(s). This cannot be undone.\nContinue?",
            MessageIcon::Warning, MessageButtons::YesNo, QStringLiteral("Confirm overwrite")};
}

// The confirmation of a job with a last pass of zeros.
MessageRequest ZerosConfirmation(const QString& path, const QString& what, const QString& passes) {
    // Besides the extra clause, this text has a blank line before "Continue?" where Confirmation()
    // has a single line break, so the two can't share one ending.
    return {"This will permanently overwrite the contents of:\n\n" + path + "\n\nwith " + what +
                ", " + passes +
                " time(s), then once with zeros. This cannot be undone.\n\nContinue?",
            MessageIcon::Warning, MessageButtons::YesNo, QStringLiteral("Confirm overwrite")};
}

}  // namespace

// Lets QTest store a WipeCase in a data column and QFETCH take it out again. The macro specializes
// a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(WipeCase)

class OverwriteCommandTest : public QObject {
    Q_OBJECT

private slots:
    // QTest finds these slots by name: initTestCase() runs once at the start, init() before each
    // test and each data row, and a slot ending in _data fills the table for the slot it is named
    // after.
    void initTestCase();
    void init();

    void pressOverwrite_data();
    void pressOverwrite();
    void runKeepsTheWindowAlive();
    void pressDuringARunIsIgnored();
    void aNameThatIsNotUtf8ReachesItsOwnFile();

private:
    // Fills in the window's fields, then presses "Overwrite File" with the focus on it.
    static void Press(WindowFixture& f, const QString& path, const QString& passes, int pattern,
                      const QString& custom);

    // One folder serves the whole class, so files left in it are still there for the next test
    // unless init() removes them.
    velloran::testing::ByteExactTemporaryDir dir_;
    // The target's name holds a blank, which every message must show as it stands.
    QString target_;
};

void OverwriteCommandTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Set here because pressOverwrite_data() builds its expected texts from this path, and QTest
    // calls the data slots after initTestCase().
    target_ = dir_.filePath(QStringLiteral("old notes.bin"));
}

void OverwriteCommandTest::init() {
    // The result is ignored, since removing fails when an earlier row already deleted the file.
    // What counts is the check that follows: no row may start with another row's target.
    QFile::remove(target_);
    QVERIFY(!QFile::exists(target_));
}

void OverwriteCommandTest::Press(WindowFixture& f, const QString& path, const QString& passes,
                                 int pattern, const QString& custom) {
    f.Get<QLineEdit>("txtFile").setText(path);
    f.Get<QLineEdit>("txtPasses").setText(passes);
    f.Get<QComboBox>("cboPattern").setCurrentIndex(pattern);
    f.Get<QLineEdit>("txtCustom").setText(custom);
    auto& button = f.Get<QPushButton>("cmdWipe");
    // click() does not move the focus itself, so it is put on the button first. A focus found
    // elsewhere afterwards was then moved by the window's own code.
    button.setFocus();
    // Runs the click handler before it returns, so callers can look at the finished outcome on
    // their next line.
    button.click();
}

// The rows follow the course of a press: refused input, the confirmation, the run, the deletion,
// and then jobs with a last pass of zeros. Each row names just what differs from the defaults in
// WipeCase.
void OverwriteCommandTest::pressOverwrite_data() {
    QTest::addColumn<WipeCase>("c");
    const QString file = target_;
    // Matches the default Size of 100000 and the default of 3 passes; a row that changes either
    // needs its own text.
    const QString done3 = QStringLiteral("Done. Overwrote 100,000 bytes x 3 pass(es) with ");

    QTest::newRow("empty path field") << WipeCase{
        .PathField = "", .Shown = {Warning("Choose a file first.")}, .Focus = "cmdWipe"};
    QTest::newRow("path field of blanks only") << WipeCase{
        .PathField = "   ", .Shown = {Warning("Choose a file first.")}, .Focus = "cmdWipe"};
    // Both fields are wrong here, and the single expected box fixes which check goes first.
    QTest::newRow("empty path comes before a bad pass count")
        << WipeCase{.PathField = "",
                    .Passes = "0",
                    .Shown = {Warning("Choose a file first.")},
                    .Focus = "cmdWipe"};
    // The target is still created with its default size, although the path names another file. The
    // row therefore also shows that the target is left alone.
    QTest::newRow("missing file") << WipeCase{.PathField = dir_.filePath("missing.bin"),
                                              .Shown = {Warning("That file does not exist.")},
                                              .Focus = "cmdWipe"};
    QTest::newRow("folder instead of a file")
        << WipeCase{.PathField = dir_.path(),
                    .Shown = {velloran::testing::FolderRefusal()},
                    .Focus = "cmdWipe"};
    // A bad pass count moves the focus to the field to correct, unlike the path refusals above,
    // which leave it on the button.
    QTest::newRow("pass count of zero")
        << WipeCase{.PathField = file,
                    .Passes = "0",
                    .Shown = {Warning("Enter a number of passes (1 or more).")},
                    .Focus = "txtPasses"};
    QTest::newRow("pass count that is no number")
        << WipeCase{.PathField = file,
                    .Passes = "abc",
                    .Shown = {Warning("Enter a number of passes (1 or more).")},
                    .Focus = "txtPasses"};
    // A prefix with no digits after it must not pass as the value zero.
    QTest::newRow("custom byte that is no byte")
        << WipeCase{.PathField = file,
                    .Pattern = 5,
                    .Custom = "0x",
                    .Shown = {Warning(
                        "Enter a byte value in hex from 00 to FF (for example AA, 0x55 or &H7F).")},
                    .Focus = "txtCustom"};
    QTest::newRow("empty custom text")
        << WipeCase{.PathField = file,
                    .Pattern = 6,
                    .Shown = {Warning("Enter the text to overwrite the file with.")},
                    .Focus = "txtCustom"};
    // Index -1 clears the combo box selection. The focus is expected to stay on the button here,
    // not to go to the combo box.
    QTest::newRow("no pattern selected")
        << WipeCase{.PathField = file,
                    .Pattern = -1,
                    .Shown = {Warning("Choose what to overwrite the file with.")},
                    .Focus = "cmdWipe"};

    QTest::newRow("No at the confirmation writes nothing")
        << WipeCase{.PathField = file,
                    .Answers = {MessageAnswer::No},
                    .Shown = {Confirmation(file, "zeros (0x00)", "3")},
                    .Focus = "cmdWipe"};
    // The box must quote the trimmed path, while PathFieldAfter is left out, so the field is
    // compared with the text including its blanks.
    QTest::newRow("blanks around the path are trimmed, the field keeps them")
        << WipeCase{.PathField = "  " + file + "  ",
                    .Answers = {MessageAnswer::No},
                    .Shown = {Confirmation(file, "zeros (0x00)", "3")}};
    // 2.5 has to appear as 2, not 3: a half is not simply rounded up.
    QTest::newRow("fractional pass count is shown rounded")
        << WipeCase{.PathField = file,
                    .Passes = "2.5",
                    .Pattern = 3,
                    .Answers = {MessageAnswer::No},
                    .Shown = {Confirmation(file, "random letters and numbers", "2")}};
    // Two digits without a prefix are enough, and lower case "aa" is shown as 0xAA.
    QTest::newRow("custom byte is described in the confirmation")
        << WipeCase{.PathField = file,
                    .Pattern = 5,
                    .Custom = "aa",
                    .Answers = {MessageAnswer::No},
                    .Shown = {Confirmation(file, "the byte 0xAA", "3")}};
    // Unlike the path, this text is not trimmed: three blanks count as a text, and the file must
    // read back as 100,000 blanks.
    QTest::newRow("custom text of blanks is written as typed") << WipeCase{
        .PathField = file,
        .Passes = "1",
        .Pattern = 6,
        .Custom = "   ",
        .Answers = {MessageAnswer::Yes, MessageAnswer::No},
        .Shown = {Confirmation(file, "the text \"   \" (repeated)", "1"), Completion(file)},
        .Status = "Done. Overwrote 100,000 bytes x 1 pass(es) with custom text (repeated).",
        .Bar = BarAfter::Full,
        .File = FileAfter::Overwritten,
        .Fill = ' '};

    // Nothing is written, so Untouched also demands that the file was not opened for writing. The
    // bar still ends full.
    QTest::newRow("empty file asks no completion question")
        << WipeCase{.PathField = file,
                    .Size = 0,
                    .Answers = {MessageAnswer::Yes},
                    .Shown = {Confirmation(file, "zeros (0x00)", "3")},
                    .Status = "File is empty - nothing to overwrite.",
                    .Bar = BarAfter::Full};
    // The very first write fails, so the file keeps its original bytes. The bar is expected to go
    // back to empty, not to stay at the quarter it had before.
    QTest::newRow("failed run is reported and offers no deletion")
        << WipeCase{.PathField = file,
                    .Answers = {MessageAnswer::Yes},
                    .WriteError = ENOSPC,
                    .Shown = {Confirmation(file, "zeros (0x00)", "3"),
                              {"Could not overwrite the file:\nPass 1 of 3: write at offset 0: No "
                               "space left on device",
                               MessageIcon::Error,
                               MessageButtons::Ok,
                               {}}},
                    .Status = "Failed.",
                    .Bar = BarAfter::Empty};
    QTest::newRow("No at the completion keeps the overwritten file")
        << WipeCase{.PathField = file,
                    .Answers = {MessageAnswer::Yes, MessageAnswer::No},
                    .Shown = {Confirmation(file, "zeros (0x00)", "3"), Completion(file)},
                    .Status = done3 + "zeros (0x00).",
                    .Bar = BarAfter::Full,
                    .File = FileAfter::Overwritten,
                    .Fill = 0};
    // After the deletion the path field must be cleared. PathFieldAfter holds an empty string for
    // that, which is not the same as holding no value.
    QTest::newRow("Yes at the completion deletes the file")
        << WipeCase{.PathField = file,
                    .Pattern = 1,
                    .Answers = {MessageAnswer::Yes, MessageAnswer::Yes},
                    .Shown = {Confirmation(file, "ones (0xFF)", "3"),
                              Completion(file),
                              {"File deleted.", MessageIcon::Information, MessageButtons::Ok, {}}},
                    .Status = "File overwritten and deleted.",
                    .Bar = BarAfter::Empty,
                    .File = FileAfter::Gone,
                    .PathFieldAfter = ""};
    // The cut to length zero fails, so the file must keep its full length with the overwritten
    // bytes in it. Compare the row with the refused rename below, where the cut has already
    // happened.
    QTest::newRow("refused deletion keeps the file and quotes the error")
        << WipeCase{.PathField = file,
                    .Answers = {MessageAnswer::Yes, MessageAnswer::Yes},
                    .DeleteFailure = std::pair{FolderCall::Truncate, EBUSY},
                    .Shown = {Confirmation(file, "zeros (0x00)", "3"), Completion(file),
                              Warning("The file was overwritten but could not be deleted:\n"
                                      "ftruncate: Device or resource busy")},
                    .Status = "File overwritten, but could not be deleted.",
                    .Bar = BarAfter::Full,
                    .File = FileAfter::Overwritten,
                    .Fill = 0};

    // The real job, read back: the zeros come last whatever the pattern before them.
    for (const auto& [name, pattern, custom, what] :
         {std::tuple{"ones", 1, "", "ones (0xFF)"},
          std::tuple{"custom text", 6, "ab", "the text \"ab\" (repeated)"}}) {
        // Both patterns write bytes other than zero, so reading back zeros proves the extra pass
        // came last. The confirmation still says 2 passes, because the zeros are named separately.
        QTest::newRow(qPrintable(
            QStringLiteral("a last pass of zeros after %1 leaves zeros").arg(QLatin1String(name))))
            << WipeCase{.PathField = file,
                        .Passes = "2",
                        .Pattern = pattern,
                        .Custom = custom,
                        .Zeros = true,
                        .Answers = {MessageAnswer::Yes, MessageAnswer::No},
                        .Shown = {ZerosConfirmation(file, what, "2"), Completion(file)},
                        .Status = "Done: 1 complete.",
                        .Bar = BarAfter::Full,
                        .File = FileAfter::Overwritten,
                        .Fill = 0};
    }
    // The 3 passes and the one of zeros make the "pass 1 of 4" in the message. The second Yes is a
    // spare: were the deletion question asked, it would show up as an unexpected box. Unlike the
    // failed run without zeros, this one ends with a full bar and a warning.
    QTest::newRow("a job that overwrote nothing asks no deletion question")
        << WipeCase{.PathField = file,
                    .Zeros = true,
                    .Answers = {MessageAnswer::Yes, MessageAnswer::Yes},
                    .WriteError = ENOSPC,
                    .Shown = {ZerosConfirmation(file, "zeros (0x00)", "3"),
                              Warning("Not every file went as asked:\n\n" + file +
                                      ": pass 1 of 4: write at offset 0: No space left on "
                                      "device")},
                    .Status = "Done: 0 complete, 1 failed.",
                    .Bar = BarAfter::Full};
    // The rename comes after the cut, so when it fails the name is still there but the file has no
    // content left. The message and status must say so, as the overwritten bytes are gone too.
    QTest::newRow("deletion refused after emptying says the file was emptied")
        << WipeCase{.PathField = file,
                    .Answers = {MessageAnswer::Yes, MessageAnswer::Yes},
                    .DeleteFailure = std::pair{FolderCall::Rename, EPERM},
                    .Shown = {Confirmation(file, "zeros (0x00)", "3"), Completion(file),
                              Warning("The file was overwritten and emptied (cut to nothing), but "
                                      "its name could not be removed:\nrename: Operation not "
                                      "permitted")},
                    .Status =
                        "File overwritten and emptied (cut to nothing), but its name could "
                        "not be removed.",
                    .Bar = BarAfter::Full,
                    .File = FileAfter::Emptied};
}

// Sets up one row, presses once, then compares the boxes, focus, status, bar, fields and file. The
// failures and answers have to be in place before Press(), which returns when the whole run is
// over.
void OverwriteCommandTest::pressOverwrite() {
    QFETCH(WipeCase, c);
    if (c.Size >= 0) {
        WriteFile(target_, c.Size);
    }
    WindowFixture f;
    f.Files.WriteError = c.WriteError;
    if (c.DeleteFailure) {
        f.Folders.FailOn(c.DeleteFailure->first, 0, c.DeleteFailure->second);
    }
    for (MessageAnswer answer : c.Answers) {
        f.Messages.ScriptAnswer(answer);
    }
    f.Get<QAction>("mnuZeros").setChecked(c.Zeros);
    // The focus checks need an active window, as QApplication::focusWidget() is null without one.
    QVERIFY(f.ShowActive());
    // A bar and a status that no outcome of the press produces, so that leaving them shows.
    f.Window->ShowProgress(0.25);
    // Has to stay equal to the default of WipeCase::Status.
    f.Window->SetStatus("Before.");

    Press(f, c.PathField, c.Passes, c.Pattern, c.Custom);

    const auto& shown = f.Messages.Shown();
    // Comes before the loop because a failed QCOMPARE leaves the test, which keeps the indexing
    // below within the list.
    QCOMPARE(shown.size(), std::size_t(c.Shown.size()));
    for (qsizetype i = 0; i < c.Shown.size(); ++i) {
        QCOMPARE(shown[std::size_t(i)], c.Shown[i]);
        // Each box must belong to the main window.
        QCOMPARE(f.Messages.Owners()[std::size_t(i)], f.Window.get());
    }
    if (!c.Focus.isEmpty()) {
        QVERIFY(QApplication::focusWidget() != nullptr);
        QCOMPARE(QApplication::focusWidget()->objectName(), c.Focus);
    }
    QCOMPARE(f.Get<QLabel>("lblStatus").text(), c.Status);
    const int width = f.BarImage().width();
    // The quarter matches the 0.25 set before the press. With a bar 200 columns wide the three
    // outcomes are 50, 200 and 0.
    const int bar = c.Bar == BarAfter::Unchanged ? width / 4 : c.Bar == BarAfter::Full ? width : 0;
    QCOMPARE(BarColumns(f.BarImage()), bar);
    // Without a value in PathFieldAfter the field must still hold exactly what was typed, blanks
    // included.
    QCOMPARE(f.Get<QLineEdit>("txtFile").text(), c.PathFieldAfter.value_or(c.PathField));
    // The caption reads "&Stop" during a run, so this checks that it was put back, whatever the
    // outcome.
    QCOMPARE(f.Get<QPushButton>("cmdWipe").text(), QStringLiteral("Ove&rwrite File"));

    switch (c.File) {
        case FileAfter::Untouched:
            if (c.Size >= 0) {
                QCOMPARE(ReadFile(target_), QByteArray(c.Size, kOriginalByte));
            }
            // A run with a failing write has to open the file first, so the count says nothing
            // there. In the other untouched rows the file must not even have been opened for
            // writing.
            if (!c.WriteError) {
                QCOMPARE(f.Files.OpensForWriting, 0);
            }
            break;
        case FileAfter::Overwritten:
            // Compares the length as well: overwriting must neither grow nor shorten the file.
            QCOMPARE(ReadFile(target_), QByteArray(c.Size, c.Fill));
            break;
        case FileAfter::Emptied:
            // The name still being there is what sets Emptied apart from Gone.
            QVERIFY(QFile::exists(target_));
            QCOMPARE(ReadFile(target_), QByteArray());
            break;
        case FileAfter::Gone:
            QVERIFY(!QFile::exists(target_));
            break;
    }
}

// Looks at the window from inside the run through the OnWrite hook, which gets the number of the
// write about to happen, counted from 1. The findings go into sight and are checked after the run,
// since a failed QVERIFY inside the lambda would leave just the lambda.
void OverwriteCommandTest::runKeepsTheWindowAlive() {
    // Three chunks, one pass: the window is looked at just before the second chunk is written.
    WriteFile(target_, 3 * 65536);
    WindowFixture f;
    QVERIFY(f.ShowActive());

    // The defaults are values the checks below reject, so the test also fails if the hook is not
    // reached for the second write.
    struct Sight {
        bool Busy = false;
        QString Status;
        int Bar = -1;
        bool PostedEventRan = false;
        QStringList Enabled;
        bool Closed = true;
        bool StillVisible = false;
    } sight;
    bool postedEventRan = false;
    f.Files.OnWrite = [&](int write) {
        if (write == 1) {
            // A queued call waits until the window's thread handles events. If it has run by the
            // second write, the run let events through in between.
            QMetaObject::invokeMethod(
                f.Window.get(), [&] { postedEventRan = true; }, Qt::QueuedConnection);
            // Long enough that the window handles its events after this chunk.
            std::this_thread::sleep_for(2 * velloran::app::frmShred::kPumpInterval);
        } else if (write == 2) {
            sight.Busy = f.Get<QPushButton>("cmdWipe").text() == QLatin1String("&Stop");
            sight.Status = f.Get<QLabel>("lblStatus").text();
            sight.Bar = BarColumns(f.BarImage());
            sight.PostedEventRan = postedEventRan;
            // The run must disable all of these except cmdWipe, which serves as the Stop button
            // meanwhile.
            for (const char* name : {"cmdWipe", "cmdBrowse", "txtFile", "txtPasses", "cboPattern",
                                     "txtCustom", "Command1", "Command2"}) {
                if (f.Get<QWidget>(name).isEnabled()) {
                    sight.Enabled << name;
                }
            }
            // close() returns false when the window refuses to close.
            sight.Closed = f.Window->close();
            sight.StillVisible = f.Window->isVisible();
        }
    };
    // Answers the confirmation; the stop question and the completion question get no scripted
    // answer.
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    Press(f, target_, "1", 0, QString());

    QVERIFY(sight.Busy);
    // One of three equal chunks is done: 65536 of 196608 bytes, cut to 33%.
    QCOMPARE(sight.Status, QStringLiteral("Pass 1 of 1  -  33%"));
    const int width = f.BarImage().width();
    // A third of the width, rounded up: 200 columns give 202 / 3 = 67.
    QCOMPARE(sight.Bar, (width + 2) / 3);
    QVERIFY(sight.PostedEventRan);
    QCOMPARE(sight.Enabled, (QStringList{"cmdWipe"}));
    // Closing while the run works through the window only asks whether to stop; answered No,
    // the window stays, and it closes as usual once the run is over.
    QVERIFY(!sight.Closed);
    QVERIFY(sight.StillVisible);
    // The completion box came last, so the attempt to close did not stop the run.
    QCOMPARE(f.Messages.Shown().back().Title, QStringLiteral("Shred complete"));
    QVERIFY(f.Window->close());
}

// Calls the click handler a second time from within the run, just before the second of two chunks,
// and checks that this adds no box, no status change and no second run.
void OverwriteCommandTest::pressDuringARunIsIgnored() {
    WriteFile(target_, 2 * 65536);
    WindowFixture f;
    std::size_t shownDuringRun = 0;
    QString statusBefore;
    QString statusAfter;
    f.Files.OnWrite = [&](int write) {
        if (write == 2) {
            shownDuringRun = f.Messages.Shown().size();
            statusBefore = f.Get<QLabel>("lblStatus").text();
            // The button is disabled, so only a press already on its way can come through.
            f.Window->cmdWipe_Click();
            // Turns the count taken before the nested press into the number of boxes that press
            // added.
            shownDuringRun = f.Messages.Shown().size() - shownDuringRun;
            statusAfter = f.Get<QLabel>("lblStatus").text();
        }
    };
    // One Yes for the confirmation and one for the deletion. If the nested press asked something,
    // it would use up the second.
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    Press(f, target_, "1", 0, QString());

    QCOMPARE(shownDuringRun, std::size_t{0});
    QCOMPARE(statusAfter, statusBefore);
    // A nested run would have opened the file again, and its chunks would have raised the count of
    // writes above the two of this single pass.
    QCOMPARE(f.Files.OpensForWriting, 1);
    QCOMPARE(f.Files.Writes, 2);
    // The one press went on to its end: the second Yes went to the completion question.
    QCOMPARE(f.Messages.Shown().size(), std::size_t{3});
    // The boxes are the confirmation, the completion question and the report of the deletion, so
    // the file must be gone.
    QVERIFY(!QFile::exists(target_));
}

// A file name is bytes. One that is not valid UTF-8, given on the command line, must reach that
// file, not the look-alike whose name Qt's decoding would produce (U+FFFD for each bad byte), and
// be shown escaped.
void OverwriteCommandTest::aNameThatIsNotUtf8ReachesItsOwnFile() {
    const std::string folder = QFile::encodeName(dir_.path()).toStdString();
    // The n after \xfe ends the hex escape. A letter from a to f or a digit there would be read as
    // part of it.
    const std::string named = folder + "/bad\xff\xfename.txt";
    // EF BF BD is U+FFFD in UTF-8, here once for each of the two bad bytes.
    const std::string lookAlike = folder + "/bad\xEF\xBF\xBD\xEF\xBF\xBDname.txt";
    // Both files exist with the same content, so a mix-up would hit the wrong one instead of
    // failing as a missing file. Each temporary stream is closed at the end of its statement,
    // before the window starts.
    for (const std::string& path : {named, lookAlike}) {
        std::ofstream(path, std::ios::binary) << "old!";
    }

    // The name goes in as raw bytes. Press() is not used here, because it would put a QString into
    // the path field and replace the name given at the start.
    WindowFixture f(named);
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    QTest::mouseClick(&f.Get<QPushButton>("cmdWipe"), Qt::LeftButton);

    // The doubled backslashes stand for visible text: the box shows \xff and \xfe as four
    // characters each.
    QCOMPARE(f.Messages.Shown().front().Text, QStringLiteral("File to shred: ") + dir_.path() +
                                                  QStringLiteral("/bad\\xff\\xfename.txt"));
    QCOMPARE(f.Get<QLabel>("lblStatus").text(), QStringLiteral("File overwritten and deleted."));
    // std::filesystem takes the bytes as they are, while a check through a QString could end up at
    // the look-alike.
    QVERIFY(!std::filesystem::exists(named));
    std::ifstream in(lookAlike, std::ios::binary);
    // The look-alike must still hold its four bytes, which shows that the run touched neither its
    // content nor its name.
    QCOMPARE(std::string(std::istreambuf_iterator<char>(in), {}), std::string("old!"));
}

VELLORAN_TEST_CLASS(OverwriteCommandTest)
#include "overwrite_command_test.moc"
