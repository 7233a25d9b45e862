#pragma once

// A long run that ends while its window is not the active one is told to the desktop, so that a
// user who went to other work learns how it ended without coming back to look.

#include <QString>
#include <chrono>

#include "velloran/platform/notifications.h"

class QWidget;

namespace velloran::app {

// Shorter runs end while the user still waits for them.
inline constexpr std::chrono::seconds kLongRun{60};

// Hands {summary, outcome} to notices when the run took at least kLongRun and window is not the
// active window. Nothing happens without notices.
void NotifyIfUnseen(platform::Notifications* notices, const QWidget& window,
                    std::chrono::steady_clock::duration took, const QString& summary,
                    const QString& outcome);

}  // namespace velloran::app
