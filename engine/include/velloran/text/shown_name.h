#pragma once

#include <string>
#include <string_view>

namespace velloran {

// A file name (any bytes, as the file system holds them) as text that is safe to show: valid UTF-8
// without control characters. Newlines, escape sequences and other control characters (C0, DEL,
// C1) and bytes that are not valid UTF-8 are written as escapes ("\n", "\t", "\x1b", "\xff"), and a
// backslash stays as it is, so that a name can neither forge lines in a message nor drive the
// terminal it is printed on. Valid UTF-8 text passes through unchanged.
std::string ShownName(std::string_view bytes);

}  // namespace velloran
