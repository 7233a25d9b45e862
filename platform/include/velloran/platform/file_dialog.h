#pragma once

// The open-file dialog, behind an interface so that tests can script the chosen path.

#include <QString>

class QWidget;

namespace velloran::platform {

struct OpenFileRequest {
    QString Title;
    // One file type: its name ("All Files") and its name pattern ("*").
    QString FilterName;
    QString FilterPattern;

    friend bool operator==(const OpenFileRequest&, const OpenFileRequest&) = default;
};

class FileDialog {
public:
    virtual ~FileDialog() = default;

    // Shows a dialog modal to owner that accepts only an existing file in an existing folder and
    // offers no read-only option. Returns the chosen file's full path, or an empty string when
    // the user cancelled or the dialog failed.
    virtual QString ChooseExistingFile(QWidget* owner, const OpenFileRequest& request) = 0;
    // Shows a dialog modal to owner, captioned title, that accepts only an existing folder.
    // Returns its full path, or an empty string when the user cancelled or the dialog failed.
    virtual QString ChooseFolder(QWidget* owner, const QString& title) = 0;
};

}  // namespace velloran::platform
