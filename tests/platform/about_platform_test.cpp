// The Linux service behind the About dialog: the program starter.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <array>

#include "about_doubles.h"
#include "test_classes.h"
#include "velloran/platform/detached_program_starter.h"

using velloran::about::testing::WriteExecutable;

namespace {

// "<tmp>" in a table's text stands for the test's temporary folder.
QString InTemp(QString text, const QTemporaryDir& temp) {
    return text.replace(QStringLiteral("<tmp>"), temp.path());
}

}  // namespace

class AboutPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void programStarter_data();
    void programStarter();
};

void AboutPlatformTest::programStarter_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("started");

    QTest::newRow("program in a folder with spaces starts") << "<tmp>/a folder/the tool" << true;
    QTest::newRow("relative name is refused though it is on PATH") << "sh" << false;
    QTest::newRow("empty path is refused") << "" << false;
    QTest::newRow("missing program fails") << "<tmp>/missing" << false;
    QTest::newRow("file that cannot be run fails") << "<tmp>/plain" << false;
    QTest::newRow("folder fails") << "<tmp>/a folder" << false;
}

void AboutPlatformTest::programStarter() {
    QFETCH(QString, path);
    QFETCH(bool, started);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("a folder")));
    QVERIFY(WriteExecutable(temp.filePath(QStringLiteral("a folder/the tool"))));
    QFile plain(temp.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // If the path were split at its spaces, "<tmp>/a" would be run, and it does not exist.
    velloran::platform::DetachedProgramStarter starter;

    QCOMPARE(starter.Start(InTemp(path, temp)), started);
}

VELLORAN_TEST_CLASS(AboutPlatformTest)
#include "about_platform_test.moc"
