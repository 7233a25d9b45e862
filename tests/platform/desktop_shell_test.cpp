// The desktop shell over xdg-open: what it hands the opener, and how a failure comes back. A
// stand-in xdg-open on PATH records its argument and ends with the status the row gives.

#include "velloran/platform/desktop_shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <optional>

#include "about_doubles.h"
#include "test_classes.h"

using velloran::about::testing::ScopedPath;

namespace {

// Writes an xdg-open into folder that appends its argument to folder/opened and ends with status,
// run by the shell at interpreter.
bool WriteOpener(const QString& folder, int status, const QByteArray& interpreter = "/bin/sh") {
    QFile file(QDir(folder).filePath(QStringLiteral("xdg-open")));
    const QByteArray script = "#!" + interpreter + "\nprintf '%s\\n' \"$1\" >> '" +
                              QFile::encodeName(folder) + "/opened'\nexit " +
                              QByteArray::number(status) + "\n";
    return file.open(QIODevice::WriteOnly) && file.write(script) == script.size() &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
}

// The children of this process that have ended and were never waited for ("<defunct>" in ps).
QStringList UnreapedChildren() {
    QStringList zombies;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QString line = QString::fromUtf8(stat.readAll());
        const QStringList after =
            line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (after.size() > 1 && after[0] == QLatin1String("Z") && after[1] == self) {
            zombies << line.left(line.lastIndexOf(QLatin1Char(')')) + 1);
        }
    }
    return zombies;
}

}  // namespace

class DesktopShellTest : public QObject {
    Q_OBJECT

private slots:
    void opensOrSaysWhy_data();
    void opensOrSaysWhy();
    void noReportForAWindowThatHasGone();
};

void DesktopShellTest::opensOrSaysWhy_data() {
    QTest::addColumn<int>("status");  // -1: no xdg-open at all; -2: one that cannot start
    QTest::addColumn<bool>("webAddress");
    QTest::addColumn<QString>("reason");

    QTest::newRow("file opened") << 0 << false << "";
    QTest::newRow("address opened") << 0 << true << "";
    QTest::newRow("no program for the file's type")
        << 3 << false << "No program is set to open files of this type.";
    QTest::newRow("no program for web addresses")
        << 3 << true << "No program is set to open web addresses.";
    QTest::newRow("the application failed")
        << 4 << true << "The application that should open it reported a failure.";
    // What to do about it, not the system call that failed.
    QTest::newRow("no opener installed")
        << -1 << false
        << "Nothing on this computer is set up to open files and web addresses: the desktop's "
           "opener, xdg-open, is not installed. Installing the package xdg-utils adds it.";
    QTest::newRow("an opener that cannot start")
        << -2 << false
        << "The desktop's opener, xdg-open, is installed but could not be started. Check that it "
           "is a program this user may run.";
}

void DesktopShellTest::opensOrSaysWhy() {
    QFETCH(int, status);
    QFETCH(bool, webAddress);
    QFETCH(QString, reason);
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    if (status >= 0) {
        QVERIFY(WriteOpener(bin.path(), status));
    } else if (status == -2) {
        QVERIFY(WriteOpener(bin.path(), 0, "/nonexistent/sh"));
    }
    const ScopedPath path(bin.path());
    QWidget owner;
    std::optional<QString> reported;
    // The window answers a failure with a modal box, which holds the caller there until it is
    // closed: the opener must have been waited for by then.
    QStringList unreapedWhileTold;
    const auto onFailure = [&](const QString& why) {
        reported = why;
        unreapedWhileTold = UnreapedChildren();
    };
    velloran::platform::DesktopShell shell;
    const QString target =
        webAddress ? QStringLiteral("https://velloran.example/") : QStringLiteral("old notes.txt");

    if (webAddress) {
        shell.OpenWebAddress(&owner, target, onFailure);
    } else {
        shell.OpenFile(&owner, target, onFailure);
    }
    // The opener runs on its own; its end comes through the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(reported || QFile::exists(bin.filePath("opened")), 20000);
    // A failure comes after the opener has written what it was given.
    QTest::qWait(200);

    // Whatever became of the opener, it was waited for, before the failure was told too.
    QCOMPARE(unreapedWhileTold, QStringList());
    QCOMPARE(UnreapedChildren(), QStringList());
    if (reason.isEmpty()) {
        QVERIFY(!reported);
    } else {
        QVERIFY(reported);
        QVERIFY2(reported->startsWith(reason), qPrintable(*reported));
        QVERIFY2(!reported->contains(QLatin1String("execvp")), qPrintable(*reported));
    }
    if (status >= 0) {
        QFile opened(bin.filePath(QStringLiteral("opened")));
        QVERIFY(opened.open(QIODevice::ReadOnly));
        // A relative file is handed over from the working folder, as one argument.
        const QString expected = webAddress ? target : QDir::current().absoluteFilePath(target);
        QCOMPARE(QString::fromUtf8(opened.readAll()).trimmed(), expected);
    }
}

void DesktopShellTest::noReportForAWindowThatHasGone() {
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    QVERIFY(WriteOpener(bin.path(), 3));
    const ScopedPath path(bin.path());
    bool reported = false;
    velloran::platform::DesktopShell shell;
    {
        QWidget owner;
        shell.OpenFile(&owner, QStringLiteral("a.txt"), [&](const QString&) { reported = true; });
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bin.filePath("opened")), 20000);
    QTest::qWait(500);
    QVERIFY(!reported);
}

VELLORAN_TEST_CLASS(DesktopShellTest)
#include "desktop_shell_test.moc"
