#pragma once

#include "velloran/platform/shell.h"

namespace velloran::platform {

// Opens files and addresses with the desktop's default applications (xdg-open on Linux).
class DesktopShell final : public Shell {
public:
    void OpenFile(QWidget* owner, const QString& path) override;
    void OpenWebAddress(QWidget* owner, const QString& address) override;
};

}  // namespace velloran::platform
