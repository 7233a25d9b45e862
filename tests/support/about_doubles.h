#pragma once

// The About dialog's services as test doubles, one set per test.

#include <QByteArray>
#include <QFile>
#include <QString>

#include "recording_message_boxes.h"
#include "recording_program_starter.h"
#include "recording_shell.h"
#include "velloran/about/about_services.h"

namespace velloran::about::testing {

struct AboutDoubles {
    platform::RecordingMessageBoxes Messages;
    platform::RecordingShell Desktop;
    platform::RecordingProgramStarter Programs;

    AboutServices Services() { return {Messages, Desktop, Programs}; }
};

// Writes a shell script that does nothing at path and makes it executable.
inline bool WriteExecutable(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\nexit 0\n") > 0 &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
}

// Sets PATH for the life of the object.
class ScopedPath {
public:
    explicit ScopedPath(const QString& path) : saved_(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~ScopedPath() { qputenv("PATH", saved_); }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    QByteArray saved_;
};

}  // namespace velloran::about::testing
