// frmShred's other commands: "Delete file" and "Open file" on the named file, and the menu items
// besides the report (Exit, Wipe free space..., Read me 1st, About). Exit, Read me 1st and About
// stay usable during a run and run nested inside it; the others are disabled then (SetBusy).

#include <QDir>
#include <QFile>

#include "engine_text.h"
#include "velloran/app/frm_free_space.h"
#include "velloran/app/frm_shred.h"
#include "velloran/erase/name_deletion.h"
#include "velloran/run/overwrite_request.h"
#include "velloran/text/shown_name.h"

namespace velloran::app {

namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// The name Read me 1st looks for.
const char* const kReadmeName = "readme.txt";

}  // namespace

bool frmShred::IsRunFile(const TargetFile& target) const {
    // A hard link or another link to the run's file is the same file: its contents are the ones
    // being overwritten.
    return runFile_ && target.Identity == *runFile_;
}

bool frmShred::SayOneFileOnly(const QString& command, const QString& instead) {
    // The field then shows a summary of the job, which names no file.
    if (jobPaths_.empty()) {
        return false;
    }
    Say(Lines({command + QStringLiteral(" acts on one file, but several files or folders are "
                                        "chosen."),
               QString(), instead}),
        MessageIcon::Information);
    return true;
}

void frmShred::Command1_Click() {
    if (SayOneFileOnly(QStringLiteral("Delete file"),
                       QStringLiteral("To delete what is chosen, press Overwrite File: once they "
                                      "are overwritten, it asks whether to delete them. To delete "
                                      "one file, type its path or choose it with Browse..."))) {
        return;
    }
    const std::optional<TargetFile> target = CheckedTarget(true);
    if (!target) {
        return;
    }
    // The run reopens its file by name for every pass: with the name gone it would fail half way,
    // or write into a file that no one can see any more. Refused before the question, which
    // would otherwise offer what cannot be done; the question holds the run where it is, so the
    // answer is still true after it.
    if (IsRunFile(*target)) {
        Say(QStringLiteral(
                "The file is being overwritten. Wait until the run has finished, then delete it."),
            MessageIcon::Warning);
        return;
    }
    const QString question = Lines({QStringLiteral("Delete file"), QString(),
                                    QStringLiteral("Do you want to delete the file now?"),
                                    QString(), TextFromEngine(ShownName(target->Path))});
    if (Say(question, MessageIcon::Question, MessageButtons::YesNo,
            QStringLiteral("File deleted")) != MessageAnswer::Yes) {
        return;
    }
    // The name is removed only while it still names what was checked before the question: the
    // question can stay open for as long as anyone likes, and the folders on the path with it.
    try {
        DeleteNamedTarget(files_, *target);
    } catch (const std::exception& error) {
        Say(Lines({QStringLiteral("The file could not be deleted:"), TextFromEngine(error.what())}),
            MessageIcon::Warning);
        return;
    }
    ShowStatus(QStringLiteral("File deleted."));
}

void frmShred::Command2_Click() {
    if (SayOneFileOnly(QStringLiteral("Open file"),
                       QStringLiteral("To open one file, type its path or choose it with "
                                      "Browse..."))) {
        return;
    }
    const std::optional<TargetFile> target = CheckedTarget();
    if (!target) {
        return;
    }
    OpenWithShell(PathFromEngine(target->Path), TextFromEngine(ShownName(target->Path)),
                  QStringLiteral("The file"));
}

void frmShred::OpenWithShell(const QString& path, const QString& shownPath, const QString& what) {
    shell_.OpenFile(this, path, [this, shownPath, what](const QString& reason) {
        Say(Lines({what + QStringLiteral(" could not be opened:"), shownPath, QString(), reason}),
            MessageIcon::Warning);
    });
}

void frmShred::mnuExit_Click() {
    // A run is asked about as a close is: ending the process under it would leave the file partly
    // overwritten without a word.
    if (Busy) {
        if (AskToStop()) {
            exitAfterRun_ = true;
        }
        return;
    }
    exit_.EndNow();
}

void frmShred::mnuReadme_Click() {
    // The working folder first: started from the project's folder (run.sh), the project's own
    // readme.txt; then the one the install rules put in the documentation folder.
    const QStringList folders = {QDir::currentPath(), documentationFolder_};
    // Qt made these paths, so Qt's own encoding gives their bytes back.
    const auto bytesOf = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
    for (const QString& folder : folders) {
        const QString readme = QDir(folder).absoluteFilePath(QLatin1String(kReadmeName));
        if (FileExists(bytesOf(readme))) {
            OpenWithShell(readme, TextFromEngine(ShownName(bytesOf(readme))),
                          QStringLiteral("The read-me"));
            return;
        }
    }
    Say(Lines({QStringLiteral("No readme.txt was found. It was looked for in:"),
               TextFromEngine(ShownName(bytesOf(folders[0]))),
               TextFromEngine(ShownName(bytesOf(folders[1])))}),
        MessageIcon::Warning);
}

void frmShred::mnuAbout_Click() {
    aboutHost_.ShowAboutDialog();
}

void frmShred::mnuFreeSpace_Click() {
    // One job at a time: a wipe that filled the disk under a file's overwrite would fail it.
    if (Busy) {
        return;
    }
    auto* dialog = new frmFreeSpace(messages_, dialog_, clock_, notices_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

}  // namespace velloran::app
