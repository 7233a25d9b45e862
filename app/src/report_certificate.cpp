#include "report_certificate.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QStringList>
#include <QTextDocument>

namespace velloran::app {

namespace {

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

QString Text(const QJsonValue& value, const QString& missing = QStringLiteral("unknown")) {
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        return QString::number(value.toInteger());
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    }
    return missing;
}

// One row of a two-column table of facts.
QString Row(const QString& label, const QString& value) {
    return QStringLiteral("<tr><td class='label'>%1</td><td>%2</td></tr>")
        .arg(Escaped(label), Escaped(value));
}

QString StorageWords(const QJsonValue& storage) {
    if (!storage.isObject()) {
        return QStringLiteral("Not judged.");
    }
    const QString answer = storage[QStringLiteral("answer")].toString();
    const QString head = answer == QLatin1String("in_place") ? QStringLiteral("Writes in place.")
                         : answer == QLatin1String("not_in_place")
                             ? QStringLiteral("Does not write in place.")
                             : QStringLiteral("Cannot tell.");
    return head + QLatin1Char(' ') + storage[QStringLiteral("explanation")].toString();
}

QString PassWords(const QJsonObject& target) {
    const QJsonArray passes = target[QStringLiteral("passes")].toArray();
    const qint64 complete = target[QStringLiteral("passes_complete")].toInteger();
    if (passes.isEmpty()) {
        return QStringLiteral("%1 complete; no pass was checked.").arg(complete);
    }
    QStringList parts;
    for (const QJsonValue& pass : passes) {
        QString extents = pass[QStringLiteral("extents")].toString();
        extents.replace(QLatin1Char('_'), QLatin1Char(' '));
        parts
            << QStringLiteral("%1: %2").arg(pass[QStringLiteral("pass")].toInteger()).arg(extents);
    }
    return QStringLiteral("%1 complete. Where each pass's data went: %2.")
        .arg(complete)
        .arg(parts.join(QStringLiteral(", ")));
}

QString ReadBackWords(const QJsonValue& readBack) {
    const QString result = readBack[QStringLiteral("result")].toString();
    if (result == QLatin1String("matched")) {
        return QStringLiteral("Read back from the device: every byte matched the last pass.");
    }
    if (result == QLatin1String("matched_maybe_from_memory")) {
        return QStringLiteral(
            "Read back: every byte matched the last pass, but perhaps from memory, "
            "not from the disk (its cached pages could not be dropped).");
    }
    if (result == QLatin1String("differed")) {
        return QStringLiteral("Read back: differed first at byte %1.")
            .arg(readBack[QStringLiteral("first_difference")].toInteger());
    }
    if (result == QLatin1String("could_not_run")) {
        return QStringLiteral("Could not be read back: ") +
               Text(readBack[QStringLiteral("reason")]);
    }
    if (result == QLatin1String("stopped")) {
        return QStringLiteral("The reading back was stopped.");
    }
    if (result == QLatin1String("not_run")) {
        return QStringLiteral("Asked for, but the run did not get that far.");
    }
    return QStringLiteral("Not asked for.");
}

QString DeletionWords(const QJsonValue& deletion) {
    if (!deletion[QStringLiteral("asked")].toBool()) {
        return QStringLiteral("Not asked for: the file stays.");
    }
    if (!deletion[QStringLiteral("removed")].toBool()) {
        return (deletion[QStringLiteral("emptied")].toBool()
                    ? QStringLiteral("Emptied (cut to nothing), but not removed. ")
                    : QStringLiteral("Not removed. ")) +
               Text(deletion[QStringLiteral("reason")], QString());
    }
    QString words = QStringLiteral("Removed after %1 rename(s) to random names")
                        .arg(deletion[QStringLiteral("renames")].toInteger());
    words += deletion[QStringLiteral("emptied")].toBool() ? QStringLiteral(", emptied first")
                                                          : QString();
    words += QLatin1Char('.');
    if (!deletion[QStringLiteral("name_erased")].toBool()) {
        words += QStringLiteral(" The name could not be replaced first.");
    }
    const qint64 others = deletion[QStringLiteral("other_names_left")].toInteger();
    if (others > 0) {
        words += QStringLiteral(" %1 other name(s) still show the overwritten file.").arg(others);
    }
    return words;
}

QString Outcome(const QString& outcome) {
    if (outcome == QLatin1String("complete")) {
        return QStringLiteral("Complete");
    }
    if (outcome == QLatin1String("may_survive")) {
        return QStringLiteral("Complete, but the old contents may survive");
    }
    if (outcome == QLatin1String("refused")) {
        return QStringLiteral("Refused");
    }
    if (outcome == QLatin1String("stopped")) {
        return QStringLiteral("Stopped");
    }
    return QStringLiteral("Failed");
}

QString TargetSection(int number, const QJsonObject& target) {
    QString html = QStringLiteral("<h3>%1. %2</h3><table>")
                       .arg(number)
                       .arg(Escaped(target[QStringLiteral("path")].toString()));
    if (target[QStringLiteral("path_base64")].isString()) {
        html += Row(QStringLiteral("Name's bytes (base64)"),
                    target[QStringLiteral("path_base64")].toString());
    }
    html += Row(QStringLiteral("Size"),
                target[QStringLiteral("size")].isDouble()
                    ? QStringLiteral("%1 bytes").arg(target[QStringLiteral("size")].toInteger())
                    : QStringLiteral("unknown"));
    const QJsonValue device = target[QStringLiteral("device")];
    if (device.isObject()) {
        html += Row(QStringLiteral("File system"),
                    QStringLiteral("%1 on %2 (device %3:%4)")
                        .arg(Text(target[QStringLiteral("file_system")]),
                             Text(target[QStringLiteral("mount_point")]))
                        .arg(device[QStringLiteral("major")].toInteger())
                        .arg(device[QStringLiteral("minor")].toInteger()));
    }
    const QJsonValue disk = target[QStringLiteral("disk")];
    if (disk.isObject()) {
        QString words =
            QStringLiteral("%1, model %2, serial %3")
                .arg(Text(disk[QStringLiteral("name")], QStringLiteral("no disk")),
                     Text(disk[QStringLiteral("model")]), Text(disk[QStringLiteral("serial")]));
        if (disk[QStringLiteral("loop_backing_file")].isString()) {
            words += QStringLiteral(", image file ") +
                     disk[QStringLiteral("loop_backing_file")].toString();
        }
        html += Row(QStringLiteral("Disk"), words);
    }
    html += Row(QStringLiteral("Storage"), StorageWords(target[QStringLiteral("storage")]));
    html += Row(QStringLiteral("Passes"), PassWords(target));
    html += Row(QStringLiteral("Verification"), ReadBackWords(target[QStringLiteral("read_back")]));
    html += Row(QStringLiteral("Deletion"), DeletionWords(target[QStringLiteral("deletion")]));
    html += Row(QStringLiteral("Outcome"), Outcome(target[QStringLiteral("outcome")].toString()) +
                                               QStringLiteral(". ") +
                                               target[QStringLiteral("message")].toString());
    const QJsonValue nist = target[QStringLiteral("nist_800_88")];
    html += Row(QStringLiteral("NIST SP 800-88"), nist[QStringLiteral("reason")].toString());
    return html + QStringLiteral("</table>");
}

// The method in one line: passes and pattern (with its custom bytes), the final zero pass, the
// reading back and the deletion.
QString MethodWords(const QJsonObject& method) {
    const QJsonObject pattern = method[QStringLiteral("pattern")].toObject();
    QString patternWords = pattern[QStringLiteral("name")].toString();
    if (pattern[QStringLiteral("custom_hex")].isString()) {
        patternWords +=
            QStringLiteral(", bytes 0x") + pattern[QStringLiteral("custom_hex")].toString();
    }
    QStringList choices;
    choices << QStringLiteral("%1 pass(es) of %2")
                   .arg(method[QStringLiteral("passes")].toInteger())
                   .arg(patternWords);
    if (method[QStringLiteral("final_zero_pass")].toBool()) {
        choices << QStringLiteral("then one of zeros");
    }
    choices << (method[QStringLiteral("verify")].toBool() ? QStringLiteral("read back afterwards")
                                                          : QStringLiteral("not read back"));
    choices << (method[QStringLiteral("delete")].toBool() ? QStringLiteral("then deleted")
                                                          : QStringLiteral("not deleted"));
    return choices.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// The page's head and title, and the table of the whole job: program, computer, user, times,
// method and result.
QString JobHead(const QJsonObject& report) {
    const QJsonObject host = report[QStringLiteral("host")].toObject();
    const QJsonObject kernel = host[QStringLiteral("kernel")].toObject();
    const QJsonObject summary = report[QStringLiteral("summary")].toObject();
    const QJsonObject program = report[QStringLiteral("program")].toObject();

    QString html = QStringLiteral(
        "<html><head><style>"
        "body { font-family: 'DejaVu Sans'; font-size: 9pt; }"
        "h1 { font-size: 16pt; } h2 { font-size: 12pt; margin-top: 14px; }"
        "h3 { font-size: 10pt; margin-top: 10px; }"
        "td { padding: 2px 6px; vertical-align: top; } td.label { font-weight: bold; width: 28%; }"
        ".hash { font-family: 'DejaVu Sans Mono'; font-size: 8pt; }"
        "</style></head><body>");
    html += QStringLiteral("<h1>Certificate of file erasure</h1>");
    html += QStringLiteral("<table>");
    html +=
        Row(QStringLiteral("Program"), Text(program[QStringLiteral("name")]) + QLatin1Char(' ') +
                                           Text(program[QStringLiteral("version")]));
    html += Row(
        QStringLiteral("Computer"),
        QStringLiteral("%1 (%2 %3, %4)")
            .arg(Text(host[QStringLiteral("name")]), Text(kernel[QStringLiteral("name")]),
                 Text(kernel[QStringLiteral("release")]), Text(kernel[QStringLiteral("machine")])));
    html +=
        Row(QStringLiteral("User id"), Text(report[QStringLiteral("user")][QStringLiteral("uid")]));
    html += Row(QStringLiteral("Started (UTC)"), Text(report[QStringLiteral("started")]));
    html += Row(QStringLiteral("Ended (UTC)"), Text(report[QStringLiteral("ended")]));
    html += Row(QStringLiteral("Method"), MethodWords(report[QStringLiteral("method")].toObject()));
    html += Row(QStringLiteral("Result"),
                Text(summary[QStringLiteral("text")]) + (summary[QStringLiteral("stopped")].toBool()
                                                             ? QStringLiteral(" (stopped)")
                                                             : QString()));
    return html + QStringLiteral("</table>");
}

// What the record cannot prove, the JSON's hash and the lines to sign, closing the page.
QString ClosingSections(const QString& sha256) {
    QString html = QStringLiteral(
        "<h2>What this record shows, and what it cannot</h2>"
        "<p>It shows what the program did to each file through the file system, what it could "
        "check (whether every pass landed on the blocks that held the data, and, where asked, "
        "that the device gives back what the last pass wrote) and how each file was removed. It "
        "cannot show that no copy exists elsewhere: copies the storage kept (copy-on-write, "
        "snapshots, journals, a flash drive's spare cells, as each file's storage line says), "
        "backups, other hard links, or copies any program made before. An overwrite through the "
        "file system is at most NIST SP 800-88 Clear, never Purge.</p>");
    html += QStringLiteral(
                "<h2>Matching report</h2><p>SHA-256 of the JSON report saved with this "
                "certificate:</p><p class='hash'>%1</p>")
                .arg(Escaped(sha256));
    html += QStringLiteral(
        "<h2>Confirmed by</h2><table width='100%' cellpadding='12'>"
        "<tr><td class='label'>Name</td><td>______________________________________</td></tr>"
        "<tr><td class='label'>Signature</td><td>______________________________________</td></tr>"
        "<tr><td class='label'>Date</td><td>______________________________________</td></tr>"
        "</table></body></html>");
    return html;
}

// html laid out on A4 pages as a PDF, with the certificate's title and creator.
QByteArray PrintedPdf(const QString& html, const QString& creator) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("Certificate of file erasure"));
    writer.setCreator(creator);
    // No margins of the writer's own: the document keeps 2 cm on every side of its pages.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QTextDocument document;
    document.setHtml(html);
    document.print(&writer);
    buffer.close();
    return pdf;
}

}  // namespace

QByteArray CertificatePdf(const QByteArray& json, const QString& sha256) {
    const QJsonObject report = QJsonDocument::fromJson(json).object();
    QString html = JobHead(report);
    html += QStringLiteral("<h2>Files</h2>");
    const QJsonArray targets = report[QStringLiteral("targets")].toArray();
    for (int i = 0; i < targets.size(); ++i) {
        html += TargetSection(i + 1, targets[i].toObject());
    }
    html += ClosingSections(sha256);
    const QJsonObject program = report[QStringLiteral("program")].toObject();
    return PrintedPdf(html, Text(program[QStringLiteral("name")]));
}

}  // namespace velloran::app
