#pragma once

// The catalogue of fill patterns. A pattern's number is also its position in the window's
// pattern list, so the order here is part of the user interface.

#include <cstdint>
#include <string>
#include <string_view>

namespace velloran {

enum FillPattern : std::int32_t {
    PatternZeros = 0,
    PatternOnes = 1,
    PatternRandomBytes = 2,
    PatternRandomAlphanumeric = 3,
    PatternRandomDigits = 4,
    PatternCustomByte = 5,
    PatternCustomText = 6,
};

inline constexpr std::int32_t kPatternCount = 7;

// The 62 letters and digits of the alphanumeric pattern, in the order its draws pick them: "A" to
// "Z", "a" to "z", then "0" to "9".
inline constexpr std::string_view kAlphanumeric =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

struct PatternInfo {
    // The text of the pattern list entry, shown as it stands (pattern 3 keeps both ampersands).
    std::string_view ListLabel;
    // The words the confirmation question uses; empty for the custom patterns, whose words are
    // built from the value the user typed (DescribeCustomByte, DescribeCustomText).
    std::string_view Description;
    // The short name that velloran-cli's help, its bash completion and its manual page give the
    // pattern beside its number.
    std::string_view CommandName;
    // True when one filling of a chunk buffer serves the whole run.
    bool SameInEveryChunk;
    // True for the patterns that take one draw per byte. Making their bytes costs about as much
    // as writing them, so the run makes them on a second thread; for the others the hand-over
    // between threads would cost more than it saves.
    bool Random;
};

// True for the numbers 0 to 6.
constexpr bool IsFillPattern(std::int32_t pattern) {
    return pattern >= 0 && pattern < kPatternCount;
}

// The catalogue entry of a pattern. Precondition: IsFillPattern(pattern).
const PatternInfo& PatternCatalogue(std::int32_t pattern);

// "the byte 0x" and two upper-case hex digits: 10 gives "the byte 0x0A".
std::string DescribeCustomByte(std::uint8_t value);

// "the text \"...\" (repeated)", with the text exactly as typed.
std::string DescribeCustomText(std::string_view text);

}  // namespace velloran
