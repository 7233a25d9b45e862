// StartSysInfo and GetKeyValue: which system information program is found on PATH and started,
// and when the dialog says that there is none.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "about_doubles.h"
#include "test_classes.h"
#include "velloran/about/frm_about.h"

using velloran::about::frmAbout;
using velloran::about::kLocalMachine;
using velloran::about::testing::AboutDoubles;
using velloran::about::testing::ScopedPath;
using velloran::about::testing::WriteExecutable;
using velloran::platform::MessageButtons;
using velloran::platform::MessageIcon;
using velloran::platform::MessageRequest;

namespace {

// Runs GetKeyValue and StartSysInfo on a dialog made from test doubles. For StartSysInfo, each
// data row describes files to create, a PATH to search, whether the start succeeds and which
// program should be tried. The test builds that layout in a temporary folder, makes the call, and
// compares the recorded start attempts and messages with the row. This constant is the message
// expected both when no program is found and when the one found does not start.
const MessageRequest kUnavailable = {
    QStringLiteral("System Information Is Unavailable At This Time"), MessageIcon::None,
    MessageButtons::Ok, QString()};

// "<tmp>" stands for the test's temporary folder.
QString InTemp(QString text, const QTemporaryDir& temp) {
    // Works on the by-value copy and replaces every occurrence, so both entries of
    // "<tmp>/a:<tmp>/b" are filled in.
    return text.replace(QLatin1String("<tmp>"), temp.path());
}

}  // namespace

class SysInfoTest : public QObject {
    Q_OBJECT

private slots:
    void getKeyValueFindsNoRegistry();
    void startSysInfo_data();
    void startSysInfo();
};

void SysInfoTest::getKeyValueFindsNoRegistry() {
    AboutDoubles doubles;
    frmAbout dialog(doubles.Services());
    // Starts out filled, so the test can tell that a failed lookup empties the value and does not
    // just leave it alone.
    QString KeyVal = QStringLiteral("old value");
    QVERIFY(!dialog.GetKeyValue(kLocalMachine,
                                QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                                QStringLiteral("PATH"), KeyVal));
    QVERIFY(KeyVal.isEmpty());
}

void SysInfoTest::startSysInfo_data() {
    // File names in the first two columns are relative to the temporary folder, while path and
    // started spell it as <tmp>. An empty started means that no start may be attempted.
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QStringList>("notExecutable");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("startable");
    QTest::addColumn<QString>("started");

    QTest::newRow("no known program on PATH")
        << QStringList{"a/htop"} << QStringList() << "<tmp>/a" << true << "";
    QTest::newRow("known program started by its full path")
        << QStringList{"a/kinfocenter"} << QStringList() << "<tmp>/a" << true
        << "<tmp>/a/kinfocenter";
    QTest::newRow("folder with spaces starts as one name")
        << QStringList{"a b/hardinfo"} << QStringList() << "<tmp>/a b" << true
        << "<tmp>/a b/hardinfo";
    // The order of the programs counts before the order of the folders: hardinfo in the second
    // folder beats gnome-system-monitor in the first.
    QTest::newRow("better program wins over an earlier folder")
        << QStringList{"a/gnome-system-monitor", "b/hardinfo"} << QStringList() << "<tmp>/a:<tmp>/b"
        << true << "<tmp>/b/hardinfo";
    QTest::newRow("earlier folder wins for the same program")
        << QStringList{"a/kinfocenter", "b/kinfocenter"} << QStringList() << "<tmp>/a:<tmp>/b"
        << true << "<tmp>/a/kinfocenter";
    QTest::newRow("file that cannot be run is passed over")
        << QStringList{"a/kinfocenter"} << QStringList{"a/hardinfo"} << "<tmp>/a" << true
        << "<tmp>/a/kinfocenter";
    // The PATH splits into an empty entry, "a" and ".". From the current folder these would lead
    // to both files, yet neither may be started.
    QTest::newRow("relative and empty PATH entries are not searched")
        << QStringList{"kinfocenter", "a/hardinfo"} << QStringList() << ":a:." << true << "";
    // The attempt is still recorded, and the message follows because it failed.
    QTest::newRow("program found but not started")
        << QStringList{"a/hardinfo"} << QStringList() << "<tmp>/a" << false << "<tmp>/a/hardinfo";
}

void SysInfoTest::startSysInfo() {
    QFETCH(QStringList, programs);
    QFETCH(QStringList, notExecutable);
    QFETCH(QString, path);
    QFETCH(bool, startable);
    QFETCH(QString, started);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    for (const QString& program : programs) {
        // For "a b/hardinfo" this makes the folder "a b"; for a bare name the path is ".", which
        // already exists.
        QVERIFY(QDir(temp.path()).mkpath(QFileInfo(program).path()));
        QVERIFY(WriteExecutable(temp.filePath(program)));
    }
    for (const QString& file : notExecutable) {
        // Opening for writing creates an empty file without execute permission. No folder is made
        // here, so a/hardinfo relies on the loop above having created "a" for kinfocenter.
        QFile plain(temp.filePath(file));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    // Relative entries would be taken from the current folder, where the programs are.
    const QString savedFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(temp.path()));
    const ScopedPath scopedPath(InTemp(path, temp));
    AboutDoubles doubles;
    started = InTemp(started, temp);
    if (startable) {
        doubles.Programs.MakeStartable(started);
    }
    frmAbout dialog(doubles.Services());

    dialog.StartSysInfo();
    // Restored before the comparisons, because a failing one returns at once and would leave later
    // tests in a folder that is deleted with temp.
    QDir::setCurrent(savedFolder);

    const std::vector<QString> attempts =
        started.isEmpty() ? std::vector<QString>{} : std::vector<QString>{started};
    // The whole list is compared, so a second attempt or a different path fails as well.
    QCOMPARE(doubles.Programs.Attempts(), attempts);
    const bool unavailable = started.isEmpty() || !startable;
    const std::vector<MessageRequest> expected =
        unavailable ? std::vector<MessageRequest>{kUnavailable} : std::vector<MessageRequest>{};
    QCOMPARE(doubles.Messages.Shown(), expected);
    if (unavailable) {
        // Reached only after the message list has matched, so there is an owner to look at.
        QCOMPARE(doubles.Messages.Owners().front(), &dialog);
    }
}

VELLORAN_TEST_CLASS(SysInfoTest)
#include "sys_info_test.moc"
