#include "recording_message_boxes.h"

#include <QTest>

namespace velloran::platform {

char* toString(const MessageRequest& request) {
    static const char* const kIcons[] = {"none", "warning", "question", "information", "error"};
    const QString text =
        QStringLiteral("{text \"%1\", icon %2, buttons %3, title \"%4\"}")
            .arg(QString(request.Text).replace(QStringLiteral("\r\n"), QStringLiteral("<CRLF>")))
            .arg(QLatin1String(kIcons[static_cast<int>(request.Icon)]))
            .arg(request.Buttons == MessageButtons::Ok ? QStringLiteral("OK")
                                                       : QStringLiteral("Yes/No"))
            .arg(request.Title);
    return QTest::toString(text);
}

}  // namespace velloran::platform
