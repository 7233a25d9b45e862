#include "velloran/platform/desktop_shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include "velloran/platform/translated_text.h"

namespace velloran::platform {

namespace {

// The opener every freedesktop.org desktop provides; it hands the target to the desktop's own
// opener or to the application registered for the type.
const QString kOpener = QStringLiteral("xdg-open");

// The reasons behind xdg-open's documented exit statuses, for a file or a web address.
QString ReasonForExitCode(int code, bool webAddress) {
    switch (code) {
        case 1:
            return QTr("The desktop did not understand the request.");
        case 2:
            return QTr("The desktop could not find it.");
        case 3:
            return webAddress ? QTr("No program is set to open web addresses.")
                              : QTr("No program is set to open files of this type.");
        case 4:
            return QTr("The application that should open it reported a failure.");
        default:
            return QArgs(QTr("The desktop's opener (xdg-open) ended with status %1."),
                         {QString::number(code)});
    }
}

// Why the opener could not be started, in words that say what to do about it: QProcess's own text
// ("execvp: No such file or directory") names a system call and leaves the user guessing.
QString ReasonForNoStart() {
    if (QStandardPaths::findExecutable(kOpener).isEmpty()) {
        return QTr(
            "Nothing on this computer is set up to open files and web addresses: the desktop's "
            "opener, xdg-open, is not installed. Installing the package xdg-utils adds it.");
    }
    return QTr(
        "The desktop's opener, xdg-open, is installed but could not be started. Check that it is "
        "a program this user may run.");
}

void Open(QWidget* owner, const QString& target, bool webAddress, Shell::FailureHandler onFailure) {
    // The process belongs to the application rather than to the window: a window closed while a
    // slow opener runs must not kill it, and only the report is dropped with the window.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(kOpener);
    process->setArguments({target});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const QPointer<QWidget> reportTo(owner);
    // Told from the event loop, after QProcess has finished with the child: a failure is shown
    // in a modal box, and a child that failed to start is waited for only once QProcess's signal
    // returns, so a box opened inside it would leave a "<defunct>" process for as long as it is
    // on the screen.
    const auto report = [reportTo, onFailure](const QString& reason) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [reportTo, onFailure, reason] {
                if (reportTo != nullptr && onFailure) {
                    onFailure(reason);
                }
            },
            Qt::QueuedConnection);
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, report](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             report(ReasonForNoStart());
                             process->deleteLater();
                         }
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, report, webAddress](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit) {
                             report(QTr("The desktop's opener (xdg-open) stopped unexpectedly."));
                         } else if (code != 0) {
                             report(ReasonForExitCode(code, webAddress));
                         }
                         process->deleteLater();
                     });
    process->start();
}

}  // namespace

void DesktopShell::OpenFile(QWidget* owner, const QString& path, FailureHandler onFailure) {
    Open(owner, QDir::current().absoluteFilePath(path), false, std::move(onFailure));
}

void DesktopShell::OpenWebAddress(QWidget* owner, const QString& address,
                                  FailureHandler onFailure) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isLocalFile()) {
        if (onFailure) {
            onFailure(QTr("It is not a web address."));
        }
        return;
    }
    Open(owner, url.toString(QUrl::FullyEncoded), true, std::move(onFailure));
}

}  // namespace velloran::platform
