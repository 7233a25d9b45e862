// velloran-headless-run: one overwrite through the real main window, with nobody at the screen.
//
//   velloran-headless-run [--passes TEXT] [--pattern 0-6] FILE
//
// Starts the window as the program does, fills in the fields, presses "Overwrite File", answers
// Yes to the confirmation and No to the deletion, and prints on standard output how long the run
// took, from the confirmation to the completion question, in seconds. The window is shown on Qt's
// offscreen platform unless QT_QPA_PLATFORM names another, so every repaint of the run happens.
// Exits with 0 after a complete run, 1 when the run did not complete, 2 for bad arguments. It is
// what the benchmark times the window with.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <optional>

#include "frmShred.h"
#include "velloran/about/system_about_services.h"
#include "velloran/platform/application_title.h"
#include "velloran/platform/file_dialog.h"
#include "velloran/platform/immediate_program_exit.h"
#include "velloran/platform/message_boxes.h"
#include "velloran/platform/shell.h"
#include "velloran/posix_file_services.h"

namespace {

using namespace velloran::platform;
using Clock = std::chrono::steady_clock;

// Answers the overwrite command's boxes the way the measured run needs, and notes the times.
class TimingMessageBoxes final : public MessageBoxes {
public:
    MessageAnswer Show(QWidget*, const MessageRequest& request) override {
        if (request.Title == QLatin1String("Confirm overwrite")) {
            started = Clock::now();
            return MessageAnswer::Yes;
        }
        if (request.Title == QLatin1String("Shred complete")) {
            completed = Clock::now();
            return MessageAnswer::No;
        }
        std::fprintf(stderr, "%s\n", qPrintable(request.Text));
        return request.Buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }

    std::optional<Clock::time_point> started;
    std::optional<Clock::time_point> completed;
};

class NoFileDialog final : public FileDialog {
public:
    QString ChooseExistingFile(QWidget*, const OpenFileRequest&) override { return {}; }
};

class NoShell final : public Shell {
public:
    void OpenFile(QWidget*, const QString&) override {}
    void OpenWebAddress(QWidget*, const QString&) override {}
};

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

    TimingMessageBoxes messages;
    NoFileDialog dialog;
    NoShell shell;
    velloran::PosixFileServices files;
    velloran::about::SystemAboutServices aboutSystem;
    ImmediateProgramExit programExit;
    velloran::app::frmShred window(
        {messages, dialog, shell, files, aboutSystem.With(messages, shell), programExit});
    window.frmShred_Load({});
    window.findChild<QLineEdit*>(QStringLiteral("txtFile"))->setText(file);
    window.findChild<QLineEdit*>(QStringLiteral("txtPasses"))->setText(passes);
    window.findChild<QComboBox*>(QStringLiteral("cboPattern"))->setCurrentIndex(pattern);
    window.show();
    QCoreApplication::processEvents();

    window.findChild<QPushButton*>(QStringLiteral("cmdWipe"))->click();
    if (!messages.started || !messages.completed) {
        return 1;
    }
    const std::chrono::duration<double> seconds = *messages.completed - *messages.started;
    std::printf("%.6f\n", seconds.count());
    return 0;
}
