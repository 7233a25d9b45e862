#pragma once

namespace velloran {

// Asks the kernel to drop the file's clean pages from the page cache, so that a pass leaves no
// copy of the file in memory and a later read comes from the device. Pages not yet written to
// the device stay: flush first. Returns false when the kernel refused the advice; nothing else
// changes either way.
bool DropCachedPages(int fd);

}  // namespace velloran
