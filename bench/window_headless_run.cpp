// velloran-headless-run: one overwrite through the real main window, with nobody at the screen.
//
//   velloran-headless-run [--passes TEXT] [--pattern 0-6] FILE
//
// Starts the window as the program does, over the test doubles for everything but the files,
// fills in the fields, presses "Overwrite File", answers Yes to the confirmation and No to the
// deletion, and prints on standard output how long the run took, from the confirmation to the
// completion question, in seconds. The window is shown on Qt's offscreen platform unless
// QT_QPA_PLATFORM names another, so every repaint of the run happens. Exits with 0 after a
// complete run, 1 when the run did not complete, 2 for bad arguments. It is what
// bench/window_vs_cli.sh times the window with.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <optional>

#include "about_doubles.h"
#include "recording_message_boxes.h"
#include "recording_program_exit.h"
#include "recording_shell.h"
#include "scripted_file_dialog.h"
#include "velloran/app/frm_shred.h"
#include "velloran/platform/application_title.h"
#include "velloran/target/posix_file_services.h"

namespace {

using namespace velloran::platform;
using Clock = std::chrono::steady_clock;

int Usage() {
    std::fputs("usage: velloran-headless-run [--passes TEXT] [--pattern 0-6] FILE\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(ApplicationTitle());

    QString passes = QStringLiteral("3");
    int pattern = 0;
    QString file;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--passes") && i + 1 < arguments.size()) {
            passes = arguments[++i];
        } else if (argument == QLatin1String("--pattern") && i + 1 < arguments.size()) {
            bool ok = false;
            pattern = arguments[++i].toInt(&ok);
            if (!ok) {
                return Usage();
            }
        } else if (file.isEmpty() && !argument.startsWith(QLatin1String("--"))) {
            file = argument;
        } else {
            return Usage();
        }
    }
    if (file.isEmpty()) {
        return Usage();
    }

    // The confirmation is the one Yes/No box with a warning icon, the completion question the one
    // with a question icon; any other box means the run did not go as measured.
    std::optional<Clock::time_point> started;
    std::optional<Clock::time_point> completed;
    RecordingMessageBoxes messages;
    messages.ScriptAnswer(MessageAnswer::Yes);
    messages.ScriptAnswer(MessageAnswer::No);
    messages.OnShow([&](const MessageRequest& request) {
        if (request.Buttons == MessageButtons::YesNo && request.Icon == MessageIcon::Warning) {
            started = Clock::now();
        } else if (request.Buttons == MessageButtons::YesNo &&
                   request.Icon == MessageIcon::Question) {
            completed = Clock::now();
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(request.Text));
        }
    });
    ScriptedFileDialog dialog;
    RecordingShell shell;
    velloran::PosixFileServices files;
    velloran::about::testing::AboutDoubles about;
    RecordingProgramExit programExit;
    velloran::app::frmShred window({messages, dialog, shell, files,
                                    velloran::about::AboutServices{messages, shell, about.Programs},
                                    programExit});
    window.frmShred_Load({});
    window.findChild<QLineEdit*>(QStringLiteral("txtFile"))->setText(file);
    window.findChild<QLineEdit*>(QStringLiteral("txtPasses"))->setText(passes);
    window.findChild<QComboBox*>(QStringLiteral("cboPattern"))->setCurrentIndex(pattern);
    window.show();
    QCoreApplication::processEvents();

    window.findChild<QPushButton*>(QStringLiteral("cmdWipe"))->click();
    if (!started || !completed) {
        return 1;
    }
    const std::chrono::duration<double> seconds = *completed - *started;
    std::printf("%.6f\n", seconds.count());
    return 0;
}
