#pragma once

#include "velloran/platform/file_dialog.h"

namespace velloran::platform {

// The open-file dialog as QFileDialog in ExistingFile mode; the folder dialog in Directory mode.
class QtFileDialog final : public FileDialog {
public:
    QString ChooseExistingFile(QWidget* owner, const OpenFileRequest& request) override;
    QString ChooseFolder(QWidget* owner, const QString& title) override;
};

}  // namespace velloran::platform
