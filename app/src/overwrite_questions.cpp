// The words of the overwrite command's two questions: the confirmation before a press's job and
// the completion question after it, for one file and for many.

#include "engine_text.h"
#include "overwrite_press.h"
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

}  // namespace

QString FilesCount(std::uint64_t files) {
    return QArgs(QTrN("%1 file", "%1 files", files), {QString::number(files)});
}

QString FoldersCount(std::uint64_t folders) {
    return QArgs(QTrN("%1 folder", "%1 folders", folders), {QString::number(folders)});
}

QString FilesAndFolders(std::uint64_t files, std::uint64_t folders) {
    // TRANSLATORS: "3 files and 2 folders".
    return folders == 0 ? FilesCount(files)
                        : QArgs(QTrC("files and folders", "%1 and %2"),
                                {FilesCount(files), FoldersCount(folders)});
}

NamedTargets NameTargets(const std::vector<std::string>& paths, const JobSurvey& survey,
                         const std::string& workingFolder) {
    QStringList names;
    for (const std::string& path : paths) {
        QString name = TextFromEngine(ShownName(FullPath(path, workingFolder)));
        // A folder's name alone would read as one entry; its whole tree goes.
        if (KindOfPath(path) == PathKind::Folder) {
            name += QTr(" (folder and everything in it, including subfolders)");
        }
        names << name;
    }
    NamedTargets named;
    QStringList lines = names.mid(0, kListedTargets);
    if (names.size() > kListedTargets) {
        const auto more = static_cast<std::uint64_t>(names.size() - kListedTargets);
        // TRANSLATORS: %1 names left out of the list, %2 names in all (always more than one).
        lines << QArgs(QTrN("... and %1 more: Show Details lists all %2.",
                            "... and %1 more: Show Details lists all %2.", more),
                       {QString::number(more), QString::number(names.size())});
        named.Details = Lines(names);
    }
    lines << QString()
          << QArgs(QTr("In all: %1, %2."),
                   {FilesAndFolders(survey.Files, survey.Folders),
                    TextFromEngine(ShortSize(survey.Bytes, NumberFormat::User()))});
    named.What = Lines(lines);
    return named;
}

QString ConfirmationText(const ConfirmationFacts& facts) {
    QStringList lines{QTr("This will permanently overwrite the contents of:"), QString(),
                      facts.What, QString()};
    for (const std::string& note : facts.Notes) {
        lines << TextFromEngine(note) << QString();
    }
    // TRANSLATORS: %1 is the pattern ("random data"), %2 the number of passes, %3 either nothing
    // or ", then once with zeros".
    lines << QArgs(QTrN("with %1, %2 time(s)%3. This cannot be undone.",
                        "with %1, %2 time(s)%3. This cannot be undone.",
                        static_cast<std::uint64_t>(facts.Passes)),
                   {TextFromEngine(facts.Description), QString::number(facts.Passes),
                    facts.FinalZeros ? QTr(", then once with zeros") : QString()});
    if (facts.OneFile) {
        // Only a file system that is known to overwrite in place keeps the question as it was:
        // the one file's storage explained, and the question straight after the passes.
        for (const JobSurvey::StorageWarning& warning : facts.Warnings) {
            lines << QString() << TextFromEngine(warning.Verdict.Explanation) << QString();
        }
    } else {
        for (const JobSurvey::StorageWarning& warning : facts.Warnings) {
            lines << QString()
                  << QArgs(QTr("On the file system of %1:"),
                           {TextFromEngine(ShownName(warning.Path))})
                  << TextFromEngine(warning.Verdict.Explanation);
        }
        lines << QString();
    }
    lines << QTr("Continue?");
    return Lines(lines);
}

QString CompletionText(std::uint64_t done, std::uint64_t maySurvive, bool cannotTell,
                       const QString& what, QString& remains) {
    const bool one = done == 1;
    QString outcome = one ? QTr("File overwritten successfully!")
                          : QArgs(QTrN("%1 file overwritten successfully!",
                                       "%1 files overwritten successfully!", done),
                                  {QString::number(done)});
    remains.clear();
    if (cannotTell) {
        outcome = QTr("File overwritten, but whether the old contents are gone cannot be told.");
        remains = QTr(" Whether the old contents are gone cannot be told.");
    } else if (maySurvive > 0) {
        outcome =
            one ? QTr("File overwritten, but the old contents may still be on the disk.")
                // TRANSLATORS: %1 files overwritten, %2 of them may keep their old contents.
                : QArgs(QTrN("%1 file overwritten, but the old contents of %2 may still be on "
                             "the disk.",
                             "%1 files overwritten, but the old contents of %2 may still be on "
                             "the disk.",
                             done),
                        {QString::number(done), QString::number(maySurvive)});
        remains = QTr(" The old contents may still be on the disk.");
    }
    return Lines(
        {outcome, QString(),
         one ? QTr("Do you want to delete the file now?") : QTr("Do you want to delete them now?"),
         QString(), what});
}

}  // namespace velloran::app
