// The words of the overwrite command's two questions: the confirmation before a press's job and
// the completion question after it, for one file and for many.

#include "engine_text.h"
#include "overwrite_press.h"
#include "velloran/report/job_report.h"
#include "velloran/text/shown_name.h"

namespace velloran::app {

namespace {

// The path as the user would type it to reach the same name from anywhere: a relative one
// (named on the command line) joined to the working folder. Only the text is joined; nothing is
// looked up, so a link in it stays as the user named it.
std::string FullPath(const std::string& path, const std::string& workingFolder) {
    if (path.starts_with('/') || workingFolder.empty()) {
        return path;
    }
    return workingFolder + (workingFolder.ends_with('/') ? "" : "/") + path;
}

QString Counted(std::uint64_t count, const char* one, const char* many) {
    return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
}

}  // namespace

QString FilesAndFolders(std::uint64_t files, std::uint64_t folders) {
    return folders == 0 ? Counted(files, "file", "files")
                        : TextFromEngine(FilesAndFoldersText({files, folders}));
}

NamedTargets NameTargets(const std::vector<std::string>& paths, const JobSurvey& survey,
                         const std::string& workingFolder) {
    QStringList names;
    for (const std::string& path : paths) {
        QString name = TextFromEngine(ShownName(FullPath(path, workingFolder)));
        // A folder's name alone would read as one entry; its whole tree goes.
        if (KindOfPath(path) == PathKind::Folder) {
            name += QStringLiteral(" (folder and everything in it, including subfolders)");
        }
        names << name;
    }
    NamedTargets named;
    QStringList lines = names.mid(0, kListedTargets);
    if (names.size() > kListedTargets) {
        lines << QStringLiteral("... and %1 more: Show Details lists all %2.")
                     .arg(names.size() - kListedTargets)
                     .arg(names.size());
        named.Details = Lines(names);
    }
    lines << QString()
          << QStringLiteral("In all: %1, %2.")
                 .arg(FilesAndFolders(survey.Files, survey.Folders),
                      TextFromEngine(ShortSize(survey.Bytes, NumberFormat::User())));
    named.What = Lines(lines);
    return named;
}

QString ConfirmationText(const ConfirmationFacts& facts) {
    QStringList lines{QStringLiteral("This will permanently overwrite the contents of:"), QString(),
                      facts.What, QString()};
    for (const std::string& note : facts.Notes) {
        lines << TextFromEngine(note) << QString();
    }
    lines << QStringLiteral("with %1, %2 time(s)%3. This cannot be undone.")
                 .arg(TextFromEngine(facts.Description), QString::number(facts.Passes),
                      facts.FinalZeros ? QStringLiteral(", then once with zeros") : QString());
    if (facts.OneFile) {
        // Only a file system that is known to overwrite in place keeps the question as it was:
        // the one file's storage explained, and the question straight after the passes.
        for (const JobSurvey::StorageWarning& warning : facts.Warnings) {
            lines << QString() << TextFromEngine(warning.Verdict.Explanation) << QString();
        }
    } else {
        for (const JobSurvey::StorageWarning& warning : facts.Warnings) {
            lines << QString()
                  << QStringLiteral("On the file system of %1:")
                         .arg(TextFromEngine(ShownName(warning.Path)))
                  << TextFromEngine(warning.Verdict.Explanation);
        }
        lines << QString();
    }
    lines << QStringLiteral("Continue?");
    return Lines(lines);
}

QString CompletionText(std::uint64_t done, std::uint64_t maySurvive, bool cannotTell,
                       const QString& what, QString& remains) {
    const bool one = done == 1;
    QString outcome = one ? QStringLiteral("File overwritten successfully!")
                          : QStringLiteral("%1 files overwritten successfully!").arg(done);
    remains.clear();
    if (cannotTell) {
        outcome = QStringLiteral(
            "File overwritten, but whether the old contents are gone cannot be told.");
        remains = QStringLiteral(" Whether the old contents are gone cannot be told.");
    } else if (maySurvive > 0) {
        outcome =
            one ? QStringLiteral("File overwritten, but the old contents may still be on the disk.")
                : QStringLiteral(
                      "%1 files overwritten, but the old contents of %2 may still be on "
                      "the disk.")
                      .arg(done)
                      .arg(maySurvive);
        remains = QStringLiteral(" The old contents may still be on the disk.");
    }
    return Lines({outcome, QString(),
                  one ? QStringLiteral("Do you want to delete the file now?")
                      : QStringLiteral("Do you want to delete them now?"),
                  QString(), what});
}

}  // namespace velloran::app
