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
    // TRANSLATORS: %1 is a button's name: "Delete file" or "Open file".
    Say(Lines(
            {QArgs(QTr("%1 acts on one file, but several files or folders are chosen."), {command}),
             QString(), instead}),
        MessageIcon::Information);
    return true;
}

void frmShred::Command1_Click() {
    if (SayOneFileOnly(QTr("Delete file"),
                       QTr("To delete what is chosen, press Overwrite File: once they "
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
        Say(QTr("The file is being overwritten. Wait until the run has finished, then delete it."),
            MessageIcon::Warning);
        return;
    }
    const QString question =
        Lines({QTr("Delete file"), QString(), QTr("Do you want to delete the file now?"), QString(),
               TextFromEngine(ShownName(target->Path))});
    if (Say(question, MessageIcon::Question, MessageButtons::YesNo, QTr("File deleted")) !=
        MessageAnswer::Yes) {
        return;
    }
    // The name is removed only while it still names what was checked before the question: the
    // question can stay open for as long as anyone likes, and the folders on the path with it.
    try {
        DeleteNamedTarget(files_, *target);
    } catch (const std::exception& error) {
        Say(Lines({QTr("The file could not be deleted:"), TextFromEngine(error.what())}),
            MessageIcon::Warning);
        return;
    }
    ShowStatus(QTr("File deleted."));
}

void frmShred::Command2_Click() {
    if (SayOneFileOnly(QTr("Open file"), QTr("To open one file, type its path or choose it with "
                                             "Browse..."))) {
        return;
    }
    const std::optional<TargetFile> target = CheckedTarget();
    if (!target) {
        return;
    }
    OpenWithShell(PathFromEngine(target->Path), TextFromEngine(ShownName(target->Path)),
                  QTr("The file"));
}

void frmShred::OpenWithShell(const QString& path, const QString& shownPath, const QString& what) {
    shell_.OpenFile(this, path, [this, shownPath, what](const QString& reason) {
        // TRANSLATORS: %1 is "The file" or "The read-me".
        Say(Lines({QArgs(QTr("%1 could not be opened:"), {what}), shownPath, QString(), reason}),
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
            OpenWithShell(readme, TextFromEngine(ShownName(bytesOf(readme))), QTr("The read-me"));
            return;
        }
    }
    Say(Lines({QTr("No readme.txt was found. It was looked for in:"),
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
