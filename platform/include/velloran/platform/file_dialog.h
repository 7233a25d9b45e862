#pragma once

// The open-file and save-file dialogs, behind an interface so that tests can script the chosen
// path.

#include <QString>
#include <QStringList>

class QWidget;

namespace velloran::platform {

struct OpenFileRequest {
    QString Title;
    // One file type: its name ("All Files") and its name pattern ("*").
    QString FilterName;
    QString FilterPattern;

    friend bool operator==(const OpenFileRequest&, const OpenFileRequest&) = default;
};

struct SaveFileRequest {
    QString Title;
    // One file type, as for opening, and the suffix added to a name typed without one ("json").
    QString FilterName;
    QString FilterPattern;
    QString DefaultSuffix;
    // The name the dialog offers at first, in the folder it opens in; empty: none.
    QString SuggestedName = {};

    friend bool operator==(const SaveFileRequest&, const SaveFileRequest&) = default;
};

class FileDialog {
public:
    virtual ~FileDialog() = default;

    // Shows a dialog modal to owner that accepts only an existing file in an existing folder and
    // offers no read-only option. Returns the chosen file's full path, or an empty string when
    // the user cancelled or the dialog failed.
    virtual QString ChooseExistingFile(QWidget* owner, const OpenFileRequest& request) = 0;
    // Like ChooseExistingFile, but the user may select several files. Returns their full paths,
    // or none. A dialog that knows only one file at a time answers with that one.
    virtual QStringList ChooseExistingFiles(QWidget* owner, const OpenFileRequest& request) {
        const QString path = ChooseExistingFile(owner, request);
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
    // Shows a dialog modal to owner, captioned title, that accepts only an existing folder.
    // Returns its full path, or an empty string when the user cancelled or the dialog failed.
    virtual QString ChooseFolder(QWidget* owner, const QString& title) = 0;
    // Shows a save dialog modal to owner for a file that need not exist, asking before an
    // existing one would be replaced. Returns the full path chosen, or an empty string when the
    // user cancelled or the dialog failed. Nothing is written by the dialog.
    virtual QString ChooseSaveFile(QWidget* owner, const SaveFileRequest& request) = 0;
};

}  // namespace velloran::platform
