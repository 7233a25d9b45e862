#pragma once

// The checks that turn what the user typed into values the commands can rely on. None of them
// reports anything or throws: each folds every fault into its result, and the caller decides
// what to tell the user.

#include <cstdint>
#include <string>
#include <string_view>

#include "velloran/text/number_format.h"

namespace velloran {

// The text without leading and trailing space characters (tabs and other blanks stay).
std::string_view TrimSpaces(std::string_view text);

// The number of passes in the pass-count field's text, or 0 when it is no usable count.
// Accepts blanks around an optional sign, decimal digits and at most one decimal separator (the
// format's) with digits on at least one side. Fractions round to the nearest whole number, halves
// to the even one; results outside 1 to 2,147,483,647 give 0.
std::int32_t GetPassCount(std::string_view text, const NumberFormat& format = NumberFormat::User());

// True when the text is a count that GetPassCount would take but for its size: a positive number
// that rounds to more than 2,147,483,647. Such a count deserves its own words, not "1 or more".
bool PassCountTooLarge(std::string_view text, const NumberFormat& format = NumberFormat::User());

// Reads one byte written in hex: one or two digits, optionally after "0x" or "&H" (any case),
// with spaces around. On true, value holds the byte; on false it is untouched.
bool ParseHexByte(std::string_view text, std::uint8_t& value);

}  // namespace velloran
