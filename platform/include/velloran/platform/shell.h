#pragma once

// Handing a file or a web address to the desktop, which opens it with its associated program.
// Files and addresses are told apart by the caller, never guessed from the text, so that no file
// name can be taken for an address.

#include <QString>

class QWidget;

namespace velloran::platform {

class Shell {
public:
    virtual ~Shell() = default;

    // Opens a file with the program associated with its type; a relative path is taken from the
    // current folder. Returns at once; whether it could be opened is not reported.
    virtual void OpenFile(QWidget* owner, const QString& path) = 0;

    // Opens a web address (with its scheme) in the desktop's browser. Returns at once; whether it
    // could be opened is not reported.
    virtual void OpenWebAddress(QWidget* owner, const QString& address) = 0;
};

}  // namespace velloran::platform
