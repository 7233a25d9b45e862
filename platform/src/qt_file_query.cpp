/*
 * Accepts a path only when it names a regular file, or a link to one, not hidden.
 */
#include "velloran/platform/qt_file_query.h"

#include <QFileInfo>

namespace velloran::platform {

bool QtFileQuery::IsOrdinaryFile(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

}  // namespace velloran::platform
