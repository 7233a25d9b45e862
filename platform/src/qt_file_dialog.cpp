#include "velloran/platform/qt_file_dialog.h"

#include <QFileDialog>

namespace velloran::platform {

QString QtFileDialog::ChooseExistingFile(QWidget* owner, const OpenFileRequest& request) {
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

QString QtFileDialog::ChooseFolder(QWidget* owner, const QString& title) {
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

}  // namespace velloran::platform
