#include "velloran/app/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace velloran::app {

namespace {

const char* const kAnnouncerName = "announcer";

// The announcer as a notification whose name is the text told last.
class NoticeAccessible final : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QWidget* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}
};

QAccessibleInterface* NoticeInterface(const QString&, QObject* object) {
    if (object != nullptr && object->isWidgetType() &&
        object->objectName() == QLatin1String(kAnnouncerName)) {
        return new NoticeAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

}  // namespace

Announcer::Announcer(QWidget& parent) : notice_(new QWidget(&parent)) {
    // Before anything asks for the object's interface, which is then kept for its life.
    QAccessible::installFactory(NoticeInterface);
    notice_->setObjectName(QLatin1String(kAnnouncerName));
    notice_->setFocusPolicy(Qt::NoFocus);
    notice_->setFixedSize(0, 0);
    // Hidden, so that it is not told as the window shows; its events are sent by hand.
    notice_->hide();
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, notice_, [this] { Tell(); });
}

void Announcer::Announce(const QString& text) {
    pending_ = text;
    timer_.start();
}

QString Announcer::Told() const {
    return notice_->accessibleName();
}

void Announcer::Tell() {
    notice_->setAccessibleName(pending_);
    // A notification that shows is what a screen reader reads out, by its name, wherever the
    // focus is.
    QAccessibleEvent shown(notice_, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace velloran::app
