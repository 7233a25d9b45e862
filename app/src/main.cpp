// Velloran: overwrites files in place and then offers to delete them; also wipes free space.

#include <QApplication>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velloran/about/system_about_services.h"
#include "velloran/app/command_line.h"
#include "velloran/app/frm_shred.h"
#include "velloran/app/start_window.h"
#include "velloran/application_id.h"
#include "velloran/platform/application_title.h"
#include "velloran/platform/dbus_notifications.h"
#include "velloran/platform/desktop_shell.h"
#include "velloran/platform/immediate_program_exit.h"
#include "velloran/platform/qt_file_dialog.h"
#include "velloran/platform/qt_message_boxes.h"
#include "velloran/platform/qt_translations.h"
#include "velloran/resources/application_icon.h"
#include "velloran/target/posix_calls.h"
#include "velloran/target/posix_file_services.h"
#include "velloran/text/translation.h"

namespace {

bool HasDisplay() {
    // A platform chosen by QT_QPA_PLATFORM (offscreen, say) needs no display.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Refused arguments: the reason on standard error and, with a screen, in a box as well, since a
// file manager's item that starts the program shows nobody its standard error. Exit status 2.
int Refuse(const std::string& problem, velloran::platform::MessageBoxes* messages) {
    std::fputs(problem.c_str(), stderr);
    // On a platform without a screen (offscreen, minimal) a box would wait for a press that
    // cannot come.
    const QString platform = QGuiApplication::platformName();
    if (messages != nullptr && platform != QLatin1String("offscreen") &&
        platform != QLatin1String("minimal")) {
        QString text = QString::fromLocal8Bit(problem).trimmed();
        text.remove(0, text.startsWith(QLatin1String("velloran: ")) ? 10 : 0);
        if (!text.isEmpty()) {
            text[0] = text[0].toUpper();
        }
        messages->Show(nullptr, {text, velloran::platform::MessageIcon::Error,
                                 velloran::platform::MessageButtons::Ok, QString()});
    }
    return 2;
}

// Answers what needs no window (--help, --version, refused arguments, no display): the exit
// status, or nothing when the window is to open.
std::optional<int> AnswerWithoutWindow(const velloran::app::StartRequest& request, int argc,
                                       char** argv) {
    if (request.Action == velloran::app::StartAction::PrintHelp) {
        std::fputs(velloran::app::HelpText().c_str(), stdout);
        return 0;
    }
    if (request.Action == velloran::app::StartAction::PrintVersion) {
        std::fputs(velloran::app::VersionText().c_str(), stdout);
        return 0;
    }
    if (request.Action == velloran::app::StartAction::RefuseArguments) {
        if (!HasDisplay()) {
            return Refuse(request.Problem, nullptr);
        }
        int qtArgc = std::min(argc, 1);
        QApplication application(qtArgc, argv);
        velloran::platform::InstallQtTranslations(application);
        QApplication::setApplicationName(velloran::platform::ApplicationTitle());
        velloran::platform::QtMessageBoxes messages;
        return Refuse(request.Problem, &messages);
    }

    // Without a display Qt would abort with a screenful about platform plugins; one line says
    // what is missing instead. A platform chosen by QT_QPA_PLATFORM (offscreen, say) needs none.
    if (!HasDisplay()) {
        std::fputs(velloran::Tr("velloran: no display to show the window on: start it in a desktop "
                                "session (neither DISPLAY nor WAYLAND_DISPLAY is set)\n")
                       .c_str(),
                   stderr);
        return 1;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed stderr must not become the file being overwritten, nor
    // receive Qt's warnings.
    if (!velloran::OpenStandardDescriptors()) {
        return 1;
    }
    // The user's language for every text, --help's too (QApplication sets the same locale again).
    std::setlocale(LC_ALL, "");
    velloran::BindTranslations();
    // Read before QApplication, which needs a screen and takes some arguments for itself: --help
    // and --version answer on any terminal, and the path keeps its bytes.
    const velloran::app::StartRequest request = velloran::app::ReadArguments(
        std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (const std::optional<int> status = AnswerWithoutWindow(request, argc, argv)) {
        return *status;
    }

    // Qt sees only the arguments before the first "--" and takes its own options (-style,
    // -reverse, ...) out of them; every argument after it is a file name, whatever Qt would make
    // of it.
    const int qtEnd = static_cast<int>(
        std::find_if(argv + std::min(argc, 1), argv + argc,
                     [](const char* argument) { return std::string_view(argument) == "--"; }) -
        argv);
    int qtArgc = qtEnd;
    std::vector<char*> qtArgv(argv, argv + qtEnd);
    qtArgv.push_back(nullptr);
    // QApplication also sets the C locale from the environment, which the pass count and the
    // byte counts of the status line are read and written in.
    QApplication application(qtArgc, qtArgv.data());
    // Qt's own buttons and file dialog in the language of the program's texts.
    velloran::platform::InstallQtTranslations(application);
    QApplication::setApplicationName(velloran::platform::ApplicationTitle());
    // Message boxes and any window without an icon of its own show the program's icon; the
    // desktop entry's name lets the desktop match the windows to the installed entry and its icon.
    QApplication::setWindowIcon(velloran::resources::ApplicationIcon());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(velloran::kApplicationId));

    velloran::platform::QtMessageBoxes messages;
    velloran::platform::QtFileDialog dialog;
    velloran::platform::DesktopShell shell;
    velloran::PosixFileServices files;
    velloran::about::SystemAboutServices aboutSystem;
    velloran::platform::ImmediateProgramExit programExit;
    velloran::platform::DbusNotifications notices(QString::fromLatin1(velloran::kApplicationId));

    velloran::app::WindowServices services{
        messages, dialog, shell, files, aboutSystem.With(messages, shell), programExit};
    services.Notices = &notices;
    velloran::app::frmShred window(services);
    // argv, not QCoreApplication::arguments(): a file name need not be valid UTF-8, and Qt's
    // decoding would replace such bytes and name another file. QApplication has taken its own
    // options out of the arguments before "--" by now.
    std::vector<std::string> arguments(qtArgv.begin() + std::min(qtArgc, 1),
                                       qtArgv.begin() + qtArgc);
    arguments.insert(arguments.end(), argv + qtEnd, argv + argc);
    const velloran::app::StartRequest names = velloran::app::ReadArguments(arguments);
    // Qt's own options taken out can leave --empty-trash first, or refused, only now.
    if (names.Action == velloran::app::StartAction::RefuseArguments) {
        return Refuse(names.Problem, &messages);
    }
    velloran::app::StartWindow(window, names);
    return QApplication::exec();
}
