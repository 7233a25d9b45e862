/*
 * Decides whether a finished run is worth a desktop notification, and sends it.
 */
#include "long_run_notice.h"

#include <QWidget>

namespace velloran::app {

void NotifyIfUnseen(platform::Notifications* notices, const QWidget& window,
                    std::chrono::steady_clock::duration took, const QString& summary,
                    const QString& outcome) {
    // A run of exactly 60 seconds is long enough.
    if (notices == nullptr || took < kLongRun || window.isActiveWindow()) {
        return;
    }
    notices->Notify({summary, outcome});
}

}  // namespace velloran::app
