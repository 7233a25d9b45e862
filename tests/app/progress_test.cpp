// One model of progress: the bar and the per cent stand for the whole run and never go back, a
// last pass of zeros is one more of the file's passes, a job's status names its file, and the time
// left shows once it can be told.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <optional>

#include "velloran/app/progress_bar.h"
#include "velloran/app/progress_model.h"
#include "window_fixture.h"

using std::chrono::seconds;
using velloran::RunPhase;
using velloran::RunProgress;
using velloran::app::FileRunShare;
using velloran::app::TimeLeft;
using velloran::app::TimeLeftText;
using velloran::platform::MessageAnswer;
using velloran::testing::BarColumns;
using velloran::testing::WindowFixture;
using velloran::testing::WriteFile;

namespace {

// File sizes here are whole multiples of this, and the expected statuses count on one write per
// chunk. A different write size would change how many sightings a run leaves.
constexpr int kChunk = 65536;

// What the window showed just before each write of a run.
struct Sighting {
    QString Status;
    // Measured in filled columns of the drawn bar, not read from a value, so a full bar equals the
    // width of its image.
    int Bar = 0;
};

// Records the window before each write, and moves its clock on by step after.
void Watch(WindowFixture& f, QList<Sighting>& seen, seconds step) {
    // The callback holds f and seen by reference, so both must outlive the run. It fires before
    // the bytes are written, so each sighting shows the progress left by the write before it.
    f.Files.OnWrite = [&f, &seen, step](int) {
        seen << Sighting{f.Get<QLabel>("lblStatus").text(), BarColumns(f.BarImage())};
        // Moved on only after the sighting: with a step of ten seconds, the second sighting is
        // taken ten seconds into the run, with one chunk done.
        f.Now += step;
    };
}

QStringList Statuses(const QList<Sighting>& seen) {
    QStringList statuses;
    for (const Sighting& sighting : seen) {
        statuses << sighting.Status;
    }
    return statuses;
}

}  // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. The other
// slots drive a whole window through a scripted run and check what was sighted on the way.
class ProgressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void fileRunAsOne_data();
    void fileRunAsOne();
    void timeLeft_data();
    void timeLeft();

    void finalZerosAreOneMorePassAndTheBarNeverGoesBack();
    void oneFileShowsItsTimeLeft();
    void jobNamesItsFileAndCountsTheWholeJob();
    void barTellsItsValueAtMostOnceASecond();

private:
    // Shared by the tests, so each one gives its file a name of its own.
    QTemporaryDir dir_;
};

// Runs once before the other slots; a failure here keeps them from running without a folder.
void ProgressTest::initTestCase() {
    QVERIFY(dir_.isValid());
}

void ProgressTest::fileRunAsOne_data() {
    QTest::addColumn<int>("passes");
    QTest::addColumn<bool>("zeros");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<int>("run");
    QTest::addColumn<bool>("verifying");
    QTest::addColumn<int>("runPass");
    QTest::addColumn<double>("runFraction");
    QTest::addColumn<int>("pass");
    QTest::addColumn<int>("filePasses");
    QTest::addColumn<int>("percent");

    // With no zeros to come, the run's own figures pass through unchanged, here and in the next
    // row, where reading back stays on the last pass.
    QTest::newRow("without zeros the run is the file's")
        << 3 << false << false << 1 << false << 2 << 0.5 << 2 << 3 << 50;
    QTest::newRow("reading back without zeros")
        << 3 << false << true << 1 << true << 3 << 0.9 << 3 << 3 << 90;
    // The zeros still to come count as a fourth pass, so three finished passes are 3/4, or 75%.
    QTest::newRow("chosen passes are three of four")
        << 3 << true << false << 1 << false << 3 << 1.0 << 3 << 4 << 75;
    // Three passes done and half of the fourth: 3.5/4 is 87.5%, rounded to 88.
    QTest::newRow("the zeros are pass four of four")
        << 3 << true << false << 2 << false << 1 << 0.5 << 4 << 4 << 88;
    // Four equal parts: two passes, the zeros and the reading back. The second run covers the last
    // two, so 0.75 of it is 1.5 parts, and (2 + 1.5)/4 rounds to 88%. Reading back adds weight but
    // no pass number, hence pass 3 of 3.
    QTest::newRow("zeros then reading back weigh a pass each")
        << 2 << true << true << 2 << true << 1 << 0.75 << 3 << 3 << 88;
    QTest::newRow("chosen passes before zeros and reading back")
        << 2 << true << true << 1 << false << 2 << 1.0 << 2 << 3 << 50;
}

void ProgressTest::fileRunAsOne() {
    QFETCH(int, passes);
    QFETCH(bool, zeros);
    QFETCH(bool, verify);
    QFETCH(int, run);
    QFETCH(bool, verifying);
    QFETCH(int, runPass);
    QFETCH(double, runFraction);
    FileRunShare share(passes, zeros, verify);
    // BeginRun has to be called for each run before Whole, as the share tells the chosen passes
    // from the zeros by how many runs have begun.
    for (int i = 0; i < run; ++i) {
        share.BeginRun();
    }
    RunProgress progress;
    progress.Phase = verifying ? RunPhase::Verifying : RunPhase::Writing;
    progress.Pass = runPass;
    // The run of zeros reports itself as a single pass, whatever number was chosen.
    progress.Passes = run == 2 ? 1 : passes;
    progress.Fraction = runFraction;
    progress.Percent = velloran::app::WholePercentOf(runFraction);
    const RunProgress whole = share.Whole(progress);
    // QTEST compares with the named column of the current row, which is why the three expected
    // columns are not fetched above.
    QTEST(static_cast<int>(whole.Pass), "pass");
    QTEST(static_cast<int>(whole.Passes), "filePasses");
    QTEST(whole.Percent, "percent");
    // Without zeros the first run is also the last; with them only the second is.
    QCOMPARE(share.LastRun(), !zeros || run == 2);
}

void ProgressTest::timeLeft_data() {
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<double>("share");
    QTest::addColumn<QString>("text");

    // Two seconds is too short to judge by, even with half done; three seconds is enough in the
    // fourth row.
    QTest::newRow("too soon to tell") << 2 << 0.5 << "";
    QTest::newRow("nothing done yet") << 60 << 0.0 << "";
    QTest::newRow("all done") << 60 << 1.0 << "";
    // The rest takes 3 x 0.75 / 0.25 = 9 seconds, rounded up to 10.
    QTest::newRow("seconds to the next five") << 3 << 0.25 << "about 10 seconds left";
    QTest::newRow("a minute") << 60 << 0.5 << "about 1 minute left";
    // 100 x 0.9 / 0.1 = 900 seconds, which is 15 minutes.
    QTest::newRow("minutes") << 100 << 0.1 << "about 15 minutes left";
    QTest::newRow("hours and a minute") << 7260 << 0.5 << "about 2 hours 1 minute left";
}

void ProgressTest::timeLeft() {
    QFETCH(int, elapsed);
    QFETCH(double, share);
    QFETCH(QString, text);
    std::chrono::steady_clock::time_point now{};
    // The start is taken from the clock at construction, so now may only be moved afterwards.
    const TimeLeft left([&now] { return now; });
    now += seconds(elapsed);
    const std::optional<seconds> estimate = left.Estimate(share);
    // No estimate becomes a null QString, which compares equal to the empty text in the rows.
    QCOMPARE(estimate ? TimeLeftText(*estimate) : QString(), text);
}

void ProgressTest::finalZerosAreOneMorePassAndTheBarNeverGoesBack() {
    // Two chunks a pass, two passes and then the zeros: six writes.
    const QString file = dir_.filePath(QStringLiteral("zeros.bin"));
    WriteFile(file, 2 * kChunk);
    WindowFixture f;
    QList<Sighting> seen;
    Watch(f, seen, seconds(0));
    f.Get<QAction>("mnuZeros").setChecked(true);
    f.Get<QLineEdit>("txtFile").setText(file);
    f.Get<QLineEdit>("txtPasses").setText(QStringLiteral("2"));
    // Answers are queued before the click because the whole run takes place inside it.
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Messages.ScriptAnswer(MessageAnswer::No);
    f.Get<QPushButton>("cmdWipe").click();

    // The first sighting precedes any progress and is dropped. The other five stand at 1/6 to 5/6:
    // 17, 33, 50, 67 and 83%.
    QCOMPARE(Statuses(seen).mid(1), (QStringList{"File 1 of 1: zeros.bin - Pass 1 of 3 - 17%",
                                                 "File 1 of 1: zeros.bin - Pass 1 of 3 - 33%",
                                                 "File 1 of 1: zeros.bin - Pass 2 of 3 - 50%",
                                                 "File 1 of 1: zeros.bin - Pass 2 of 3 - 67%",
                                                 "File 1 of 1: zeros.bin - Pass 3 of 3 - 83%"}));
    for (qsizetype i = 1; i < seen.size(); ++i) {
        QVERIFY2(seen[i].Bar >= seen[i - 1].Bar, qPrintable(seen[i].Status));
    }
    // No write follows the last one, so the full bar can only be checked after the run.
    QCOMPARE(BarColumns(f.BarImage()), f.BarImage().width());
}

void ProgressTest::oneFileShowsItsTimeLeft() {
    // Four chunks, one pass; ten seconds a chunk.
    const QString file = dir_.filePath(QStringLiteral("one.bin"));
    WriteFile(file, 4 * kChunk);
    WindowFixture f;
    QList<Sighting> seen;
    Watch(f, seen, seconds(10));
    f.Get<QLineEdit>("txtFile").setText(file);
    f.Get<QLineEdit>("txtPasses").setText(QStringLiteral("1"));
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Get<QPushButton>("cmdWipe").click();

    // At 25% ten seconds have passed, so 10 x 0.75 / 0.25 leaves 30.
    QCOMPARE(Statuses(seen).mid(1), (QStringList{"Pass 1 of 1  -  25%  -  about 30 seconds left",
                                                 "Pass 1 of 1  -  50%  -  about 20 seconds left",
                                                 "Pass 1 of 1  -  75%  -  about 10 seconds left"}));
}

void ProgressTest::jobNamesItsFileAndCountsTheWholeJob() {
    // Two files of two chunks, one pass each; ten seconds a chunk.
    QTemporaryDir folder;
    WriteFile(folder.filePath(QStringLiteral("a.bin")), 2 * kChunk);
    WriteFile(folder.filePath(QStringLiteral("b.bin")), 2 * kChunk);
    WindowFixture f;
    f.Window->ShowTargets({folder.filePath(QStringLiteral("a.bin")).toStdString(),
                           folder.filePath(QStringLiteral("b.bin")).toStdString()});
    QList<Sighting> seen;
    Watch(f, seen, seconds(10));
    f.Get<QLineEdit>("txtPasses").setText(QStringLiteral("1"));
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Get<QPushButton>("cmdWipe").click();

    // The third sighting comes before b.bin's first write, so it shows a.bin's closing text
    // instead of 50%. The per cent and the time cover all four chunks: 75% after 30 seconds leaves
    // 10.
    QCOMPARE(Statuses(seen).mid(1),
             (QStringList{"File 1 of 2: a.bin - Pass 1 of 1 - 25% - about 30 seconds left",
                          "File 1 of 2: a.bin - Done. Overwrote 131,072 bytes x 1 pass(es) with "
                          "zeros (0x00).",
                          "File 2 of 2: b.bin - Pass 1 of 1 - 75% - about 10 seconds left"}));
    for (qsizetype i = 1; i < seen.size(); ++i) {
        QVERIFY2(seen[i].Bar >= seen[i - 1].Bar, qPrintable(seen[i].Status));
    }
}

// The value changes told to assistive technology are paced (the real window's test hears them);
// what a screen reader reads is the bar's value as it stands.
void ProgressTest::barTellsItsValueAtMostOnceASecond() {
    WindowFixture f;
    QVERIFY(f.ShowActive());
    auto& box = f.Get<velloran::app::ProgressBarBox>("picBar");
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(&box);
    // A whole run's per cents within a moment: the first is told at once, the rest wait.
    QList<int> told;
    for (int percent = 1; percent <= 100; ++percent) {
        // The extra half keeps each value clear of rounding error when it is cut to a whole per
        // cent: 0.015 reads as 1. The last step is 1.005, beyond the end, and must still read as
        // 100.
        f.Window->ShowProgress((percent + 0.5) / 100.0);
        told << box.ToldPercent();
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), percent);
    }
    // Round brackets make a list of a hundred ones; braces would make a list of the two numbers
    // 100 and 1.
    QCOMPARE(told, QList<int>(100, 1));
    // A second on, the value the bar ended at is told.
    QTRY_COMPARE_WITH_TIMEOUT(box.ToldPercent(), 100, 3000);
}

VELLORAN_TEST_CLASS(ProgressTest)
#include "progress_test.moc"
