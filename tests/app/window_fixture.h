#pragma once

// One main window over test doubles, loaded as the program loads it, and what the tests read off
// it: controls by their names and the progress bar's pixels.

#include <QApplication>
#include <QImage>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "hooked_file_services.h"
#include "recording_message_boxes.h"
#include "recording_notifications.h"
#include "recording_program_exit.h"
#include "recording_program_starter.h"
#include "recording_shell.h"
#include "scripted_file_dialog.h"
#include "shown_messages.h"
#include "support/failing_folder_operations.h"
#include "test_classes.h"
#include "test_files.h"
#include "velloran/app/frm_shred.h"
#include "velloran/app/progress_bar.h"

namespace velloran::testing {

struct WindowFixture {
    platform::RecordingMessageBoxes Messages;
    platform::ScriptedFileDialog Dialog;
    platform::RecordingShell Shell;
    HookedFileServices Files;
    // What the deletion after the completion question erases names through.
    FailingFolderOperations Folders;
    // What the About dialog is lent besides the message boxes and the shell above.
    platform::RecordingProgramStarter Programs;
    platform::RecordingProgramExit Exit;
    // The window's clock: it stands still unless a test moves it, so that no text depends on how
    // fast the test runs.
    std::chrono::steady_clock::time_point Now{};
    // Where a long run that ends unseen is told.
    platform::RecordingNotifications Notices;
    std::unique_ptr<app::frmShred> Window;

    // A documentation folder that no test machine has, unless a test names one.
    static inline const QString kNoDocumentationFolder =
        QStringLiteral("/nonexistent/share/doc/velloran");

    // commandLine: the arguments as the program joins them; programExit: the one to end the
    // program with instead of Exit; documentationFolder: where Read me 1st looks after the
    // working folder.
    explicit WindowFixture(const std::string& commandLine = {},
                           platform::ProgramExit* programExit = nullptr,
                           const QString& documentationFolder = kNoDocumentationFolder)
        : Window(std::make_unique<app::frmShred>(
              app::WindowServices{Messages,
                                  Dialog,
                                  Shell,
                                  Files,
                                  {Messages, Shell, Programs},
                                  programExit != nullptr ? *programExit : Exit,
                                  documentationFolder,
                                  &Folders,
                                  [this] { return Now; },
                                  &Notices})) {
        Window->frmShred_Load(commandLine);
    }

    // The control of that name; fails the test when there is none of that kind.
    template <typename Control>
    Control& Get(const char* name) const {
        auto* control = Window->findChild<Control*>(QLatin1String(name));
        if (control == nullptr) {
            qFatal("no control %s of the expected kind", name);
        }
        return *control;
    }

    // Shows the window and waits until it has the focus, as it would on a desktop.
    bool ShowActive() {
        Window->show();
        Window->activateWindow();
        return QTest::qWaitForWindowActive(Window.get());
    }

    const QImage& BarImage() const { return Get<app::ProgressBarBox>("picBar").Image(); }
};

// The question after a complete run.
// outcome: its first line, which says "successfully" only where no old contents may be left.
inline platform::MessageRequest Completion(
    const QString& path,
    const QString& outcome = QStringLiteral("File overwritten successfully!")) {
    return {outcome + "\n\nDo you want to delete the file now?\n\n" + path,
            platform::MessageIcon::Question, platform::MessageButtons::YesNo,
            QStringLiteral("Shred complete")};
}

// The number of dark blue columns at the left of the bar's image, when every row is that many
// dark blue pixels followed by ones in the palette's base colour; -1 for any other picture.
inline int BarColumns(const QImage& image) {
    const QRgb background = QApplication::palette().color(QPalette::Base).rgb();
    int columns = -1;
    for (int y = 0; y < image.height(); ++y) {
        int x = 0;
        while (x < image.width() &&
               image.pixel(x, y) == app::ProgressBarBox::BarColour(QApplication::palette())) {
            ++x;
        }
        const int blue = x;
        for (; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                return -1;
            }
        }
        if (columns >= 0 && blue != columns) {
            return -1;
        }
        columns = blue;
    }
    return columns;
}

}  // namespace velloran::testing
