#include "velloran/platform/dbus_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "velloran/platform/application_title.h"

namespace velloran::platform {

namespace {

// The server's default time on the screen, as the desktop's settings have it.
constexpr int kServerDefaultTimeout = -1;

}  // namespace

void DbusNotifications::Notify(const Notice& notice) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout. The body is
    // plain text; a server that reads markup would take a "<" in a file name for a tag.
    call << ApplicationTitle() << 0U << applicationId_ << notice.Summary
         << notice.Body.toHtmlEscaped() << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), applicationId_}} << kServerDefaultTimeout;
    // Not waited for: with no server on the bus the call fails on its own, out of sight.
    bus.call(call, QDBus::NoBlock);
}

}  // namespace velloran::platform
