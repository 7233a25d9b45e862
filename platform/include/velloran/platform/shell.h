#pragma once

// Handing a file or a web address to the desktop, which opens it with its associated program.

#include <QString>

class QWidget;

namespace velloran::platform {

class Shell {
public:
    virtual ~Shell() = default;

    // Opens target (a file path, relative ones against the current folder, or a web address with
    // its scheme) and returns at once. Whether it could be opened is not reported.
    virtual void Open(QWidget* owner, const QString& target) = 0;
};

}  // namespace velloran::platform
