#pragma once

// Walking UTF-8 text one character at a time.

#include <cstddef>
#include <string_view>

namespace velloran {

// The length in bytes of the valid UTF-8 sequence that text starts with, with its code point in
// codePoint; 0 when text is empty or starts with anything else. Overlong forms, surrogates and
// code points above U+10FFFF are not valid, as the standard says.
std::size_t Utf8SequenceLength(std::string_view text, char32_t& codePoint);

}  // namespace velloran
