#pragma once

// Asking whether a file is there before a program is started from it.

#include <QString>

namespace velloran::platform {

class FileQuery {
public:
    virtual ~FileQuery() = default;

    // True when path names an ordinary file that exists. Folders, hidden files and anything that
    // cannot be examined give false.
    virtual bool IsOrdinaryFile(const QString& path) = 0;
};

}  // namespace velloran::platform
