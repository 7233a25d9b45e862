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

}  // namespace

QString QtFileDialog::ChooseExistingFile(QWidget* owner, const OpenFileRequest& request) {
    KeepNoDialogSettings();
    QFileDialog dialog(owner, request.Title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile refuses a typed name that matches no file, and keeps the dialog open.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(request.FilterName + QStringLiteral(" (") + request.FilterPattern +
                         QStringLiteral(")"));
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles().value(0);
}

QStringList QtFileDialog::ChooseExistingFiles(QWidget* owner, const OpenFileRequest& request) {
    KeepNoDialogSettings();
    QFileDialog dialog(owner, request.Title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFiles: one or more files, each of which must exist.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(request.FilterName + QStringLiteral(" (") + request.FilterPattern +
                         QStringLiteral(")"));
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

QString QtFileDialog::ChooseFolder(QWidget* owner, const QString& title) {
    KeepNoDialogSettings();
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles().value(0);
}

QString QtFileDialog::ChooseSaveFile(QWidget* owner, const SaveFileRequest& request) {
    KeepNoDialogSettings();
    QFileDialog dialog(owner, request.Title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.FilterName + QStringLiteral(" (") + request.FilterPattern +
                         QStringLiteral(")"));
    dialog.setDefaultSuffix(request.DefaultSuffix);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles().value(0);
}

}  // namespace velloran::platform
