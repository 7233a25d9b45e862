// Stopping a run from the window: the overwrite button (which reads "Stop" during a run), Escape
// and the close button each ask first, and a Yes stops the run after the chunk it is writing.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <string>
#include <vector>

#include "velloran/run/overwrite_run.h"
#include "window_fixture.h"

using velloran::ChunkSize;
using velloran::platform::MessageAnswer;
using velloran::platform::MessageButtons;
using velloran::platform::MessageIcon;
using velloran::platform::MessageRequest;
using velloran::testing::BarColumns;
using velloran::testing::kOriginalByte;
using velloran::testing::ReadFile;
using velloran::testing::WindowFixture;
using velloran::testing::WriteFile;

namespace {

constexpr int kChunks = 4;

const MessageRequest kStopQuestion = {
    QStringLiteral("Stop overwriting? Part of the file still holds its old contents: the first "
                   "pass is not complete."),
    MessageIcon::Warning,
    MessageButtons::YesNoDefaultNo,
    {}};

enum class Entry { StopButton, Escape, CloseButton, ExitMenu };

}  // namespace

class StopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stopDuringARun_data();
    void stopDuringARun();
    // A job of three files stopped in the second: the question and the status count the files
    // complete and the passes of the file being written, not a share of the whole job.
    void stopDuringAJob_data();
    void stopDuringAJob();
    void betweenRunsNothingIsAsked();
    // While the failure box of a run is on the screen the run has not ended: the window stays
    // busy until the box is closed.
    void theFailureBoxIsShownWhileBusy();

private:
    QTemporaryDir dir_;
};

void StopTest::initTestCase() {
    QVERIFY(dir_.isValid());
}

void StopTest::stopDuringARun_data() {
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<MessageAnswer>("answer");

    QTest::newRow("Stop button, Yes") << Entry::StopButton << MessageAnswer::Yes;
    QTest::newRow("Escape, Yes") << Entry::Escape << MessageAnswer::Yes;
    QTest::newRow("close button, Yes, closes once stopped")
        << Entry::CloseButton << MessageAnswer::Yes;
    QTest::newRow("Stop button, No, runs on") << Entry::StopButton << MessageAnswer::No;
    QTest::newRow("close button, No, runs on and stays") << Entry::CloseButton << MessageAnswer::No;
    QTest::newRow("File > Exit, Yes, ends once stopped") << Entry::ExitMenu << MessageAnswer::Yes;
    QTest::newRow("File > Exit, No, runs on and stays") << Entry::ExitMenu << MessageAnswer::No;
}

void StopTest::stopDuringARun() {
    QFETCH(Entry, entry);
    QFETCH(MessageAnswer, answer);
    const QString target = dir_.filePath(QStringLiteral("old notes.bin"));
    WriteFile(target, qint64{kChunks} * ChunkSize);
    WindowFixture f;
    QVERIFY(f.ShowActive());
    f.Get<QLineEdit>("txtFile").setText(target);
    f.Get<QLineEdit>("txtPasses").setText(QStringLiteral("1"));

    // Asked just before the second chunk is written; a Yes lets that chunk finish.
    QString caption;
    int exitsDuringRun = -1;
    f.Files.OnWrite = [&](int write) {
        if (write != 2) {
            return;
        }
        auto& button = f.Get<QPushButton>("cmdWipe");
        caption = button.text();
        switch (entry) {
            case Entry::StopButton:
                button.click();
                break;
            case Entry::Escape:
                QTest::keyClick(f.Window.get(), Qt::Key_Escape);
                break;
            case Entry::CloseButton:
                f.Window->close();
                break;
            case Entry::ExitMenu:
                f.Get<QAction>("mnuExit").trigger();
                // Not before the run has stopped: the file would be left with no word.
                exitsDuringRun = f.Exit.Calls();
                break;
        }
    };
    f.Messages.ScriptAnswer(MessageAnswer::Yes);  // the confirmation
    f.Messages.ScriptAnswer(answer);              // the stop question
    f.Messages.ScriptAnswer(MessageAnswer::No);   // the deletion after a complete run

    f.Get<QPushButton>("cmdWipe").click();

    QCOMPARE(caption, QStringLiteral("&Stop"));
    const auto& shown = f.Messages.Shown();
    QVERIFY(shown.size() >= 2);
    QCOMPARE(shown[1], kStopQuestion);
    const QByteArray contents = ReadFile(target);
    QCOMPARE(contents.size(), qsizetype{kChunks} * ChunkSize);
    const int width = f.BarImage().width();
    if (answer == MessageAnswer::Yes) {
        // No completion question; the two chunks written stay written, the rest as it was.
        QCOMPARE(shown.size(), std::size_t{2});
        // What is true after the stop: the first pass was not complete.
        QCOMPARE(f.Get<QLabel>("lblStatus").text(),
                 QStringLiteral("Stopped during pass 1 of 1: part of the file still holds its "
                                "old contents."));
        QCOMPARE(BarColumns(f.BarImage()), (2 * width + kChunks - 1) / kChunks);
        QCOMPARE(contents.left(2 * ChunkSize), QByteArray(2 * ChunkSize, '\0'));
        QCOMPARE(contents.mid(2 * ChunkSize), QByteArray((kChunks - 2) * ChunkSize, kOriginalByte));
        QCOMPARE(f.Window->isVisible(), entry != Entry::CloseButton);
    } else {
        QCOMPARE(shown.size(), std::size_t{3});
        QCOMPARE(shown[2], velloran::testing::Completion(target));
        QCOMPARE(BarColumns(f.BarImage()), width);
        QCOMPARE(contents, QByteArray(kChunks * ChunkSize, '\0'));
        QVERIFY(f.Window->isVisible());
    }
    if (entry == Entry::ExitMenu) {
        QCOMPARE(exitsDuringRun, 0);
        QCOMPARE(f.Exit.Calls(), answer == MessageAnswer::Yes ? 1 : 0);
    }
    // The window is idle again: the button starts runs, the inputs take changes.
    QCOMPARE(f.Get<QPushButton>("cmdWipe").text(), QStringLiteral("Ove&rwrite File"));
    QVERIFY(f.Get<QLineEdit>("txtFile").isEnabled());
    QCOMPARE(f.Window->cursor().shape(), Qt::ArrowCursor);
}

void StopTest::stopDuringAJob_data() {
    QTest::addColumn<int>("passes");
    QTest::addColumn<bool>("zeros");
    // Asked just before this write of the job (four chunks a pass and a file).
    QTest::addColumn<int>("askAt");
    QTest::addColumn<MessageAnswer>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("status");

    const QString partly = QStringLiteral(
        "Stop overwriting? 1 of 3 files are complete. Part of second.bin still holds its old "
        "contents: its first pass is not complete.");
    QTest::newRow("first pass of the second file, Yes")
        << 1 << false << 6 << MessageAnswer::Yes << partly
        << "Stopped. 1 of 3 files were complete. second.bin was stopped during pass 1 of 1: part "
           "of it still holds its old contents.";
    QTest::newRow("second pass of the second file, Yes")
        << 2 << false << 14 << MessageAnswer::Yes
        << "Stop overwriting? 1 of 3 files are complete. second.bin has 1 of 2 passes complete: "
           "every byte of it has been overwritten at least once."
        << "Stopped. 1 of 3 files were complete. second.bin was stopped after 1 of 2 passes: "
           "every byte of it was overwritten at least once.";
    QTest::newRow("the pass of zeros after one pass, Yes")
        << 1 << true << 14 << MessageAnswer::Yes
        << "Stop overwriting? 1 of 3 files are complete. second.bin has 1 of 2 passes complete: "
           "every byte of it has been overwritten at least once."
        << "Stopped. 1 of 3 files were complete. second.bin was stopped after 1 of 2 passes: "
           "every byte of it was overwritten at least once.";
    QTest::newRow("first pass of the second file, No, runs on")
        << 1 << false << 6 << MessageAnswer::No << partly << "Done: 3 complete.";
}

void StopTest::stopDuringAJob() {
    QFETCH(int, passes);
    QFETCH(bool, zeros);
    QFETCH(int, askAt);
    QFETCH(MessageAnswer, answer);
    QFETCH(QString, question);
    QFETCH(QString, status);
    std::vector<std::string> files;
    for (const char* name : {"first.bin", "second.bin", "third.bin"}) {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        WriteFile(path, qint64{kChunks} * ChunkSize);
        files.push_back(path.toStdString());
    }
    WindowFixture f;
    f.Window->ShowTargets(files);
    f.Get<QLineEdit>("txtPasses").setText(QString::number(passes));
    f.Get<QAction>("mnuZeros").setChecked(zeros);
    f.Files.OnWrite = [&](int write) {
        if (write == askAt) {
            f.Get<QPushButton>("cmdWipe").click();
        }
    };
    f.Messages.ScriptAnswer(MessageAnswer::Yes);  // the confirmation
    f.Messages.ScriptAnswer(answer);              // the stop question
    f.Messages.ScriptAnswer(MessageAnswer::No);   // the deletion after a complete job
    f.Get<QPushButton>("cmdWipe").click();

    const auto& shown = f.Messages.Shown();
    QVERIFY(shown.size() >= 2);
    QCOMPARE(shown[1].Text, question);
    QCOMPARE(shown[1].Buttons, MessageButtons::YesNoDefaultNo);
    QCOMPARE(shown.size(), std::size_t{answer == MessageAnswer::Yes ? 2u : 3u});
    QCOMPARE(f.Get<QLabel>("lblStatus").text(), status);
    // The third file is untouched after a stop in the second.
    QCOMPARE(ReadFile(dir_.filePath(QStringLiteral("third.bin"))).startsWith(kOriginalByte),
             answer == MessageAnswer::Yes);
}

void StopTest::betweenRunsNothingIsAsked() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    QTest::keyClick(f.Window.get(), Qt::Key_Escape);
    QVERIFY(f.Messages.Shown().empty());
    QVERIFY(f.Window->close());
    QVERIFY(f.Messages.Shown().empty());
}

void StopTest::theFailureBoxIsShownWhileBusy() {
    const QString target = dir_.filePath(QStringLiteral("old notes.bin"));
    WriteFile(target, qint64{kChunks} * ChunkSize);
    WindowFixture f;
    f.Get<QLineEdit>("txtFile").setText(target);
    f.Files.WriteError = EIO;
    struct {
        bool Shown = false;
        QString Caption;
        bool FieldEnabled = true;
        bool BrowseEnabled = true;
    } seen;
    f.Messages.OnShow([&](const MessageRequest& request) {
        if (request.Icon == MessageIcon::Error) {
            seen = {true, f.Get<QPushButton>("cmdWipe").text(),
                    f.Get<QLineEdit>("txtFile").isEnabled(),
                    f.Get<QPushButton>("cmdBrowse").isEnabled()};
        }
    });
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Get<QPushButton>("cmdWipe").click();

    QVERIFY(seen.Shown);
    QCOMPARE(seen.Caption, QStringLiteral("&Stop"));
    QVERIFY(!seen.FieldEnabled);
    QVERIFY(!seen.BrowseEnabled);
    QCOMPARE(f.Get<QPushButton>("cmdWipe").text(), QStringLiteral("Ove&rwrite File"));
    QVERIFY(f.Get<QLineEdit>("txtFile").isEnabled());
}

VELLORAN_TEST_CLASS(StopTest)
#include "stop_test.moc"
