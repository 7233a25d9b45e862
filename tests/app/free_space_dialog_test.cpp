// File > "Wipe free space...": the dialog, its refusals and its confirmation; and, as root on a
// loop image this test makes, a whole wipe and a stopped one.

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "velloran/app/frm_free_space.h"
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
    void refusals_data();
    void refusals();
    void confirmationNamesTheMountPointAndTheFullDisk();
    void wholeWipeOnALoopImage();
    void stopReleasesTheSpace();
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

    f.Dialog.SetNextPath(QStringLiteral("/chosen/folder"));
    QTest::mouseClick(&Get<QPushButton>(dialog, "cmdBrowse"), Qt::LeftButton);
    QCOMPARE(Get<QLineEdit>(dialog, "txtFolder").text(), QStringLiteral("/chosen/folder"));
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
    QCOMPARE(box.Buttons, MessageButtons::YesNo);
    QVERIFY2(box.Text.startsWith(
                 "This will fill all the free space of the file system mounted at:\n\n/"),
             qPrintable(box.Text));
    QVERIFY(box.Text.contains("with zeros (0x00), 1 time(s), and release it at once."));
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
    QTest::mouseClick(&Get<QPushButton>(dialog, "cmdWipe"), Qt::LeftButton);
    QCOMPARE(f.Messages.Shown().size(), std::size_t{2});
    const auto& done = f.Messages.Shown()[1];
    QCOMPARE(done.Title, QStringLiteral("Wipe complete"));
    QCOMPARE(done.Icon, MessageIcon::Information);
    QVERIFY2(done.Text.startsWith("Done. Wrote "), qPrintable(done.Text));
    QVERIFY(Get<QLabel>(dialog, "lblStatus").text().startsWith("Done. Wrote "));
    QCOMPARE(Get<QPushButton>(dialog, "cmdWipe").text(), QStringLiteral("Wipe free space"));
    QVERIFY(image.UsedBlocks() <= usedBefore + 64);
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
        QVERIFY(wipe.text() == QStringLiteral("Stop"));
        wipe.click();
    });
    QTest::mouseClick(&wipe, Qt::LeftButton);
    QCOMPARE(f.Messages.Shown().size(), std::size_t{2});
    QCOMPARE(f.Messages.Shown()[1].Buttons, MessageButtons::YesNoDefaultNo);
    QCOMPARE(Get<QLabel>(dialog, "lblStatus").text(),
             QStringLiteral("Stopped during pass 1 of 1: the free space is only partly wiped. The "
                            "fill files are gone."));
    QVERIFY(image.UsedBlocks() <= usedBefore + 64);

    // The stop was for that wipe only: the next one runs to its end.
    Get<QComboBox>(dialog, "cboPattern").setCurrentIndex(0);
    f.Messages.ScriptAnswer(MessageAnswer::Yes);
    QTest::mouseClick(&wipe, Qt::LeftButton);
    QCOMPARE(f.Messages.Shown().size(), std::size_t{4});
    QCOMPARE(f.Messages.Shown()[3].Title, QStringLiteral("Wipe complete"));
    QVERIFY(Get<QLabel>(dialog, "lblStatus").text().startsWith("Done. Wrote "));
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
    QVERIFY(Get<QLabel>(dialog, "lblStatus").text().startsWith("Stopped during pass 1 of 1"));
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
    QCOMPARE(Get<QPushButton>(dialog, "cmdWipe").text(), QStringLiteral("Wipe free space"));
    QVERIFY(!dialog->IsBusy());
    QVERIFY(image.UsedBlocks() <= usedBefore + 64);
    dialog->close();
}

VELLORAN_TEST_CLASS(FreeSpaceDialogTest)
#include "free_space_dialog_test.moc"
