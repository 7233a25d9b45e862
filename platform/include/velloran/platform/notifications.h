#pragma once

// Desktop notifications: a short message that the desktop shows outside the program's windows,
// for an outcome the user was not looking at when it came.

#include <QString>

namespace velloran::platform {

struct Notice {
    // One line: what ended and how ("Overwriting done").
    QString Summary;
    // The outcome in the words the window's status line gives it.
    QString Body;

    friend bool operator==(const Notice&, const Notice&) = default;
};

class Notifications {
public:
    virtual ~Notifications() = default;

    // Hands notice to the desktop and returns at once. Where the desktop shows no notifications
    // nothing happens: a notice never stands between the user and the program.
    virtual void Notify(const Notice& notice) = 0;
};

}  // namespace velloran::platform
