// File > "Wipe free space...": the dialog, its refusals and its confirmation; and, as root on a
// loop image this test makes, a whole wipe and a stopped one.

#include <unistd.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>

#include "velloran/app/frm_free_space.h"
#include "velloran/app/progress_bar.h"
#include "window_fixture.h"

using velloran::app::frmFreeSpace;
using velloran::platform::MessageAnswer;
using velloran::platform::MessageButtons;
using velloran::platform::MessageIcon;
using velloran::testing::WindowFixture;

namespace {

frmFreeSpace* OpenDialog(WindowFixture& f) {
    f.Window->findChild<QAction*>(QStringLiteral("mnuFreeSpace"))->trigger();
    return f.Window->findChild<frmFreeSpace*>(QStringLiteral("frmFreeSpace"));
}

template <typename Control>
Control& Get(frmFreeSpace* dialog, const char* name) {
    auto* control = dialog->findChild<Control*>(QLatin1String(name));
    if (control == nullptr) {
        qFatal("no control %s", name);
    }
    return *control;
}

// A 64 MiB ext4 loop image mounted in a folder of its own, removed again by the destructor;
// mkfsOptions go to mkfs.ext4.
class LoopImage {
public:
    explicit LoopImage(const QString& mkfsOptions = QString()) {
        if (::geteuid() != 0 || !dir_.isValid()) {
            return;
        }
        mount_ = dir_.filePath(QStringLiteral("m"));
        ready_ = Shell(QStringLiteral("truncate -s 64M '%1/image' && loop=$(losetup -f --show "
                                      "'%1/image') && echo $loop > '%1/loop' && mkfs.ext4 -q %2 "
                                      "$loop && mkdir '%1/m' && mount $loop '%1/m'")
                           .arg(dir_.path(), mkfsOptions));
    }
    // Takes every inode the file system has left, so that no fill file can be made.
    bool UseUpInodes() const {
        return Shell(
            QStringLiteral("for i in $(seq 1000); do { : >'%1/f'$i; } 2>/dev/null || exit 0; "
                           "done; exit 1")
                .arg(mount_));
    }
    ~LoopImage() {
        Shell(QStringLiteral("umount '%1/m' 2>/dev/null; [ -f '%1/loop' ] && losetup -d "
                             "$(cat '%1/loop')")
                  .arg(dir_.path()));
    }
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;

    bool Ready() const { return ready_; }
    const QString& Mount() const { return mount_; }
    // The blocks in use, as df counts them.
    long long UsedBlocks() const {
        QProcess stat;
        stat.start(QStringLiteral("stat"), {"-f", "-c", "%b %f", mount_});
        stat.waitForFinished();
        const QStringList counts = QString::fromLatin1(stat.readAllStandardOutput()).split(' ');
        return counts.value(0).toLongLong() - counts.value(1).toLongLong();
    }

private:
    static bool Shell(const QString& script) {
        return QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"), script}) == 0;
    }

    QTemporaryDir dir_;
    QString mount_;
    bool ready_ = false;
};

}  // namespace

class FreeSpaceDialogTest : public QObject {
    Q_OBJECT

private slots:
    void fileMenuOpensTheDialogWithItsDefaults();
    void everyControlHasItsOwnAccessKey();
    void refusals_data();
    void refusals();
    void confirmationNamesTheMountPointAndTheFullDisk();
    void wholeWipeOnALoopImage();
    void confirmationSaysHowLongOnceASpeedIsMeasured();
    void stopReleasesTheSpace();
    void stopSaysHowManyFullPassesWereDone();
    void closingDuringAWipeAndYesStopsItAndCloses();
    void aWipeThatFailsSaysWhyAndEnds();
};

void FreeSpaceDialogTest::fileMenuOpensTheDialogWithItsDefaults() {
    WindowFixture f;
    frmFreeSpace* dialog = OpenDialog(f);
    QVERIFY(dialog != nullptr);
    QVERIFY(dialog->isVisible());
    QCOMPARE(Get<QLineEdit>(dialog, "txtPasses").text(), QStringLiteral("1"));
    QCOMPARE(Get<QComboBox>(dialog, "cboPattern").currentIndex(), 0);
    QCOMPARE(Get<QComboBox>(dialog, "cboPattern").count(), 7);
    QVERIFY(!Get<QCheckBox>(dialog, "chkTrim").isChecked());
    QVERIFY(!Get<QLineEdit>(dialog, "txtCustom").isEnabled());
    QCOMPARE(Get<QLabel>(dialog, "lblStatus").text(), QStringLiteral("Ready."));
    QVERIFY(Get<QLabel>(dialog, "lblIntro").text().contains("your files stay as they are"));
    // The status line is one to a screen reader, which reads out its new texts.
    QAccessibleInterface* status =
        QAccessible::queryAccessibleInterface(&Get<QLabel>(dialog, "lblStatus"));
    QVERIFY(status != nullptr);
    QCOMPARE(status->role(), QAccessible::StatusBar);

    f.Dialog.SetNextPath(QStringLiteral("/chosen/folder"));
    QTest::mouseClick(&Get<QPushButton>(dialog, "cmdBrowse"), Qt::LeftButton);
    QCOMPARE(Get<QLineEdit>(dialog, "txtFolder").text(), QStringLiteral("/chosen/folder"));
    dialog->close();
}

void FreeSpaceDialogTest::everyControlHasItsOwnAccessKey() {
    WindowFixture f;
    frmFreeSpace* dialog = OpenDialog(f);
    QStringList keys;
    for (const char* name : {"lblFolder", "lblPasses", "lblPattern", "lblCustom"}) {
        const QLabel& label = Get<QLabel>(dialog, name);
        QVERIFY2(label.buddy() != nullptr, name);
        keys << label.text();
    }
    for (const char* name : {"cmdBrowse", "cmdWipe", "cmdClose"}) {
        keys << Get<QPushButton>(dialog, name).text();
    }
    keys << Get<QCheckBox>(dialog, "chkTrim").text();
    QSet<QChar> letters;
    for (const QString& caption : keys) {
        const qsizetype marker = caption.indexOf(QLatin1Char('&'));
        QVERIFY2(marker >= 0 && marker + 1 < caption.size(), qPrintable(caption));
        const QChar letter = caption[marker + 1].toLower();
        QVERIFY2(!letters.contains(letter), qPrintable(caption));
        letters.insert(letter);
    }
    dialog->close();
}

void FreeSpaceDialogTest::refusals_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("passes");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QString>("message");
    QTest::newRow("proc") << "/proc"
                          << "1" << 0 << "/proc (proc) is made up by the kernel";
    QTest::newRow("missing") << "/no/such/folder"
                             << "1" << 0 << "/no/such/folder: No such file or directory";
    QTest::newRow("empty") << ""
                           << "1" << 0 << "no folder was given";
    // The choices in the words of the one check that every path shares, the numbers in the
    // user's locale ("C" here, which keeps the comma).
    QTest::newRow("bad passes") << "/proc"
                                << "0" << 0 << "Enter a number of passes (1 or more).";
    QTest::newRow("too many passes")
        << "/proc"
        << "2147483648" << 0 << "Enter a number of passes from 1 to 2,147,483,647.";
    QTest::newRow("no custom byte")
        << "/proc"
        << "1" << 5 << "Enter a byte value in hex from 00 to FF (for example AA, 0x55 or &H7F).";
    QTest::newRow("no custom text") << "/proc"
                                    << "1" << 6 << "Enter the text to overwrite the file with.";
}

void FreeSpaceDialogTest::refusals() {
    QFETCH(QString, folder);
    QFETCH(QString, passes);
    QFETCH(int, pattern);
    QFETCH(QString, message);
    WindowFixture f;
    frmFreeSpace* dialog = OpenDialog(f);
    Get<QLineEdit>(dialog, "txtFolder").setText(folder);
    Get<QLineEdit>(dialog, "txtPasses").setText(passes);
    Get<QComboBox>(dialog, "cboPattern").setCurrentIndex(pattern);
    QTest::mouseClick(&Get<QPushButton>(dialog, "cmdWipe"), Qt::LeftButton);
    QCOMPARE(f.Messages.Shown().size(), std::size_t{1});
    QVERIFY2(f.Messages.Shown()[0].Text.contains(message), qPrintable(f.Messages.Shown()[0].Text));
    QCOMPARE(f.Messages.Shown()[0].Icon, MessageIcon::Warning);
    QCOMPARE(Get<QLabel>(dialog, "lblStatus").text(), QStringLiteral("Ready."));
    dialog->close();
}

void FreeSpaceDialogTest::confirmationNamesTheMountPointAndTheFullDisk() {
    // The test's own folder, on whatever disk the build is on: the answer is No, so nothing is
    // written there.
    WindowFixture f;
    frmFreeSpace* dialog = OpenDialog(f);
    Get<QLineEdit>(dialog, "txtFolder").setText(QDir::currentPath());
    QTest::mouseClick(&Get<QPushButton>(dialog, "cmdWipe"), Qt::LeftButton);
    QCOMPARE(f.Messages.Shown().size(), std::size_t{1});
    const auto& box = f.Messages.Shown()[0];
    if (box.Title.isEmpty()) {
        QSKIP(qPrintable("the build folder's file system is refused: " + box.Text));
    }
    QCOMPARE(box.Title, QStringLiteral("Confirm wipe"));
    // Cancel is the default: Enter alone starts nothing that fills the disk.
    QCOMPARE(box.Buttons, MessageButtons::ContinueCancel);
    QVERIFY2(box.Text.startsWith("Your files stay as they are: only the free space is written.\n\n"
                                 "This fills the free space of the file system mounted at:\n\n/"),
             qPrintable(box.Text));
    // The size as elsewhere in the window, never a count of bytes.
    QVERIFY2(QRegularExpression(QStringLiteral("\\(\\w+, [0-9.]+ (KB|MB|GB|TB) free\\) with zeros "
                                               "\\(0x00\\), 1 time, and gives it back at once\\."))
                 .match(box.Text)
                 .hasMatch(),
             qPrintable(box.Text));
    QVERIFY(box.Text.contains("Other programs that write to this disk during the wipe may fail"));
    QVERIFY(box.Text.endsWith("Continue?"));
    QCOMPARE(Get<QLabel>(dialog, "lblStatus").text(), QStringLiteral("Ready."));
    dialog->close();
}

void FreeSpaceDialogTest::wholeWipeOnALoopImage() {
    LoopImage image;
    if (!image.Ready()) {
        QSKIP("needs root and loop devices to make an image to fill");
    }
    WindowFixture f;
    frmFreeSpace* dialog = OpenDialog(f);
    Get<QLineEdit>(dialog, "txtFolder").setText(image.Mount());
    const long long usedBefore = image.UsedBlocks();
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    // The wipe takes a minute and a bit by the window's clock, while another window is active.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QTimer::singleShot(0, dialog, [&f] { f.Now += std::chrono::seconds(61); });
    // No room to spare below the one line of "Ready.": the end text's lines need the dialog to
    // grow.
    dialog->resize(dialog->width(), dialog->minimumSizeHint().height());
    QTest::mouseClick(&Get<QPushButton>(dialog, "cmdWipe"), Qt::LeftButton);
    QCOMPARE(f.Messages.Shown().size(), std::size_t{2});
    const auto& done = f.Messages.Shown()[1];
    QCOMPARE(done.Title, QStringLiteral("Wipe complete"));
    QCOMPARE(done.Icon, MessageIcon::Information);
    const QLabel& status = Get<QLabel>(dialog, "lblStatus");
    QVERIFY2(QRegularExpression(QStringLiteral("^Done: [0-9.]+ MB of free space wiped, 1 pass "
                                               "with zeros \\(0x00\\)\\. The disk was full for "
                                               "[0-9.]+ s at most\\.$"))
                 .match(status.text())
                 .hasMatch(),
             qPrintable(status.text()));
    QVERIFY(done.Text.startsWith(status.text()));
    // The end text is shown whole: the dialog grew to hold its lines.
    QVERIFY(status.height() >= status.heightForWidth(status.width()));
    QVERIFY(dialog->rect().contains(status.geometry()));
    QCOMPARE(f.Notices.Notices().size(), std::size_t{1});
    QCOMPARE(f.Notices.Notices()[0],
             (velloran::platform::Notice{"Free-space wipe done", status.text()}));
    QCOMPARE(Get<QPushButton>(dialog, "cmdWipe").text(), QStringLiteral("&Wipe free space"));
    QVERIFY(image.UsedBlocks() <= usedBefore + 64);
    dialog->close();
}

// Before a wipe has run the time is not guessed; a wipe that wrote for long enough measures the
// disk's speed, from which the next confirmation says how long the next wipe should take.
void FreeSpaceDialogTest::confirmationSaysHowLongOnceASpeedIsMeasured() {
    LoopImage image;
    if (!image.Ready()) {
        QSKIP("needs root and loop devices to make an image to fill");
    }
    WindowFixture f;
    frmFreeSpace* dialog = OpenDialog(f);
    Get<QLineEdit>(dialog, "txtFolder").setText(image.Mount());
    QPushButton& wipe = Get<QPushButton>(dialog, "cmdWipe");
    const QString unknown = QStringLiteral(
        "\n\nHow long it takes is not known before it starts: the status line says it once the "
        "wipe has written for a few seconds.\n\n");
    // A wipe over in no time by the window's clock measures caches, not the disk; then one that
    // writes its whole fill in a minute.
    for (const auto took : {std::chrono::seconds(0), std::chrono::seconds(60)}) {
        f.Messages.ScriptAnswer(MessageAnswer::Yes);
        QTimer::singleShot(0, dialog, [&f, took] { f.Now += took; });
        QTest::mouseClick(&wipe, Qt::LeftButton);
        QCOMPARE(f.Messages.Shown().back().Title, QStringLiteral("Wipe complete"));
        const QString& asked = f.Messages.Shown()[f.Messages.Shown().size() - 2].Text;
        QVERIFY2(asked.contains(unknown), qPrintable(asked));
    }

    // Two passes of about the same free space: about two minutes.
    Get<QLineEdit>(dialog, "txtPasses").setText(QStringLiteral("2"));
    f.Messages.ScriptAnswer(MessageAnswer::No);
    QTest::mouseClick(&wipe, Qt::LeftButton);
    QCOMPARE(f.Messages.Shown().size(), std::size_t{5});
    const QString& asked = f.Messages.Shown().back().Text;
    QVERIFY2(QRegularExpression(QStringLiteral("\\n\\nIt should take about 2 minutes, at the "
                                               "[0-9.]+ (KB|MB) per second that the last wipe of "
                                               "this disk wrote\\.\\n\\n"))
                 .match(asked)
                 .hasMatch(),
             qPrintable(asked));
    QVERIFY(Get<QLabel>(dialog, "lblStatus").text().startsWith("Done: "));
    dialog->close();
}

void FreeSpaceDialogTest::stopReleasesTheSpace() {
    LoopImage image;
    if (!image.Ready()) {
        QSKIP("needs root and loop devices to make an image to fill");
    }
    WindowFixture f;
    frmFreeSpace* dialog = OpenDialog(f);
    Get<QLineEdit>(dialog, "txtFolder").setText(image.Mount());
    // Random bytes, and the Stop button pressed as soon as the wipe lets events through.
    Get<QComboBox>(dialog, "cboPattern").setCurrentIndex(2);
    const long long usedBefore = image.UsedBlocks();
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    QPushButton& wipe = Get<QPushButton>(dialog, "cmdWipe");
    QTimer::singleShot(0, &wipe, [&wipe] {
        QVERIFY(wipe.text() == QStringLiteral("&Stop"));
        wipe.click();
    });
    QTest::mouseClick(&wipe, Qt::LeftButton);
    QCOMPARE(f.Messages.Shown().size(), std::size_t{2});
    QCOMPARE(f.Messages.Shown()[1].Buttons, MessageButtons::YesNoDefaultNo);
    QCOMPARE(Get<QLabel>(dialog, "lblStatus").text(),
             QStringLiteral("Stopped during pass 1 of 1, before a full pass was done. The space "
                            "is free again."));
    QVERIFY(image.UsedBlocks() <= usedBefore + 64);

    // The stop was for that wipe only: the next one runs to its end.
    Get<QComboBox>(dialog, "cboPattern").setCurrentIndex(0);
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    QTest::mouseClick(&wipe, Qt::LeftButton);
    QCOMPARE(f.Messages.Shown().size(), std::size_t{4});
    QCOMPARE(f.Messages.Shown()[3].Title, QStringLiteral("Wipe complete"));
    QVERIFY(Get<QLabel>(dialog, "lblStatus").text().startsWith("Done: "));
    dialog->close();
}

void FreeSpaceDialogTest::stopSaysHowManyFullPassesWereDone() {
    LoopImage image;
    if (!image.Ready()) {
        QSKIP("needs root and loop devices to make an image to fill");
    }
    WindowFixture f;
    frmFreeSpace* dialog = OpenDialog(f);
    Get<QLineEdit>(dialog, "txtFolder").setText(image.Mount());
    Get<QLineEdit>(dialog, "txtPasses").setText(QStringLiteral("5"));
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    QPushButton& wipe = Get<QPushButton>(dialog, "cmdWipe");
    const QLabel& status = Get<QLabel>(dialog, "lblStatus");
    // Watches the status and the bar as the wipe lets events through, and presses Stop once the
    // third pass is under way.
    QStringList seen;
    QList<int> bars;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, dialog, [&] {
        if (seen.isEmpty() || seen.back() != status.text()) {
            seen << status.text();
            bars << Get<velloran::app::ProgressBarBox>(dialog, "picBar").Percent();
        }
        if (status.text().startsWith(QStringLiteral("Pass 3 of 5 - "))) {
            watch.stop();
            wipe.click();
        }
    });
    watch.start();
    QTest::mouseClick(&wipe, Qt::LeftButton);
    watch.stop();
    QCOMPARE(status.text(), QStringLiteral("2 full passes done; stopped during pass 3 of 5. The "
                                           "space is free again."));
    // The per cent is the whole wipe's, and neither it nor the bar goes back as a pass begins.
    const QRegularExpression passAndPercent(QStringLiteral("^Pass ([0-9]) of 5 - ([0-9]+)%"));
    int lastPercent = 0;
    for (const QString& text : seen) {
        const QRegularExpressionMatch match = passAndPercent.match(text);
        if (!match.hasMatch()) {
            continue;
        }
        const int percent = match.captured(2).toInt();
        QVERIFY2(percent >= lastPercent, qPrintable(seen.join(QLatin1Char('|'))));
        QVERIFY2(percent >= (match.captured(1).toInt() - 1) * 20, qPrintable(text));
        lastPercent = percent;
    }
    QVERIFY(std::is_sorted(bars.begin(), bars.end()));
    dialog->close();
}

void FreeSpaceDialogTest::closingDuringAWipeAndYesStopsItAndCloses() {
    LoopImage image;
    if (!image.Ready()) {
        QSKIP("needs root and loop devices to make an image to fill");
    }
    WindowFixture f;
    frmFreeSpace* dialog = OpenDialog(f);
    Get<QLineEdit>(dialog, "txtFolder").setText(image.Mount());
    Get<QComboBox>(dialog, "cboPattern").setCurrentIndex(2);
    const long long usedBefore = image.UsedBlocks();
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    QTimer::singleShot(0, dialog, [dialog] {
        QVERIFY(dialog->IsBusy());
        dialog->close();
    });
    QTest::mouseClick(&Get<QPushButton>(dialog, "cmdWipe"), Qt::LeftButton);
    QCOMPARE(f.Messages.Shown().size(), std::size_t{2});
    QVERIFY(f.Messages.Shown()[1].Text.startsWith("Stop wiping?"));
    QVERIFY(!dialog->IsBusy());
    QVERIFY(!dialog->isVisible());
    QVERIFY(Get<QLabel>(dialog, "lblStatus").text().startsWith("Stopped during pass 1 of 1,"));
    QVERIFY(image.UsedBlocks() <= usedBefore + 64);
}

void FreeSpaceDialogTest::aWipeThatFailsSaysWhyAndEnds() {
    // So few inodes that the test can take them all: the fill file cannot be made.
    LoopImage image(QStringLiteral("-N 16"));
    if (!image.Ready() || !image.UseUpInodes()) {
        QSKIP("needs root and loop devices to make an image whose inodes run out");
    }
    WindowFixture f;
    frmFreeSpace* dialog = OpenDialog(f);
    Get<QLineEdit>(dialog, "txtFolder").setText(image.Mount());
    const long long usedBefore = image.UsedBlocks();
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    QTest::mouseClick(&Get<QPushButton>(dialog, "cmdWipe"), Qt::LeftButton);
    QCOMPARE(f.Messages.Shown().size(), std::size_t{2});
    const auto& failed = f.Messages.Shown()[1];
    QCOMPARE(failed.Icon, MessageIcon::Error);
    QVERIFY2(failed.Text.startsWith("Could not wipe the free space: Could not make the fill file: "
                                    "the file system has no free inode left"),
             qPrintable(failed.Text));
    QCOMPARE(Get<QLabel>(dialog, "lblStatus").text(), QStringLiteral("Failed."));
    QCOMPARE(Get<QPushButton>(dialog, "cmdWipe").text(), QStringLiteral("&Wipe free space"));
    QVERIFY(!dialog->IsBusy());
    QVERIFY(image.UsedBlocks() <= usedBefore + 64);
    dialog->close();
}

VELLORAN_TEST_CLASS(FreeSpaceDialogTest)
#include "free_space_dialog_test.moc"
