#pragma once

#include "velloran/platform/file_dialog.h"

namespace velloran::platform {

// The open-file dialog as QFileDialog in ExistingFile mode; the folder dialog in Directory mode;
// the save dialog in AnyFile mode.
class QtFileDialog final : public FileDialog {
public:
    QString ChooseExistingFile(QWidget* owner, const OpenFileRequest& request) override;
    QStringList ChooseExistingFiles(QWidget* owner, const OpenFileRequest& request) override;
    QString ChooseFolder(QWidget* owner, const QString& title) override;
    QString ChooseSaveFile(QWidget* owner, const SaveFileRequest& request) override;
};

}  // namespace velloran::platform
