#include "velloran/storage/page_cache.h"

#include <fcntl.h>

namespace velloran {

bool DropCachedPages(int fd) {
    // Offset 0 and length 0 stand for the whole file, whatever its length.
    return ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
}

}  // namespace velloran
