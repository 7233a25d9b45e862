#pragma once

#include <utility>

#include "velloran/platform/notifications.h"

namespace velloran::platform {

// Notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus), without waiting for its answer.
class DbusNotifications final : public Notifications {
public:
    // applicationId: the desktop entry's name, which is the icon's name too; the server shows
    // that icon and may group the notices under the entry.
    explicit DbusNotifications(QString applicationId) : applicationId_(std::move(applicationId)) {}

    void Notify(const Notice& notice) override;

private:
    QString applicationId_;
};

}  // namespace velloran::platform
