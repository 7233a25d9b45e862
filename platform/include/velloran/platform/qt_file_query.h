#pragma once

#include "velloran/platform/file_query.h"

namespace velloran::platform {

// FileQuery on QFileInfo. A symbolic link counts as the file it points to; a name that begins
// with a dot is hidden.
class QtFileQuery final : public FileQuery {
public:
    bool IsOrdinaryFile(const QString& path) override;
};

}  // namespace velloran::platform
