// File > Save report... in the window, over the real file services: nothing is saved unless asked,
// the JSON and the PDF certificate land side by side, the PDF (read back with pdftotext) names the
// files and prints the JSON's SHA-256, the JSON follows the schema, and a report is never saved
// over a file the run overwrote.
//
// As root with loop devices, one of the three files of the job lies on a btrfs loop image that
// the test makes and removes. The report of that job, its certificate and a picture of the
// certificate's first page stay in the build folder (VELLORAN_REPORT_SAMPLE_DIR) to be looked at.

#include <pwd.h>
#include <unistd.h>

#include <QAction>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "recording_message_boxes.h"
#include "recording_program_exit.h"
#include "recording_program_starter.h"
#include "recording_shell.h"
#include "scripted_file_dialog.h"
#include "test_classes.h"
#include "test_files.h"
#include "velloran/app/frm_shred.h"
#include "velloran/target/posix_file_services.h"

using velloran::platform::MessageAnswer;
using velloran::testing::WriteFile;

namespace {

// The window over the real file services, so that the report holds this machine's real facts.
struct RealWindow {
    velloran::platform::RecordingMessageBoxes Messages;
    velloran::platform::ScriptedFileDialog Dialog;
    velloran::platform::RecordingShell Shell;
    velloran::PosixFileServices Files;
    velloran::platform::RecordingProgramStarter Programs;
    velloran::platform::RecordingProgramExit Exit;
    std::unique_ptr<velloran::app::frmShred> Window;

    RealWindow()
        : Window(std::make_unique<velloran::app::frmShred>(
              velloran::app::WindowServices{Messages,
                                            Dialog,
                                            Shell,
                                            Files,
                                            {Messages, Shell, Programs},
                                            Exit,
                                            QStringLiteral("/nonexistent")})) {
        Window->frmShred_Load(std::string());
    }

    template <typename Control>
    Control& Get(const char* name) const {
        return *Window->findChild<Control*>(QLatin1String(name));
    }
    QAction& SaveReport() const { return Get<QAction>("mnuSaveReport"); }
};

// Runs program with arguments; its standard output, or nothing when it failed.
std::optional<QString> Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString Sha256Of(const QString& path) {
    return QString::fromLatin1(
        QCryptographicHash::hash(velloran::testing::ReadFile(path), QCryptographicHash::Sha256)
            .toHex());
}

// The schema check of the command's tests, for the window's report (which has no exit status).
bool FollowsSchema(const QString& json) {
    const QString source = QStringLiteral(VELLORAN_SOURCE_DIR);
    QProcess check;
    check.start(QStringLiteral("/usr/bin/python3"),
                {source + "/tests/cli/check_report.py",
                 source + "/report_json/schema/report-2.schema.json", json, QStringLiteral("-")});
    check.waitForFinished(60000);
    if (check.exitCode() != 0) {
        qWarning("%s", check.readAllStandardOutput().constData());
    }
    return check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

}  // namespace

class ReportSaveTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void threeFilesSavedSideBySide();
    void oneFileCancelledThenSaved();
    void neverOverAnOverwrittenFile();
    void droppedFolderCountedAsTheWindowCountsIt();

private:
    // A folder on a btrfs loop image for one of the files, when this machine can make one.
    QString MountBtrfs();

    std::unique_ptr<QTemporaryDir> dir_;
    QString loop_;
    QString mount_;
};

void ReportSaveTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

void ReportSaveTest::cleanup() {
    if (!mount_.isEmpty()) {
        QProcess::execute(QStringLiteral("umount"), {mount_});
        mount_.clear();
    }
    if (!loop_.isEmpty()) {
        QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), loop_});
        loop_.clear();
    }
    dir_.reset();
}

QString ReportSaveTest::MountBtrfs() {
    if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/dev/loop-control"))) {
        qInfo("the third file stays beside the others: making a btrfs loop image needs root");
        return {};
    }
    const QString image = dir_->filePath(QStringLiteral("btrfs.img"));
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(160 * 1024 * 1024)) {
        return {};
    }
    file.close();
    loop_ = Run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image})
                .value_or(QString())
                .trimmed();
    const QString folder = dir_->filePath(QStringLiteral("btrfs"));
    QDir().mkpath(folder);
    if (loop_.isEmpty() || !Run(QStringLiteral("mkfs.btrfs"), {QStringLiteral("-q"), loop_}) ||
        QProcess::execute(QStringLiteral("mount"), {loop_, folder}) != 0) {
        qInfo("the third file stays beside the others: no btrfs loop image could be made");
        return {};
    }
    mount_ = folder;
    return folder;
}

void ReportSaveTest::threeFilesSavedSideBySide() {
    QString btrfs = MountBtrfs();
    const QStringList files{dir_->filePath(QStringLiteral("contract.odt")),
                            dir_->filePath(QStringLiteral("invoices 2026.csv")),
                            (btrfs.isEmpty() ? dir_->path() : btrfs) + "/client-notes.txt"};
    qint64 size = 40000;
    for (const QString& path : files) {
        WriteFile(path, size += 25000);
    }
    const QString sampleDir = QStringLiteral(VELLORAN_REPORT_SAMPLE_DIR);
    QDir(sampleDir).removeRecursively();
    QVERIFY(QDir().mkpath(sampleDir));

    RealWindow w;
    QVERIFY(!w.SaveReport().isEnabled());
    w.Get<QAction>("mnuVerify").setChecked(true);
    w.Dialog.SetNextPaths(files);
    w.Get<QPushButton>("cmdBrowse").click();
    w.Messages.ScriptAnswer(MessageAnswer::Yes);  // the confirmation
    w.Messages.ScriptAnswer(MessageAnswer::Yes);  // delete them now?
    w.Get<QPushButton>("cmdWipe").click();
    QVERIFY2(w.Get<QLabel>("lblStatus").text().startsWith("Files overwritten and deleted."),
             qPrintable(w.Get<QLabel>("lblStatus").text()));
    // Nothing is saved unless asked.
    QCOMPARE(QDir(sampleDir).entryList(QDir::Files | QDir::Hidden).size(), 0);
    QVERIFY(w.SaveReport().isEnabled());

    w.Dialog.SetNextSavePath(sampleDir + "/three-files.json");
    w.SaveReport().trigger();
    QCOMPARE(w.Dialog.SaveRequests().size(), std::size_t{1});
    const QString suggested = w.Dialog.SaveRequests()[0].SuggestedName;
    const QString json = sampleDir + "/three-files.json", pdf = sampleDir + "/three-files.pdf";
    QCOMPARE(QDir(sampleDir).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"three-files.json", "three-files.pdf"}));
    QVERIFY(FollowsSchema(json));
    const QJsonObject report = QJsonDocument::fromJson(velloran::testing::ReadFile(json)).object();
    QCOMPARE(report["program"]["name"].toString(), QStringLiteral("velloran"));
    // The name offered is the job's local date and time; the user is named beside the id; the
    // deletion after the question has its time.
    QCOMPARE(suggested, QStringLiteral("velloran-report-%1.json")
                            .arg(QDateTime::fromString(report["ended"].toString(), Qt::ISODate)
                                     .toLocalTime()
                                     .toString(QStringLiteral("yyyy-MM-dd-HHmm"))));
    const passwd* user = ::getpwuid(::geteuid());
    QVERIFY(user != nullptr);
    QCOMPARE(report["user"]["name"].toString(), QString::fromLocal8Bit(user->pw_name));
    QVERIFY2(report["deleted"].toString() >= report["ended"].toString(),
             qPrintable(report["deleted"].toString()));
    const QJsonArray targets = report["targets"].toArray();
    QCOMPARE(targets.size(), 3);
    for (const QJsonValue target : targets) {
        QVERIFY(files.contains(target["path"].toString()));
        QVERIFY(target["deletion"]["removed"].toBool());
        QCOMPARE(target["read_back"]["result"].toString(), QStringLiteral("matched"));
    }
    if (!btrfs.isEmpty()) {
        QCOMPARE(targets[2]["file_system"].toString(), QStringLiteral("btrfs"));
        QCOMPARE(targets[2]["outcome"].toString(), QStringLiteral("may_survive"));
        QCOMPARE(targets[2]["nist_800_88"]["category"].toString(), QStringLiteral("None"));
    }

    // The certificate names every file and prints the hash of the JSON saved beside it; a
    // picture of its first page stays for whoever reviews it.
    const QString text =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, "-"}).value_or(QString());
    for (const QString& path : files) {
        QVERIFY2(text.contains(QFileInfo(path).fileName()), qPrintable(path));
    }
    QVERIFY2(text.contains(Sha256Of(json)), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Signature")));
    QVERIFY(Run(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                 QStringLiteral("-singlefile"), pdf, sampleDir + "/three-files-page1"}));
}

void ReportSaveTest::oneFileCancelledThenSaved() {
    const QString file = dir_->filePath(QStringLiteral("single.bin"));
    WriteFile(file, 3000);
    const QString out = dir_->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    RealWindow w;
    w.Get<QLineEdit>("txtFile").setText(file);
    w.Messages.ScriptAnswer(MessageAnswer::Yes);  // the confirmation
    w.Messages.ScriptAnswer(MessageAnswer::Yes);  // delete it now?
    w.Get<QPushButton>("cmdWipe").click();
    QVERIFY(!QFile::exists(file));

    w.SaveReport().trigger();  // cancelled: the dialog answers nothing
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 0);

    // A name without a suffix, or with the PDF's, gives the same two files.
    w.Dialog.SetNextSavePath(out + "/erased.pdf");
    w.SaveReport().trigger();
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"erased.json", "erased.pdf"}));
    QVERIFY(FollowsSchema(out + "/erased.json"));
    const QJsonObject document =
        QJsonDocument::fromJson(velloran::testing::ReadFile(out + "/erased.json")).object();
    // The one file named is the job: no folder was walked, and the report says so.
    QCOMPARE(document["method"]["recursive"].toBool(true), false);
    QCOMPARE(document["targets"].toArray().size(), 1);
    const QJsonObject target = document["targets"].toArray()[0].toObject();
    QCOMPARE(target["path"].toString(), file);
    QCOMPARE(target["size"].toInt(), 3000);
    QVERIFY(target["deletion"]["removed"].toBool());
    // The record ends with what the status line said of the deletion.
    QVERIFY2(target["message"].toString().endsWith(" File overwritten and deleted."),
             qPrintable(target["message"].toString()));
    QCOMPARE(target["passes"].toArray().size(), 3);
    QVERIFY2(QStringList({"complete", "may_survive"}).contains(target["outcome"].toString()),
             qPrintable(target["outcome"].toString()));
}

// A folder taken as a job with a file beside it: the report's summary, in the JSON and in the PDF,
// counts its files and folders as the window's end text does, and a job of files only has no
// such counts.
void ReportSaveTest::droppedFolderCountedAsTheWindowCountsIt() {
    const QString folder = dir_->filePath(QStringLiteral("Q3 Reports"));
    QVERIFY(QDir().mkpath(folder + "/old"));
    WriteFile(folder + "/summary.pdf", 3000);
    WriteFile(folder + "/old/draft.txt", 2000);
    const QString beside = dir_->filePath(QStringLiteral("notes.txt"));
    WriteFile(beside, 1000);
    const QString out = dir_->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    RealWindow w;
    w.Window->ShowTargets({folder.toStdString(), beside.toStdString()});
    w.Messages.ScriptAnswer(MessageAnswer::Yes);  // the confirmation
    w.Messages.ScriptAnswer(MessageAnswer::No);   // kept
    w.Get<QPushButton>("cmdWipe").click();
    QCOMPARE(w.Get<QLabel>("lblStatus").text(),
             QStringLiteral("Done with 3 files and 2 folders: 3 complete."));
    w.Dialog.SetNextSavePath(out + "/folder.json");
    w.SaveReport().trigger();
    QVERIFY(FollowsSchema(out + "/folder.json"));
    const QJsonObject summary =
        QJsonDocument::fromJson(velloran::testing::ReadFile(out + "/folder.json"))
            .object()["summary"]
            .toObject();
    QCOMPARE(summary["files"].toInt(), 3);
    QCOMPARE(summary["folders"].toInt(), 2);
    QCOMPARE(summary["counted"].toString(), QStringLiteral("3 files and 2 folders"));
    const QString text =
        Run(QStringLiteral("pdftotext"), {out + "/folder.pdf", "-"}).value_or(QString());
    QVERIFY2(text.contains(QStringLiteral("3 files and 2 folders: 3 complete")), qPrintable(text));

    // The same files named one by one: no folder walked, nothing counted.
    const QString other = dir_->filePath(QStringLiteral("other.txt"));
    WriteFile(other, 1000);
    w.Window->ShowTargets({beside.toStdString(), other.toStdString()});
    w.Messages.ScriptAnswer(MessageAnswer::Yes);
    w.Messages.ScriptAnswer(MessageAnswer::No);
    w.Get<QPushButton>("cmdWipe").click();
    w.Dialog.SetNextSavePath(out + "/files.json");
    w.SaveReport().trigger();
    const QJsonObject files =
        QJsonDocument::fromJson(velloran::testing::ReadFile(out + "/files.json"))
            .object()["summary"]
            .toObject();
    QVERIFY(!files.contains("counted") && !files.contains("folders"));
}

void ReportSaveTest::neverOverAnOverwrittenFile() {
    const QString a = dir_->filePath(QStringLiteral("a.txt")),
                  b = dir_->filePath(QStringLiteral("b.txt"));
    WriteFile(a, 1000);
    WriteFile(b, 1000);
    RealWindow w;
    w.Dialog.SetNextPaths({a, b});
    w.Get<QPushButton>("cmdBrowse").click();
    w.Messages.ScriptAnswer(MessageAnswer::Yes);  // the confirmation
    w.Messages.ScriptAnswer(MessageAnswer::No);   // kept
    w.Get<QPushButton>("cmdWipe").click();
    QCOMPARE(velloran::testing::ReadFile(a), QByteArray(1000, '\0'));

    // A name that ends in .json and leads to the overwritten file: the identity counts, not the
    // name.
    const QString link = dir_->filePath(QStringLiteral("a-link.json"));
    QVERIFY(QFile::link(a, link));
    w.Dialog.SetNextSavePath(link);
    w.SaveReport().trigger();
    QVERIFY2(w.Messages.Shown().back().Text.startsWith("The report could not be saved as:"),
             qPrintable(w.Messages.Shown().back().Text));
    QVERIFY(w.Messages.Shown().back().Text.contains(
        "That file is one this job overwrote; the report is not written over it."));
    QCOMPARE(velloran::testing::ReadFile(a), QByteArray(1000, '\0'));
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("a-link.pdf"))));
}

VELLORAN_TEST_CLASS(ReportSaveTest)
#include "report_save_test.moc"
