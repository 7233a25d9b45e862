#pragma once

#include <cstddef>
#include <cstdint>

namespace velloran {

// Asks the kernel to drop the file's clean pages from the page cache, so that a pass leaves no
// copy of the file in memory and a later read comes from the device. Pages not yet written to
// the device stay: flush first. Returns false when the kernel refused the advice; nothing else
// changes either way.
bool DropCachedPages(int fd);

// Whether any page of the file fd is open on (for reading) between offset and offset + length is
// in memory now, so that a read of it would be answered from memory rather than from the device.
// True also when that cannot be found out: the caller must then assume the pages are there.
bool CachedPagesRemain(int fd, std::int64_t offset, std::size_t length);

}  // namespace velloran
