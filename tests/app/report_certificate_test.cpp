// The printed record of a report, read back with pdftotext: a job that was stopped or failed is
// titled as an incomplete erasure, lists what was and was not done and has nothing to sign; every
// record numbers its pages and prints the JSON's hash on each, keeps each file's section on one
// page, sorts the files by path, groups sizes as the numbers it is given, and names the user, the
// deletion's time and the folders removed.

#include "report_certificate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "test_classes.h"
#include "velloran/report/job_report.h"
#include "velloran/report_json/report_json.h"

using namespace velloran;

namespace {

using std::chrono::hours;
using std::chrono::minutes;

const std::chrono::system_clock::time_point kStarted =
    std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + hours(9) + minutes(13);

TargetRecord File(const std::string& path, std::uint64_t size, TargetOutcome outcome,
                  const std::string& message) {
    TargetRecord record;
    record.Path = path;
    record.Size = size;
    record.Outcome = outcome;
    record.Message = message;
    record.PassesComplete = outcome == TargetOutcome::Complete ? 3 : 1;
    record.Deletion.Asked = true;
    record.Deletion.Removed = outcome == TargetOutcome::Complete;
    return record;
}

// The JSON of a job over records, ended seven minutes after it began, by user "tester".
QByteArray ReportOf(std::vector<TargetRecord> records, const JobSummary& summary, bool deleted,
                    std::vector<std::string> folders) {
    JobOptions method;
    method.Passes = 3;
    method.Delete = true;
    method.Recursive = !folders.empty();
    JobReport report = MakeJobReport("velloran", "1.0.0", kStarted, kStarted + minutes(7), method,
                                     std::move(records), summary, std::nullopt);
    report.Host.Uid = 1000;
    report.Host.UserName = "tester";
    if (deleted) {
        report.Deleted = kStarted + minutes(8);
    }
    report.FoldersRemoved = std::move(folders);
    return QByteArray::fromStdString(ReportJson(report));
}

JobSummary Counted(std::uint64_t complete, std::uint64_t failed) {
    JobSummary summary;
    summary.Complete = complete;
    summary.Failed = failed;
    return summary;
}

// Runs program; its standard output, or nothing when it failed.
std::optional<QString> Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text between the first line that is from and the next line that is any of to.
QString Between(const QStringList& lines, const QString& from, const QStringList& to) {
    const qsizetype begin = lines.indexOf(from);
    if (begin < 0) {
        return {};
    }
    QStringList part;
    for (qsizetype i = begin + 1; i < lines.size() && !to.contains(lines[i]); ++i) {
        part << lines[i];
    }
    return part.join(QLatin1Char('\n'));
}

}  // namespace

class ReportCertificateTest : public QObject {
    Q_OBJECT

private slots:
    void readsBackAsTheJobWent_data();
    void readsBackAsTheJobWent();
};

void ReportCertificateTest::readsBackAsTheJobWent_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("complete");
    // The paths listed as done and as not done (for an incomplete job), and the folders removed.
    QTest::addColumn<QStringList>("done");
    QTest::addColumn<QStringList>("notDone");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<int>("minPages");

    // Given out of order: the record sorts them.
    QTest::newRow("complete, three files")
        << ReportOf({File("/data/contract.odt", 1234567, TargetOutcome::Complete, "Deleted."),
                     File("/data/b/notes.txt", 999, TargetOutcome::Complete, "Deleted."),
                     File("/data/a.csv", 40000, TargetOutcome::Complete, "Deleted.")},
                    Counted(3, 0), true, {"/data/b/inner", "/data/b"})
        << true << QStringList() << QStringList() << QStringList{"/data/b", "/data/b/inner"}
        << QStringLiteral("2026-12-18 09:21:00 UTC") << 1;

    JobSummary stopped = Counted(1, 0);
    stopped.Stopped = true;
    stopped.StoppedPath = "/data/video.mkv";
    stopped.StoppedPasses = 3;
    stopped.StoppedPass = 2;
    stopped.StoppedPassesComplete = 1;
    QTest::newRow("stopped") << ReportOf({File("/data/video.mkv", 5000000, TargetOutcome::Stopped,
                                               "Stopped during pass 2 of 3."),
                                          File("/data/audio.ogg", 70000, TargetOutcome::Complete,
                                               "Deleted.")},
                                         stopped, true, {})
                             << false << QStringList{"/data/audio.ogg"}
                             << QStringList{"/data/video.mkv"} << QStringList()
                             << QStringLiteral("2026-12-18 09:21:00 UTC") << 1;

    QTest::newRow("one failed, nothing deleted")
        << ReportOf({File("/data/one.txt", 3000, TargetOutcome::Complete, "Overwritten."),
                     File("/data/two.txt", 3000, TargetOutcome::Failed,
                          "Pass 1: write at offset 0: Input/output error."),
                     File("/data/three.txt", 3000, TargetOutcome::Complete, "Overwritten.")},
                    Counted(2, 1), false, {})
        << false << QStringList{"/data/one.txt", "/data/three.txt"} << QStringList{"/data/two.txt"}
        << QStringList() << QStringLiteral("No file or folder was deleted.") << 1;

    std::vector<TargetRecord> many;
    for (int i = 24; i >= 1; --i) {
        many.push_back(File(QStringLiteral("/data/archive/file-%1.bin")
                                .arg(i, 2, 10, QLatin1Char('0'))
                                .toStdString(),
                            100000 + i, TargetOutcome::Complete, "Deleted."));
    }
    QTest::newRow("many files over several pages")
        << ReportOf(many, Counted(24, 0), true, {"/data/archive"}) << true << QStringList()
        << QStringList() << QStringList{"/data/archive"}
        << QStringLiteral("2026-12-18 09:21:00 UTC") << 3;
}

void ReportCertificateTest::readsBackAsTheJobWent() {
    QFETCH(QByteArray, json);
    QFETCH(bool, complete);
    QFETCH(QStringList, done);
    QFETCH(QStringList, notDone);
    QFETCH(QStringList, folders);
    QFETCH(QString, deleted);
    QFETCH(int, minPages);

    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex());
    // Grouped with points, as a German desktop writes numbers: not the C locale's commas.
    const QByteArray pdf = app::CertificatePdf(json, hash, NumberFormat{".", ","});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    file.close();
    const std::optional<QString> text = Output(QStringLiteral("pdftotext"), {path, "-"});
    QVERIFY2(text, "pdftotext (poppler-utils) could not read the record");
    const std::optional<QString> info = Output(QStringLiteral("pdfinfo"), {path});
    QVERIFY(info);

    QStringList pages = text->split(QLatin1Char('\f'));
    if (pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    QVERIFY2(pages.size() >= minPages, qPrintable(*text));
    const QStringList lines = text->split(QRegularExpression(QStringLiteral("[\n\f]")));

    // The title, on the page and in the file's properties, never claims more than was done.
    const QString title = complete ? QStringLiteral("Certificate of file erasure")
                                   : QStringLiteral("Erasure incomplete");
    QVERIFY2(pages.first().trimmed().startsWith(title), qPrintable(pages.first()));
    QVERIFY2(info->contains(QRegularExpression(QStringLiteral("Title: +") + title)),
             qPrintable(*info));
    QCOMPARE(text->contains(QStringLiteral("Certificate")), complete);
    QCOMPARE(lines.contains(QStringLiteral("Signature")), complete);

    // Every page: its number of all, and the hash that ties it to the JSON.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QVERIFY2(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())),
                 qPrintable(pages[i]));
        QVERIFY2(pages[i].contains(hash), qPrintable(pages[i]));
    }

    // Each file's section, from its heading to its last line, on one page; the files in order of
    // their paths, numbered so.
    const QRegularExpression heading(QStringLiteral("^(\\d+)\\. (/\\S+)$"),
                                     QRegularExpression::MultilineOption);
    QStringList order;
    for (const QString& page : pages) {
        qsizetype sections = 0;
        for (auto match = heading.globalMatch(page); match.hasNext(); ++sections) {
            const auto found = match.next();
            QCOMPARE(found.captured(1).toInt(), order.size() + 1);
            order << found.captured(2);
        }
        QCOMPARE(page.count(QStringLiteral("\nNIST SP 800-88\n")), sections);
    }
    QStringList sorted = order;
    sorted.sort();
    QCOMPARE(order, sorted);
    QCOMPARE(order.size(),
             QJsonDocument::fromJson(json)[QStringLiteral("targets")].toArray().size());

    QVERIFY2(text->contains(QStringLiteral("tester (user id 1000)")), qPrintable(*text));
    QVERIFY2(text->contains(deleted), qPrintable(*text));
    QVERIFY2(text->contains(QRegularExpression(QStringLiteral("\\d\\.\\d{3} bytes"))),
             qPrintable(*text));
    QVERIFY(!text->contains(QRegularExpression(QStringLiteral("\\d,\\d{3} bytes"))));

    const QString folderList = Between(lines, QStringLiteral("Folders removed"),
                                       {QStringLiteral("Files"), QStringLiteral("What was done")});
    QCOMPARE(folderList.split(QLatin1Char('\n'), Qt::SkipEmptyParts), folders);

    if (!complete) {
        const QString doneList =
            Between(lines, QStringLiteral("What was done"), {QStringLiteral("What was not done")});
        const QString notDoneList =
            Between(lines, QStringLiteral("What was not done"),
                    {QStringLiteral("Files"), QStringLiteral("Folders removed")});
        for (const QString& target : done) {
            QVERIFY2(doneList.contains(target) && !notDoneList.contains(target),
                     qPrintable(target));
        }
        for (const QString& target : notDone) {
            QVERIFY2(notDoneList.contains(target) && !doneList.contains(target),
                     qPrintable(target));
        }
    }
}

VELLORAN_TEST_CLASS(ReportCertificateTest)
#include "report_certificate_test.moc"
