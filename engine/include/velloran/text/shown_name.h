#pragma once

#include <string>
#include <string_view>

namespace velloran {

// A file name (any bytes, as the file system holds them) as text that is safe to show: valid UTF-8
// without control characters or characters that change the layout. Newlines, escape sequences
// and other control characters (C0, DEL, C1), bytes that are not valid UTF-8, the line and
// paragraph separators and the bidirectional marks, embeddings, overrides and isolates are
// written as escapes ("\n", "\t", "\x1b", "\xff", "\u0085", "\u2028", "\u202e"), so that a name can
// neither forge lines in a message, nor reorder it, nor drive the terminal it is printed on. A
// backslash is written twice, so that an escape is never the same text as a name that holds
// those very characters ("a\xff" is a byte 0xFF, "a\\xff" a backslash and "xff"). Every
// other valid UTF-8 character passes through unchanged, and two different names are never shown
// alike.
std::string ShownName(std::string_view bytes);

}  // namespace velloran
