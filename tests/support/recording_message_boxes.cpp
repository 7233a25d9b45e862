/*
 * Renders a message box request as text for a failed comparison, with line feeds in the text and
 * details replaced by a visible marker.
 */
#include "recording_message_boxes.h"

#include <QTest>

namespace velloran::platform {

char* toString(const MessageRequest& request) {
    // Both tables are indexed by the enum's numeric value, so their order must follow the
    // enumerators.
    static const char* const kIcons[] = {"none", "warning", "question", "information", "error"};
    static const char* const kButtons[] = {"OK", "Yes/No", "Yes/No, No the default"};
    const QString text =
        QStringLiteral("{text \"%1\", icon %2, buttons %3, title \"%4\", details \"%5\"}")
            .arg(QString(request.Text).replace(QLatin1Char('\n'), QStringLiteral("<LF>")))
            .arg(QLatin1String(kIcons[static_cast<int>(request.Icon)]))
            .arg(QLatin1String(kButtons[static_cast<int>(request.Buttons)]))
            .arg(request.Title)
            .arg(QString(request.Details).replace(QLatin1Char('\n'), QStringLiteral("<LF>")));
    return QTest::toString(text);
}

}  // namespace velloran::platform
