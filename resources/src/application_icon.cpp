#include "velloran/resources/application_icon.h"

#include <QSize>
#include <QString>

// The resource file lives in a static library: nothing would pull its registration into the
// program unless something calls it, and Q_INIT_RESOURCE only works outside a namespace.
static void RegisterIconResources() {
    Q_INIT_RESOURCE(velloran);
}

namespace velloran::resources {

QIcon ApplicationIcon() {
    static const bool registered = (RegisterIconResources(), true);
    static_cast<void>(registered);

    QIcon icon;
    for (const int size : {16, 32, 48}) {
        icon.addFile(QStringLiteral(":/velloran/velloran-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace velloran::resources
