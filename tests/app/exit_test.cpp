// "Exit" in a real process. The test starts this same binary again as a child, which loads the
// window with the real way of ending the program, opens the About dialog, starts a one-pass run
// over a real file of three chunks and chooses Exit from the events that the run lets through
// after its first chunk. The child must end there with status 0: the first chunk overwritten, the
// other two as they were, and the file as long as before.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <thread>

#include "velloran/about/frm_about.h"
#include "velloran/platform/immediate_program_exit.h"
#include "velloran/run/overwrite_run.h"
#include "visible_windows.h"
#include "window_fixture.h"

using velloran::ChunkSize;
using velloran::platform::MessageAnswer;
using velloran::testing::kOriginalByte;
using velloran::testing::WindowFixture;

namespace {

const char* const kChildSwitch = "--exit-during-run";
constexpr int kChunks = 3;

// How the child ends when Exit did not end it.
enum ChildFailure { kWindowNotActive = 3, kAboutNotShown = 4, kRunWentOn = 5 };

bool AboutDialogShown() {
    return !velloran::testing::VisibleWindows<velloran::about::frmAbout>().isEmpty();
}

// The child: returns only when Exit failed to end the process.
int RunChild(int& argc, char** argv, const QString& path) {
    QApplication application(argc, argv);
    velloran::platform::ImmediateProgramExit programExit;
    WindowFixture f({}, &programExit);
    if (!f.ShowActive()) {
        return kWindowNotActive;
    }
    f.Get<QAction>("mnuAbout").trigger();
    if (!AboutDialogShown()) {
        return kAboutNotShown;
    }

    QAction* exitItem = &f.Get<QAction>("mnuExit");
    f.Files.OnWrite = [&](int write) {
        if (write == 1) {
            // Queued like a menu choice, so that it runs among the events the run lets through
            // once this chunk is written; the wait makes sure the run does let them through then.
            QMetaObject::invokeMethod(exitItem, &QAction::trigger, Qt::QueuedConnection);
            std::this_thread::sleep_for(2 * velloran::app::frmShred::kPumpInterval);
        }
    };
    f.Messages.ScriptAnswer(MessageAnswer::Yes);  // the confirmation
    f.Messages.ScriptAnswer(MessageAnswer::Yes);  // Exit's stop question
    f.Get<QLineEdit>("txtFile").setText(path);
    f.Get<QLineEdit>("txtPasses").setText(QStringLiteral("1"));
    f.Get<QComboBox>("cboPattern").setCurrentIndex(0);
    f.Get<QPushButton>("cmdWipe").click();
    return kRunWentOn;
}

}  // namespace

class ExitTest : public QObject {
    Q_OBJECT

private slots:
    void exitDuringARunAsksAndEndsTheProcessOnceStopped();
};

void ExitTest::exitDuringARunAsksAndEndsTheProcessOnceStopped() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("old notes.bin"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(kChunks * ChunkSize, kOriginalByte)),
                 qint64{kChunks * ChunkSize});
    }

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChildSwitch), path});
    QVERIFY(child.waitForStarted());
    // Only a guard against a child that never ends; how fast it ends is not the point.
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.constData());
    QVERIFY2(child.exitCode() == 0, qPrintable(QStringLiteral("exit code %1\n%2")
                                                   .arg(child.exitCode())
                                                   .arg(QString::fromLocal8Bit(output))));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    QCOMPARE(contents.size(), qsizetype{kChunks * ChunkSize});
    QCOMPARE(contents.left(ChunkSize), QByteArray(ChunkSize, '\0'));
    QCOMPARE(contents.mid(ChunkSize), QByteArray((kChunks - 1) * ChunkSize, kOriginalByte));
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kChildSwitch) == 0) {
        return RunChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication application(argc, argv);
    ExitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "exit_test.moc"
