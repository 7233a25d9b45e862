#include "velloran/platform/detached_program_starter.h"

#include <QDir>
#include <QProcess>

namespace velloran::platform {

bool DetachedProgramStarter::Start(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return false;
    }
    // With the program and its (empty) argument list apart, Qt runs the path as it stands, and
    // reports a program that could not be run as false.
    return QProcess::startDetached(path, {});
}

}  // namespace velloran::platform
