#include "velloran/storage/page_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace velloran {

bool DropCachedPages(int fd) {
    // Offset 0 and length 0 stand for the whole file, whatever its length.
    return ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
}

bool CachedPagesRemain(int fd, std::int64_t offset, std::size_t length) {
    if (length == 0) {
        return false;
    }
    const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
    if (page <= 0 || offset < 0) {
        return true;
    }
    const std::int64_t start = offset - offset % page;
    const auto span = static_cast<std::size_t>(offset - start) + length;
    // Mapping the file reads none of it: mincore only asks the page cache which pages it holds.
    void* mapped = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
    if (mapped == MAP_FAILED) {
        return true;
    }
    std::vector<unsigned char> resident((span + static_cast<std::size_t>(page) - 1) /
                                        static_cast<std::size_t>(page));
    bool remain = true;
    if (::mincore(mapped, span, resident.data()) == 0) {
        remain = false;
        for (const unsigned char pageState : resident) {
            if ((pageState & 1U) != 0) {
                remain = true;
                break;
            }
        }
    }
    ::munmap(mapped, span);
    return remain;
}

}  // namespace velloran
