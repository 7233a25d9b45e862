/*
 * Turns a job's JSON report into a paged PDF, either a certificate or a record of an incomplete
 * erasure. CertificatePdf parses the report, lets Complete decide which of the two it is, and
 * sorts the targets by path. Small functions word the report's fields as plain text; Row, Heading
 * and the section builders escape that text and wrap it in HTML. PagedRecord takes the sections in
 * reading order and gives each its page and height on it. Print must come after the last Add,
 * since the foot of each page names the number of pages.
 */
#include "report_certificate.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextDocument>
#include <algorithm>
#include <memory>
#include <vector>

#include "engine_text.h"

namespace velloran::app {

namespace {

// Paths and names may hold "<" or "&", which would otherwise be read as markup. Plain text passes
// through here exactly once, at the point where it enters HTML; a second pass would show the
// escapes themselves.
QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// A report value as plain text, not yet escaped. An absent field, null, an array or an object
// gives missing; a number is shown as an integer.
QString Text(const QJsonValue& value, const QString& missing = QTr("unknown")) {
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        return QString::number(value.toInteger());
    }
    if (value.isBool()) {
        return value.toBool() ? QTr("yes") : QTr("no");
    }
    return missing;
}

// A section's heading.
QString Heading(const QString& text) {
    return QStringLiteral("<h2>%1</h2>").arg(Escaped(text));
}

// One row of a two-column table of facts.
QString Row(const QString& label, const QString& value) {
    // Both values go in with one arg() call, because a second, chained call would also replace a
    // "%1" or "%2" that the first value brought along.
    return QStringLiteral("<tr><td class='label'>%1</td><td>%2</td></tr>")
        .arg(Escaped(label), Escaped(value));
}

// Anything but the two known answers reads as "Cannot tell.", so a missing or new answer never
// claims that the storage writes in place.
QString StorageWords(const QJsonValue& storage) {
    if (!storage.isObject()) {
        return QTr("Not judged.");
    }
    const QString answer = storage[QStringLiteral("answer")].toString();
    const QString head = answer == QLatin1String("in_place")       ? QTr("Writes in place.")
                         : answer == QLatin1String("not_in_place") ? QTr("Does not write in place.")
                                                                   : QTr("Cannot tell.");
    return head + QLatin1Char(' ') + storage[QStringLiteral("explanation")].toString();
}

QString PassWords(const QJsonObject& target) {
    const QJsonArray passes = target[QStringLiteral("passes")].toArray();
    const qint64 complete = target[QStringLiteral("passes_complete")].toInteger();
    // The count of complete passes and the list of checked ones are separate fields: passes may be
    // complete with none of them checked, and then only the count is told.
    if (passes.isEmpty()) {
        // TRANSLATORS: %1 is the number of passes written from end to end.
        return QArgs(QTrN("%1 complete; no pass was checked.", "%1 complete; no pass was checked.",
                          static_cast<std::uint64_t>(complete)),
                     {QString::number(complete)});
    }
    QStringList parts;
    for (const QJsonValue& pass : passes) {
        QString extents = pass[QStringLiteral("extents")].toString();
        // The report's extents words are identifiers joined by underscores; blanks make them
        // readable. They are shown as they stand, not translated.
        extents.replace(QLatin1Char('_'), QLatin1Char(' '));
        parts
            << QStringLiteral("%1: %2").arg(pass[QStringLiteral("pass")].toInteger()).arg(extents);
    }
    return QArgs(
        QTrN("%1 complete. Where each pass's data went: %2.",
             "%1 complete. Where each pass's data went: %2.", static_cast<std::uint64_t>(complete)),
        {QString::number(complete), parts.join(QStringLiteral(", "))});
}

// A null or absent read_back has an empty result, which falls through to "Not asked for.", as does
// a result not listed here. "not_run" is kept apart from it: there the check was wanted but never
// reached.
QString ReadBackWords(const QJsonValue& readBack) {
    const QString result = readBack[QStringLiteral("result")].toString();
    if (result == QLatin1String("matched")) {
        return QTr("Read back from the device: every byte matched the last pass.");
    }
    if (result == QLatin1String("matched_maybe_from_memory")) {
        return QTr(
            "Read back: every byte matched the last pass, but perhaps from memory, "
            "not from the disk (its cached pages could not be dropped).");
    }
    if (result == QLatin1String("differed")) {
        return QTr("Read back: differed first at byte %1.")
            .arg(readBack[QStringLiteral("first_difference")].toInteger());
    }
    if (result == QLatin1String("could_not_run")) {
        return QTr("Could not be read back: ") + Text(readBack[QStringLiteral("reason")]);
    }
    if (result == QLatin1String("stopped")) {
        return QTr("The reading back was stopped.");
    }
    if (result == QLatin1String("not_run")) {
        return QTr("Asked for, but the run did not get that far.");
    }
    return QTr("Not asked for.");
}

// Tells the deletion in the order its answers depend on each other: whether it was asked for,
// whether the file was removed, and only then the renames, the emptying and the names left over.
QString DeletionWords(const QJsonValue& deletion) {
    if (!deletion[QStringLiteral("asked")].toBool()) {
        return QTr("Not asked for: the file stays.");
    }
    if (!deletion[QStringLiteral("removed")].toBool()) {
        // Emptied but not removed is told apart, since the file's name is still there while its
        // length is gone. A missing reason adds nothing here, where Text would otherwise say
        // "unknown".
        return (deletion[QStringLiteral("emptied")].toBool()
                    ? QTr("Emptied (cut to nothing), but not removed. ")
                    : QTr("Not removed. ")) +
               Text(deletion[QStringLiteral("reason")], QString());
    }
    const qint64 renames = deletion[QStringLiteral("renames")].toInteger();
    QString words = QArgs(
        QTrN("Removed after %1 rename(s) to random names",
             "Removed after %1 rename(s) to random names", static_cast<std::uint64_t>(renames)),
        {QString::number(renames)});
    words += deletion[QStringLiteral("emptied")].toBool() ? QTr(", emptied first") : QString();
    words += QLatin1Char('.');
    // An absent name_erased counts as false, so the sentence is left out only when the report says
    // that the name was replaced.
    if (!deletion[QStringLiteral("name_erased")].toBool()) {
        words += QTr(" The name could not be replaced first.");
    }
    const qint64 others = deletion[QStringLiteral("other_names_left")].toInteger();
    if (others > 0) {
        words += QArgs(QTrN(" %1 other name(s) still show the overwritten file.",
                            " %1 other name(s) still show the overwritten file.",
                            static_cast<std::uint64_t>(others)),
                       {QString::number(others)});
    }
    return words;
}

// A word not listed here, or none, reads as "Failed", so an outcome this function does not know
// can never pass for a success.
QString Outcome(const QString& outcome) {
    if (outcome == QLatin1String("complete")) {
        return QTr("Complete");
    }
    if (outcome == QLatin1String("may_survive")) {
        return QTr("Complete, but the old contents may survive");
    }
    if (outcome == QLatin1String("refused")) {
        return QTr("Refused");
    }
    if (outcome == QLatin1String("stopped")) {
        return QTr("Stopped");
    }
    return QTr("Failed");
}

QString Bytes(const QJsonValue& size, const NumberFormat& numbers) {
    if (!size.isDouble()) {
        return QTr("unknown");
    }
    // The plain number picks the plural form, while the text shows the grouped one.
    const qint64 bytes = size.toInteger();
    return QArgs(QTrN("%1 byte", "%1 bytes", static_cast<std::uint64_t>(bytes)),
                 {TextFromEngine(FormatGrouped(bytes, numbers))});
}

// One target's heading and table. The number is its place after sorting by path, not its place in
// the report. Rows for the base64 name, the file system and the disk appear only when the report
// holds them; the others are always there.
QString TargetSection(int number, const QJsonObject& target, const NumberFormat& numbers) {
    QString html = QStringLiteral("<h3>%1. %2</h3><table width='100%'>")
                       .arg(number)
                       .arg(Escaped(target[QStringLiteral("path")].toString()));
    if (target[QStringLiteral("path_base64")].isString()) {
        html += Row(QTr("Name's bytes (base64)"), target[QStringLiteral("path_base64")].toString());
    }
    html += Row(QTr("Size"), Bytes(target[QStringLiteral("size")], numbers));
    const QJsonValue device = target[QStringLiteral("device")];
    if (device.isObject()) {
        html += Row(QTr("File system"), QTr("%1 on %2 (device %3:%4)")
                                            .arg(Text(target[QStringLiteral("file_system")]),
                                                 Text(target[QStringLiteral("mount_point")]))
                                            .arg(device[QStringLiteral("major")].toInteger())
                                            .arg(device[QStringLiteral("minor")].toInteger()));
    }
    const QJsonValue disk = target[QStringLiteral("disk")];
    if (disk.isObject()) {
        QString words =
            QTr("%1, model %2, serial %3")
                .arg(Text(disk[QStringLiteral("name")], QTr("no disk")),
                     Text(disk[QStringLiteral("model")]), Text(disk[QStringLiteral("serial")]));
        if (disk[QStringLiteral("loop_backing_file")].isString()) {
            words += QTr(", image file ") + disk[QStringLiteral("loop_backing_file")].toString();
        }
        html += Row(QTr("Disk"), words);
    }
    html += Row(QTr("Storage"), StorageWords(target[QStringLiteral("storage")]));
    html += Row(QTr("Passes"), PassWords(target));
    html += Row(QTr("Verification"), ReadBackWords(target[QStringLiteral("read_back")]));
    html += Row(QTr("Deletion"), DeletionWords(target[QStringLiteral("deletion")]));
    html += Row(QTr("Outcome"), Outcome(target[QStringLiteral("outcome")].toString()) +
                                    QStringLiteral(". ") +
                                    target[QStringLiteral("message")].toString());
    const QJsonValue nist = target[QStringLiteral("nist_800_88")];
    // Only the reason is printed; when the report gives none, the cell stays empty.
    html += Row(QTr("NIST SP 800-88"), nist[QStringLiteral("reason")].toString());
    return html + QStringLiteral("</table>");
}

// The method in one line: passes and pattern (with its custom bytes), the final zero pass, the
// reading back and the deletion.
QString MethodWords(const QJsonObject& method) {
    // The final pass of zeros is not part of the pass count: 3 passes with it read "3 pass(es) of
    // random data, then one of zeros, ...".
    const QJsonObject pattern = method[QStringLiteral("pattern")].toObject();
    QString patternWords = pattern[QStringLiteral("name")].toString();
    if (pattern[QStringLiteral("custom_hex")].isString()) {
        patternWords += QTr(", bytes 0x") + pattern[QStringLiteral("custom_hex")].toString();
    }
    QStringList choices;
    const qint64 passes = method[QStringLiteral("passes")].toInteger();
    choices << QArgs(
        QTrN("%1 pass(es) of %2", "%1 pass(es) of %2", static_cast<std::uint64_t>(passes)),
        {QString::number(passes), patternWords});
    if (method[QStringLiteral("final_zero_pass")].toBool()) {
        choices << QTr("then one of zeros");
    }
    choices << (method[QStringLiteral("verify")].toBool() ? QTr("read back afterwards")
                                                          : QTr("not read back"));
    choices << (method[QStringLiteral("delete")].toBool() ? QTr("then deleted")
                                                          : QTr("not deleted"));
    return choices.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// "2026-12-17T01:49:35Z" as "2026-12-17 01:49:35 UTC".
QString Time(const QJsonValue& value) {
    // Only the writing changes, not the time zone: a time that does not end in "Z" gets no "UTC",
    // as nothing here knows its zone.
    if (!value.isString()) {
        return QTr("unknown");
    }
    QString time = value.toString().replace(QLatin1Char('T'), QLatin1Char(' '));
    if (time.endsWith(QLatin1Char('Z'))) {
        time.chop(1);
        time += QStringLiteral(" UTC");
    }
    return time;
}

// Old contents that may survive still count as done: the passes were written, and the target's own
// lines tell the doubt. Complete and DoneAndNotDone both rely on this one test, so the title and
// the two lists cannot disagree about a target.
bool Done(const QJsonValue& target) {
    const QString outcome = target[QStringLiteral("outcome")].toString();
    return outcome == QLatin1String("complete") || outcome == QLatin1String("may_survive");
}

// A job earns a certificate only when it was not stopped and every target it counted was
// overwritten (and removed, when asked); anything less is a record of an incomplete erasure.
bool Complete(const QJsonObject& report) {
    const QJsonObject summary = report[QStringLiteral("summary")].toObject();
    const QJsonArray targets = report[QStringLiteral("targets")].toArray();
    // An absent summary reads as not stopped, with no failures and no refusals. The check for an
    // empty list is therefore what keeps an unreadable report from earning a certificate, all the
    // more as all_of answers true for no targets.
    return !summary[QStringLiteral("stopped")].toBool() &&
           summary[QStringLiteral("failed")].toInteger() == 0 &&
           summary[QStringLiteral("refused")].toInteger() == 0 && !targets.isEmpty() &&
           std::all_of(targets.begin(), targets.end(), Done);
}

QString Title(bool complete) {
    return complete ? QTr("Certificate of file erasure") : QTr("Erasure incomplete");
}

// Why an incomplete job is one, in a few sentences.
QString IncompleteWords(const QJsonObject& report) {
    // Each cause adds its own sentence, so a stopped job with 2 failures gets both. The closing
    // sentence is always added, which leaves the text non-empty even when no count explains the
    // result.
    const QJsonObject summary = report[QStringLiteral("summary")].toObject();
    QStringList words;
    if (summary[QStringLiteral("stopped")].toBool()) {
        words << QTr("The job was stopped at %1. Files it had not reached by then were not "
                     "touched and are not listed here.")
                     .arg(Text(summary[QStringLiteral("stopped_path")]));
    }
    if (const qint64 failed = summary[QStringLiteral("failed")].toInteger(); failed > 0) {
        words << QArgs(QTrN("%1 file was not overwritten or not removed as asked.",
                            "%1 files were not overwritten or not removed as asked.",
                            static_cast<std::uint64_t>(failed)),
                       {QString::number(failed)});
    }
    if (const qint64 refused = summary[QStringLiteral("refused")].toInteger(); refused > 0) {
        words << QArgs(
            QTrN("%1 name was refused and not written.", "%1 names were refused and not written.",
                 static_cast<std::uint64_t>(refused)),
            {QString::number(refused)});
    }
    if (report[QStringLiteral("targets")].toArray().isEmpty()) {
        words << QTr("No file was erased.");
    }
    words << QTr("This is a record of an incomplete erasure, not a certificate.");
    return words.join(QLatin1Char(' '));
}

// The title and the table of the whole job: program, computer, user, times, method and result.
QString JobHead(const QJsonObject& report, bool complete) {
    // A missing part becomes an empty object, so its fields print as "unknown" instead of breaking
    // the table.
    const QJsonObject host = report[QStringLiteral("host")].toObject();
    const QJsonObject kernel = host[QStringLiteral("kernel")].toObject();
    const QJsonObject summary = report[QStringLiteral("summary")].toObject();
    const QJsonObject program = report[QStringLiteral("program")].toObject();
    const QJsonObject user = report[QStringLiteral("user")].toObject();

    QString html = QStringLiteral("<h1>%1</h1>").arg(Escaped(Title(complete)));
    if (!complete) {
        html += QStringLiteral("<p>%1</p>").arg(Escaped(IncompleteWords(report)));
    }
    html += QStringLiteral("<table width='100%'>");
    html += Row(QTr("Program"), Text(program[QStringLiteral("name")]) + QLatin1Char(' ') +
                                    Text(program[QStringLiteral("version")]));
    html += Row(
        QTr("Computer"),
        QStringLiteral("%1 (%2 %3, %4)")
            .arg(Text(host[QStringLiteral("name")]), Text(kernel[QStringLiteral("name")]),
                 Text(kernel[QStringLiteral("release")]), Text(kernel[QStringLiteral("machine")])));
    // The user id is shown beside the name too, and stands alone when the id has no name.
    const QString uid = Text(user[QStringLiteral("uid")]);
    html += Row(QTr("User"),
                user[QStringLiteral("name")].isString()
                    ? QTr("%1 (user id %2)").arg(user[QStringLiteral("name")].toString(), uid)
                    : QTr("user id %1 (no name on this computer)").arg(uid));
    html += Row(QTr("Started"), Time(report[QStringLiteral("started")]));
    html += Row(QTr("Ended"), Time(report[QStringLiteral("ended")]));
    // The absence of a time is itself the statement here, so it does not go through Time, which
    // would say "unknown".
    html += Row(QTr("Deleted"), report[QStringLiteral("deleted")].isString()
                                    ? Time(report[QStringLiteral("deleted")])
                                    : QTr("No file or folder was deleted."));
    html += Row(QTr("Method"), MethodWords(report[QStringLiteral("method")].toObject()));
    html += Row(QTr("Result"),
                Text(summary[QStringLiteral("text")]) +
                    (summary[QStringLiteral("stopped")].toBool() ? QTr(" (stopped)") : QString()));
    return html + QStringLiteral("</table>");
}

// For an incomplete job: one line per target, split into what was done and what was not.
QString DoneAndNotDone(const std::vector<QJsonObject>& targets) {
    // Both lists keep the order of targets, which the caller has sorted by path. The rows are
    // escaped as they are built, so the lambda below must not escape them again.
    QString done;
    QString notDone;
    for (const QJsonObject& target : targets) {
        const QString line =
            QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                .arg(Escaped(target[QStringLiteral("path")].toString()),
                     Escaped(Outcome(target[QStringLiteral("outcome")].toString()) +
                             QStringLiteral(". ") + target[QStringLiteral("message")].toString()));
        (Done(target) ? done : notDone) += line;
    }
    const auto list = [](const QString& rows) {
        // An empty list says "Nothing." under its heading, so that it cannot be taken for a lost
        // table.
        return rows.isEmpty()
                   ? QStringLiteral("<p>%1</p>").arg(Escaped(QTr("Nothing.")))
                   : QStringLiteral("<table width='100%'>") + rows + QStringLiteral("</table>");
    };
    return Heading(QTr("What was done")) + list(done) + Heading(QTr("What was not done")) +
           list(notDone);
}

QString FoldersRemoved(const QJsonObject& report) {
    QStringList folders;
    for (const QJsonValue& folder : report[QStringLiteral("folders_removed")].toArray()) {
        folders << folder.toString();
    }
    // An empty result tells CertificatePdf to leave out the whole section, heading included.
    if (folders.isEmpty()) {
        return {};
    }
    folders.sort();
    QString html = Heading(QTr("Folders removed"));
    for (const QString& folder : folders) {
        html += QStringLiteral("<p class='item'>%1</p>").arg(Escaped(folder));
    }
    return html;
}

// What the record cannot prove and the JSON's hash.
QString ClosingSections(const QString& sha256) {
    // Unlike the other texts, these two hold their markup inside the translated string and are not
    // escaped; a translation has to keep the tags. Only the hash is inserted as escaped text.
    QString html = QTr(
        "<h2>What this record shows, and what it cannot</h2>"
        "<p>It shows what the program did to each file through the file system, what it could "
        "check (whether every pass landed on the blocks that held the data, and, where asked, "
        "that the device gives back what the last pass wrote) and how each file was removed. It "
        "cannot show that no copy exists elsewhere: copies the storage kept (copy-on-write, "
        "snapshots, journals, a flash drive's spare cells, as each file's storage line says), "
        "backups, other hard links, or copies any program made before. An overwrite through the "
        "file system is at most NIST SP 800-88 Clear, never Purge.</p>");
    html += QTr("<h2>Matching report</h2><p>SHA-256 of the JSON report saved with this "
                "record, printed at the foot of every page too:</p><p class='hash'>%1</p>")
                .arg(Escaped(sha256));
    return html;
}

// Lines for a name, a signature and a date, each with room for a hand's writing above it.
QString SignatureBlock() {
    QString html =
        Heading(QTr("Confirmed by")) + QStringLiteral("<table width='100%' cellspacing='0'>");
    // The line to write on is the bottom border of the second cell, and the breaks in the first
    // make the row high enough. The non-breaking space gives the second cell some content.
    for (const QString& label : {QTr("Name"), QTr("Signature"), QTr("Date")}) {
        html += QStringLiteral(
                    "<tr><td class='sign' width='20%'><br><br><br>%1</td>"
                    "<td class='line' width='80%' valign='bottom'>&nbsp;</td></tr>")
                    .arg(Escaped(label));
    }
    return html + QStringLiteral("</table>");
}

// The page, in the writer's units (96 per inch): A4 with 2 cm margins, and the foot's band
// below the text.
constexpr qreal kMargin = 2.0 / 2.54 * 96;
// On A4 the margins of about 76 units and this band of about 45 leave a text area of about 642 by
// 926 units.
constexpr qreal kFootBand = 1.2 / 2.54 * 96;
// Between two parts on one page: the headings' own margins do not reach across parts.
constexpr qreal kPartGap = 8;

// The classes match the markup built above: label in Row, item in FoldersRemoved, hash in
// ClosingSections, sign and line in SignatureBlock. Renaming one in either place silently drops
// its style.
const char* const kStyle =
    "h1 { font-size: 16pt; } h2 { font-size: 12pt; margin-top: 12px; }"
    "h3 { font-size: 10pt; margin-top: 10px; }"
    "td { padding: 2px 6px; vertical-align: top; } td.label { font-weight: bold; width: 28%; }"
    "td.sign { font-weight: bold; } td.line { border-bottom: 1px solid black; }"
    "p.item { margin: 0; }"
    ".hash { font-family: 'DejaVu Sans Mono'; font-size: 8pt; }";

// family at size points, without ligatures: "fi" drawn as one glyph reads back (copied, searched,
// read aloud) as a character no path holds. Qt shapes text with any letter spacing but none
// without ligatures; a hundredth of a point cannot be seen.
QFont Font(const QString& family, int size) {
    QFont font(family, size);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.02);
    return font;
}

// Parts of the record laid out on pages of their own size: a part that fits on a page is never
// broken across two; a longer one runs on over as many pages as it needs, broken between lines.
class PagedRecord {
public:
    // Width and height are read once, so the writer's resolution and page layout must be set
    // before this object is made.
    explicit PagedRecord(QPdfWriter& writer)
        : writer_(writer),
          width_(writer.width() - 2 * kMargin),
          height_(writer.height() - 2 * kMargin - kFootBand) {}

    // Lays out one part and decides where it goes. With a text height of 926 and 800 used, a part
    // of 200 would end at 800 + 8 + 200 = 1008, so it starts at the top of the next page.
    void Add(const QString& html) {
        auto part = std::make_unique<QTextDocument>();
        // Set first, so that the text is measured with the writer's resolution, the one it is
        // later painted at.
        part->documentLayout()->setPaintDevice(&writer_);
        part->setDefaultFont(Font(QStringLiteral("DejaVu Sans"), 9));
        // A default style sheet affects only HTML set after it, so this has to precede setHtml.
        part->setDefaultStyleSheet(QString::fromLatin1(kStyle));
        part->setDocumentMargin(0);
        part->setHtml(html);
        part->setTextWidth(width_);
        const qreal height = part->size().height();
        // No gap at the top of a page: used_ is 0 there, and also after the page turn below, which
        // drops the gap just added.
        if (used_ > 0) {
            used_ += kPartGap;
        }
        if (used_ > 0 && used_ + height > height_) {
            ++page_;
            used_ = 0;
        }
        // Recorded before page_ moves on, as a long part is placed by its first page. The pointer
        // stays good when the unique_ptr moves into parts_, because the document itself does not
        // move.
        placed_.push_back({part.get(), page_, used_});
        // Such a part always starts at the top of a page, since the test above has turned the page
        // if anything was on it. PaintOn relies on this: the part's page breaks then fall on the
        // record's.
        if (height > height_) {
            // Laid out in pages of the text's height, so that no line straddles two; the next
            // part begins on a page of its own.
            part->setPageSize(QSizeF(width_, height_));
            // A part of 3 pages that starts on page 4 ends on page 6, so only the 2 further ones
            // are added.
            page_ += part->pageCount() - 1;
            used_ = height_;
        } else {
            used_ += height;
        }
        parts_.push_back(std::move(part));
    }

    // Paints every page, with "Page x of y" and footer at its foot.
    void Print(const QString& footer) {
        // page_ counts from 0 and is the last page in use.
        const int pages = page_ + 1;
        QPainter painter(&writer_);
        for (int page = 0; page < pages; ++page) {
            // The first page is there once painting begins; a call for it as well would leave a
            // blank sheet in front.
            if (page > 0) {
                writer_.newPage();
            }
            for (const Placed& placed : placed_) {
                PaintOn(painter, placed, page);
            }
            painter.setFont(Font(QStringLiteral("DejaVu Sans Mono"), 7));
            // The lower half of the foot's band, ending where the bottom margin begins. The hash
            // and the page number share this rectangle, one set to the left and one to the right.
            const QRectF foot(kMargin, writer_.height() - kMargin - kFootBand / 2, width_,
                              kFootBand / 2);
            painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, footer);
            painter.setFont(Font(QStringLiteral("DejaVu Sans"), 8));
            painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom,
                             QTr("Page %1 of %2").arg(page + 1).arg(pages));
        }
    }

private:
    // Where a part begins: its first page, and the distance from the top of that page's text area.
    // Part is only borrowed; parts_ owns the document.
    struct Placed {
        QTextDocument* Part;
        int FirstPage;
        qreal Top;
    };

    // The slice of a part that falls on page.
    void PaintOn(QPainter& painter, const Placed& placed, int page) const {
        // Only a long part was given a page height in Add, so this tells the two kinds apart. A
        // paged part is measured in whole pages, its last one included even if partly empty.
        const qreal partHeight = placed.Part->pageSize().height() > 0
                                     ? placed.Part->pageCount() * height_
                                     : placed.Part->size().height();
        // Where the page's text area begins, measured in the part.
        const qreal from = (page - placed.FirstPage) * height_ - placed.Top;
        // For a part at 300 on its first page, from is -300 there: the page begins 300 above the
        // part. The page is skipped when its text area lies wholly before or after the part.
        if (from + height_ <= 0 || from >= partHeight) {
            return;
        }
        // The slice is in the part's own coordinates and also clips the drawing; without it a long
        // part would run on into the margins and the foot.
        const QRectF slice(0, std::max<qreal>(from, 0), width_,
                           std::min(from + height_, partHeight) - std::max<qreal>(from, 0));
        painter.save();
        // Puts the part's height "from" at the top margin. The save and restore around it keep the
        // shift from adding up over the parts and from moving the foot.
        painter.translate(kMargin, kMargin - from);
        placed.Part->drawContents(&painter, slice);
        painter.restore();
    }

    QPdfWriter& writer_;
    qreal width_;
    qreal height_;
    std::vector<std::unique_ptr<QTextDocument>> parts_;
    std::vector<Placed> placed_;
    // The page being filled, counted from 0, and below it the height already taken on that page;
    // both only describe the state after the latest Add.
    int page_ = 0;
    qreal used_ = 0;
};

}  // namespace

// The PDF's bytes for one report. sha256 is printed as it is handed in, not computed here, so the
// caller must pass the hash of the very bytes it saves as the JSON report.
QByteArray CertificatePdf(const QByteArray& json, const QString& sha256,
                          const NumberFormat& numbers) {
    // Bytes that are not a JSON object give an empty report. That is no error here: the result is
    // an "Erasure incomplete" record saying that no file was erased.
    const QJsonObject report = QJsonDocument::fromJson(json).object();
    const bool complete = Complete(report);
    std::vector<QJsonObject> targets;
    for (const QJsonValue& target : report[QStringLiteral("targets")].toArray()) {
        targets.push_back(target.toObject());
    }
    // Compares by character codes, not by the user's language, so the order is the same
    // everywhere. Targets with equal paths keep the report's order.
    std::stable_sort(
        targets.begin(), targets.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a[QStringLiteral("path")].toString() < b[QStringLiteral("path")].toString();
        });

    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(Title(complete));
    writer.setCreator(Text(report[QStringLiteral("program")][QStringLiteral("name")]));
    // Makes the writer's unit 1/96 inch, the unit kMargin and kFootBand are computed in.
    writer.setResolution(96);
    // No margins of the writer's own: the record keeps its own, and its foot sits in them.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    PagedRecord record(writer);
    record.Add(JobHead(report, complete));
    // The short list of done and not done comes before the details, so that a reader of an
    // incomplete record meets the gaps first.
    if (!complete) {
        record.Add(DoneAndNotDone(targets));
    }
    if (const QString folders = FoldersRemoved(report); !folders.isEmpty()) {
        record.Add(folders);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The heading goes with the first file, never alone at a page's foot.
        record.Add((i == 0 ? Heading(QTr("Files")) : QString()) +
                   TargetSection(static_cast<int>(i) + 1, targets[i], numbers));
    }
    record.Add(ClosingSections(sha256));
    // Only a certificate gets lines to sign; an incomplete record offers nothing to confirm.
    if (complete) {
        record.Add(SignatureBlock());
    }
    record.Print(QTr("JSON report SHA-256: ") + sha256);
    // The painter inside Print has ended by now, and its end is what writes the closing part of
    // the PDF into the buffer. Closing any earlier would leave the bytes incomplete.
    buffer.close();
    return pdf;
}

}  // namespace velloran::app
