#pragma once

#include "velloran/platform/shell.h"

namespace velloran::platform {

// Opens files and addresses with the desktop's default applications through xdg-open, which
// every Linux desktop provides, and turns its exit status into the reason for a failure. The
// opener runs on its own; the program does not wait for it.
class DesktopShell final : public Shell {
public:
    void OpenFile(QWidget* owner, const QString& path, FailureHandler onFailure) override;
    void OpenWebAddress(QWidget* owner, const QString& address, FailureHandler onFailure) override;
};

}  // namespace velloran::platform
