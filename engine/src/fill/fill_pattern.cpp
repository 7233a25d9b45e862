#include "velloran/fill/fill_pattern.h"

#include <array>
#include <cassert>

namespace velloran {

namespace {

constexpr std::array<PatternInfo, kPatternCount> kCatalogue{{
    {"Zeros (0x00)", "zeros (0x00)", "zeros (0x00)", true, false},
    {"Ones (0xFF)", "ones (0xFF)", "ones (0xFF)", true, false},
    {"Random bytes (0-255)", "random bytes", "random bytes", false, true},
    {"Random letters && numbers", "random letters and numbers", "random letters and numbers", false,
     true},
    {"Random numbers (0-9)", "random numbers (0-9)", "random digits", false, true},
    {"Custom byte value", "", "custom byte", true, false},
    // The bytes depend on where the chunk lies in the file, so each chunk is filled anew.
    {"Custom text (repeated)", "", "custom text", false, false},
}};

}  // namespace

const PatternInfo& PatternCatalogue(std::int32_t pattern) {
    assert(IsFillPattern(pattern));
    return kCatalogue[static_cast<std::size_t>(pattern)];
}

std::string DescribeCustomByte(std::uint8_t value) {
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string text = "the byte 0x";
    text += kHexDigits[value >> 4];
    text += kHexDigits[value & 0x0F];
    return text;
}

std::string DescribeCustomText(std::string_view text) {
    std::string description = "the text \"";
    description += text;
    description += "\" (repeated)";
    return description;
}

}  // namespace velloran
