#include "velloran/platform/desktop_shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace velloran::platform {

void DesktopShell::OpenFile(QWidget*, const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(path)));
}

void DesktopShell::OpenWebAddress(QWidget*, const QString& address) {
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

}  // namespace velloran::platform
