#include "velloran/platform/qt_file_dialog.h"

#include <QFileDialog>
#include <QSettings>

namespace velloran::platform {

namespace {

// A Qt file dialog keeps the folder it was in and its history in the user's QtProject.conf when
// it closes, and offers no way to stop it: the folder of the file being overwritten would stay
// behind in the user's settings. Qt's user settings are sent where no file can ever be made; the
// program keeps no settings of its own. Called before each dialog, so that nothing made earlier
// can have set another place.
void KeepNoDialogSettings() {
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

// Shows a window-modal open dialog over owner in mode, offering the files that nameFilter names
// (a folder dialog, for QFileDialog::Directory, shows folders only and takes no filter). Returns
// the chosen paths, or none when the dialog was cancelled.
QStringList Choose(QWidget* owner, const QString& title, QFileDialog::FileMode mode,
                   const QString& nameFilter = {}) {
    KeepNoDialogSettings();
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory) {
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setNameFilter(nameFilter);
    }
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

QString NameFilter(const OpenFileRequest& request) {
    return request.FilterName + QStringLiteral(" (") + request.FilterPattern + QStringLiteral(")");
}

}  // namespace

QString QtFileDialog::ChooseExistingFile(QWidget* owner, const OpenFileRequest& request) {
    // ExistingFile refuses a typed name that matches no file, and keeps the dialog open.
    return Choose(owner, request.Title, QFileDialog::ExistingFile, NameFilter(request)).value(0);
}

QStringList QtFileDialog::ChooseExistingFiles(QWidget* owner, const OpenFileRequest& request) {
    // ExistingFiles: one or more files, each of which must exist.
    return Choose(owner, request.Title, QFileDialog::ExistingFiles, NameFilter(request));
}

QString QtFileDialog::ChooseFolder(QWidget* owner, const QString& title) {
    return Choose(owner, title, QFileDialog::Directory).value(0);
}

QString QtFileDialog::ChooseSaveFile(QWidget* owner, const SaveFileRequest& request) {
    KeepNoDialogSettings();
    QFileDialog dialog(owner, request.Title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.FilterName + QStringLiteral(" (") + request.FilterPattern +
                         QStringLiteral(")"));
    dialog.setDefaultSuffix(request.DefaultSuffix);
    if (!request.SuggestedName.isEmpty()) {
        dialog.selectFile(request.SuggestedName);
    }
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles().value(0);
}

}  // namespace velloran::platform
