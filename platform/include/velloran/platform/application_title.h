#pragma once

#include <QString>

namespace velloran::platform {

// The application title: message boxes without a title of their own show it.
inline QString ApplicationTitle() {
    return QStringLiteral("Velloran");
}

}  // namespace velloran::platform
