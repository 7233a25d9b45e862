// What the window says about the storage: the explanation in the confirmation, the warning after
// a run whose data went elsewhere, and the read-back check chosen in the Options menu.

#include <linux/fiemap.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "test_files.h"
#include "velloran/storage/storage_verdict.h"
#include "window_fixture.h"

using velloran::ExtentMap;
using velloran::StorageFacts;
using velloran::platform::MessageAnswer;
using velloran::platform::MessageButtons;
using velloran::platform::MessageIcon;
using velloran::platform::MessageRequest;
using velloran::testing::Completion;
using velloran::testing::HookedFileServices;
using velloran::testing::ReadFile;
using velloran::testing::Warning;
using velloran::testing::WindowFixture;
using velloran::testing::WriteFile;

namespace {

// The wording fits only what Press() sets up: one pass, with the first pattern in the list. %1
// takes the path. The text ends in a single line break, so Confirmation() can add either an
// explanation or the last question straight after it.
const QString kQuestion = QStringLiteral(
    "This will permanently overwrite the contents of:\n\n%1\n\nwith zeros (0x00), 1 "
    "time(s). This cannot be undone.\n");

// Builds the whole expected request. With no explanation the text runs "undone.", line break,
// "Continue?"; with one, a blank line stands before and after the explanation.
MessageRequest Confirmation(const QString& path, const QString& explanation = {}) {
    QString text = kQuestion.arg(path);
    if (!explanation.isEmpty()) {
        text += "\n" + explanation + "\n\n";
    }
    return {text + "Continue?", MessageIcon::Warning, MessageButtons::YesNo,
            QStringLiteral("Confirm overwrite")};
}

// Starts from the facts of storage that writes in place, so a row differs from that base only in
// the file system name and the flash flag.
StorageFacts With(const char* fileSystem, bool onFlash = false) {
    StorageFacts facts = velloran::testing::InPlaceFacts(fileSystem);
    facts.OnFlash = onFlash;
    return facts;
}

// Takes the text from the classifier itself, so these tests check that the window passes it on
// unchanged and do not fix its wording.
QString ExplanationOf(const StorageFacts& facts) {
    return QString::fromStdString(velloran::ClassifyStorage(facts).Explanation);
}

}  // namespace

// QTest's data columns and QFETCH carry values through Qt's meta-type system. The macro has to
// stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(StorageFacts)

class StorageWarningsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so a file zeroed
    // by one run is written afresh for the next, at the same path.
    void init() {
        QVERIFY(dir_.isValid());
        target_ = dir_.filePath(QStringLiteral("payroll.ods"));
        WriteFile(target_, 100000);
    }

    void confirmationExplainsStorageThatIsNotInPlace_data() {
        QTest::addColumn<StorageFacts>("facts");
        QTest::addColumn<bool>("explained");
        QTest::newRow("ext4 on a disk that spins: as before") << With("ext4") << false;
        QTest::newRow("btrfs: copy-on-write") << With("btrfs") << true;
        QTest::newRow("ext4 on flash: cannot tell") << With("ext4", true) << true;
        QTest::newRow("nfs4: cannot tell") << With("nfs4") << true;
    }

    void confirmationExplainsStorageThatIsNotInPlace() {
        QFETCH(StorageFacts, facts);
        QFETCH(bool, explained);
        WindowFixture f;
        f.Files.Facts = facts;
        // Declining ends the attempt at the first box, which keeps the test to the question alone.
        f.Messages.ScriptAnswer(MessageAnswer::No);

        Press(f);

        QCOMPARE(f.Messages.Shown().size(), std::size_t{1});
        QCOMPARE(f.Messages.Shown()[0],
                 Confirmation(target_, explained ? ExplanationOf(facts) : QString()));
        // Asking must come before the file is opened for writing, so a No leaves this count at
        // zero.
        QCOMPARE(f.Files.OpensForWriting, 0);
    }

    void dataWrittenElsewhereIsSaidBeforeTheCompletionQuestion() {
        WindowFixture f;
        // The first call puts the data at 4096 and later calls at 1 << 20, which is 1048576.
        // Offset, length and flags stay equal, so the place is the only difference and the change
        // counts as Moved.
        f.Files.ExtentsOf = [](int call) {
            const std::uint64_t place = call == 1 ? 4096 : 1 << 20;
            return ExtentMap{true, {}, {{0, place, 100000, FIEMAP_EXTENT_LAST}}};
        };
        f.Messages.ScriptAnswer(MessageAnswer::Yes);
        f.Messages.ScriptAnswer(MessageAnswer::No);

        Press(f);

        const auto& shown = f.Messages.Shown();
        // The order matters: confirmation, warning, then the offer to delete, so the user knows
        // the old contents may remain before deciding about the file.
        QCOMPARE(shown.size(), std::size_t{3});
        QCOMPARE(shown[1], Warning(QString::fromStdString(std::string(
                               velloran::DescribeExtentChange(velloran::ExtentChange::Moved)))));
        QCOMPARE(shown[2],
                 Completion(target_, QStringLiteral("File overwritten, but the old contents may "
                                                    "still be on the disk.")));
        QCOMPARE(f.Get<QLabel>("lblStatus").text(),
                 QStringLiteral("Done. Overwrote 100,000 bytes x 1 pass(es) with zeros (0x00). "
                                "The old contents may still be on the disk."));
    }

    void aPlaceThatCannotBeCheckedIsSaidInTheStatusLine() {
        WindowFixture f;
        // The map fails on each call, so there is nothing to compare. Only two boxes are expected:
        // the doubt goes into the completion question and the status line, not into a warning of
        // its own.
        f.Files.ExtentsOf = [](int) { return ExtentMap{false, "Operation not supported", {}}; };
        f.Messages.ScriptAnswer(MessageAnswer::Yes);
        f.Messages.ScriptAnswer(MessageAnswer::No);

        Press(f);

        QCOMPARE(f.Messages.Shown().size(), std::size_t{2});
        QCOMPARE(f.Messages.Shown()[1],
                 Completion(target_, QStringLiteral("File overwritten, but whether the old "
                                                    "contents are gone cannot be told.")));
        QCOMPARE(f.Get<QLabel>("lblStatus").text(),
                 QStringLiteral("Done. Overwrote 100,000 bytes x 1 pass(es) with zeros (0x00). "
                                "Where the data went could not be checked."));
    }

    void aMemoryFileSystemWithoutAMapSaysNothing() {
        WindowFixture f;
        f.Files.Facts = With("tmpfs");
        // With swap off as well, the same failed map as in the test above must leave the
        // confirmation, completion question and status line without any reservation.
        f.Files.Facts.SwapActive = false;
        f.Files.ExtentsOf = [](int) { return ExtentMap{false, "Operation not supported", {}}; };
        f.Messages.ScriptAnswer(MessageAnswer::Yes);
        f.Messages.ScriptAnswer(MessageAnswer::No);

        Press(f);

        QCOMPARE(f.Messages.Shown().size(), std::size_t{2});
        QCOMPARE(f.Messages.Shown()[0], Confirmation(target_));
        QCOMPARE(f.Messages.Shown()[1], Completion(target_));
        QCOMPARE(f.Get<QLabel>("lblStatus").text(),
                 QStringLiteral("Done. Overwrote 100,000 bytes x 1 pass(es) with zeros (0x00)."));
    }

    void verifyIsAnOptionThatStartsCleared() {
        WindowFixture f;
        auto& verify = f.Get<QAction>("mnuVerify");
        QVERIFY(verify.isCheckable());
        QVERIFY(!verify.isChecked());
        f.Messages.ScriptAnswer(MessageAnswer::Yes);
        f.Messages.ScriptAnswer(MessageAnswer::No);
        Press(f);
        QCOMPARE(f.Get<QLabel>("lblStatus").text(),
                 QStringLiteral("Done. Overwrote 100,000 bytes x 1 pass(es) with zeros (0x00)."));

        // Triggers the action as a click in the menu would, which flips it from cleared to
        // checked. The second run uses the same window, so the added "Verified." can come only
        // from this option.
        verify.trigger();
        QVERIFY(verify.isChecked());
        // The first run had its own two answers; the second asks both questions again.
        f.Messages.ScriptAnswer(MessageAnswer::Yes);
        f.Messages.ScriptAnswer(MessageAnswer::No);
        Press(f);
        QCOMPARE(f.Get<QLabel>("lblStatus").text(),
                 QStringLiteral(
                     "Done. Overwrote 100,000 bytes x 1 pass(es) with zeros (0x00). Verified."));
        QCOMPARE(ReadFile(target_), QByteArray(100000, '\0'));

        // A new window, as after the program is started again, starts with it cleared.
        WindowFixture again;
        QVERIFY(!again.Get<QAction>("mnuVerify").isChecked());
    }

private:
    // Script the answers before calling this: the click returns only when the run and its
    // questions are over, which is why callers can check the boxes and the status line straight
    // afterwards.
    void Press(WindowFixture& f) {
        f.Get<QLineEdit>("txtFile").setText(target_);
        f.Get<QLineEdit>("txtPasses").setText(QStringLiteral("1"));
        f.Get<QComboBox>("cboPattern").setCurrentIndex(0);
        f.Get<QPushButton>("cmdWipe").click();
    }

    QTemporaryDir dir_;
    QString target_;
};

VELLORAN_TEST_CLASS(StorageWarningsTest)
#include "storage_warnings_test.moc"
