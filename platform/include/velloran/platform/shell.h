#pragma once

// Handing a file or a web address to the desktop, which opens it with its associated program.
// Files and addresses are told apart by the caller, never guessed from the text, so that no file
// name can be taken for an address.

#include <QString>
#include <functional>

class QWidget;

namespace velloran::platform {

class Shell {
public:
    // Receives why the desktop could not open what it was handed, as a sentence for the user.
    using FailureHandler = std::function<void(const QString& reason)>;

    virtual ~Shell() = default;

    // Opens a file with the program associated with its type; a relative path is taken from the
    // current folder. Returns at once. When the desktop fails to open it, onFailure is called
    // with the reason, now or later from the event loop, but never after owner is gone (and so
    // never for a null owner).
    virtual void OpenFile(QWidget* owner, const QString& path, FailureHandler onFailure) = 0;

    // Opens a web address (with its scheme) in the desktop's browser, and reports a failure as
    // OpenFile does.
    virtual void OpenWebAddress(QWidget* owner, const QString& address,
                                FailureHandler onFailure) = 0;
};

}  // namespace velloran::platform
