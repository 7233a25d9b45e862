// A long run that ends while the window is not active is told to the desktop, with its outcome in
// the status line's words; a short one, or one the user watched, is not.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

#include "window_fixture.h"

using velloran::platform::MessageAnswer;
using velloran::platform::Notice;
using velloran::testing::WindowFixture;
using velloran::testing::WriteFile;

// Lets QList<Notice> be a column of the test data.
Q_DECLARE_METATYPE(Notice)

class NotificationTest : public QObject {
    Q_OBJECT

private slots:
    void longRunEndedUnseen_data();
    void longRunEndedUnseen();

private:
    QTemporaryDir dir_;
};

void NotificationTest::longRunEndedUnseen_data() {
    // took is in seconds. 59 and 61 place the limit for a long run close to a minute without
    // settling whether 60 counts.
    QTest::addColumn<int>("took");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QList<Notice>>("notices");

    const QString done =
        QStringLiteral("Done. Overwrote 131,072 bytes x 1 pass(es) with zeros (0x00).");
    QTest::newRow("a long run ended unseen is told")
        << 61 << false << false << QList<Notice>{{"Overwriting done", done}};
    QTest::newRow("a long run ended in the active window is not")
        << 61 << true << false << QList<Notice>{};
    QTest::newRow("a short run ended unseen is not") << 59 << false << false << QList<Notice>{};
    QTest::newRow("a long run stopped unseen is told it stopped")
        << 61 << false << true
        << QList<Notice>{
               {"Overwriting stopped",
                "Stopped during pass 1 of 1: part of the file still holds its old contents."}};
}

// The run takes no real time: the first write moves the fixture's clock f.Now by took seconds, so
// the window sees a run of that length. A window not shown with ShowActive() counts as not
// watched.
void NotificationTest::longRunEndedUnseen() {
    QFETCH(int, took);
    QFETCH(bool, active);
    QFETCH(bool, stop);
    QFETCH(QList<Notice>, notices);
    const QString file = dir_.filePath(QStringLiteral("long.bin"));
    WriteFile(file, 2 * 65536);
    WindowFixture f;
    if (active) {
        QVERIFY(f.ShowActive());
    }
    f.Files.OnWrite = [&](int write) {
        // Two chunks of 65536 bytes mean two writes in the single pass; acting on the first moves
        // the clock once and leaves the second for a stop to prevent.
        if (write == 1) {
            f.Now += std::chrono::seconds(took);
            if (stop) {
                f.Get<QPushButton>("cmdWipe").click();
            }
        }
    };
    f.Get<QLineEdit>("txtFile").setText(file);
    f.Get<QLineEdit>("txtPasses").setText(QStringLiteral("1"));
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    // The second question differs by row: whether to stop, answered Yes, or whether to delete the
    // finished file, answered No.
    f.Messages.ScriptAnswer(stop ? MessageAnswer::Yes : MessageAnswer::No);
    f.Get<QPushButton>("cmdWipe").click();

    // As plain strings, the entries that differ are printed when the comparison fails.
    QStringList told;
    for (const Notice& notice : f.Notices.Notices()) {
        told << notice.Summary + QStringLiteral(": ") + notice.Body;
    }
    QStringList expected;
    for (const Notice& notice : notices) {
        expected << notice.Summary + QStringLiteral(": ") + notice.Body;
    }
    QCOMPARE(told, expected);
}

VELLORAN_TEST_CLASS(NotificationTest)
#include "notification_test.moc"
