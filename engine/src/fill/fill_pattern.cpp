#include "velloran/fill/fill_pattern.h"

#include <array>
#include <cassert>

#include "velloran/text/translation.h"

namespace velloran {

namespace {

// The texts in English, as keys of the catalogue: the list label for the window's list, the
// description after "with" (TrC with that context), the command's name for its --help.
constexpr std::array<PatternInfo, kPatternCount> kCatalogue{{
    {TrNoop("Zeros (0x00)"), TrCNoop("pattern, after \"with\"", "zeros (0x00)"),
     TrNoop("zeros (0x00)"), true, false},
    {TrNoop("Ones (0xFF)"), TrCNoop("pattern, after \"with\"", "ones (0xFF)"),
     TrNoop("ones (0xFF)"), true, false},
    {TrNoop("Random bytes (0-255)"), TrCNoop("pattern, after \"with\"", "random bytes"),
     TrNoop("random bytes"), false, true},
    {TrNoop("Random letters && numbers"),
     TrCNoop("pattern, after \"with\"", "random letters and numbers"),
     TrNoop("random letters and numbers"), false, true},
    {TrNoop("Random numbers (0-9)"), TrCNoop("pattern, after \"with\"", "random numbers (0-9)"),
     TrNoop("random digits"), false, true},
    {TrNoop("Custom byte value"), "", TrNoop("custom byte"), true, false},
    // The bytes depend on where the chunk lies in the file, so each chunk is filled anew.
    {TrNoop("Custom text (repeated)"), "", TrNoop("custom text"), false, false},
}};

}  // namespace

const PatternInfo& PatternCatalogue(std::int32_t pattern) {
    assert(IsFillPattern(pattern));
    return kCatalogue[static_cast<std::size_t>(pattern)];
}

std::string DescribeCustomByte(std::uint8_t value) {
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string hex;
    hex += kHexDigits[value >> 4];
    hex += kHexDigits[value & 0x0F];
    return Args(TrC("pattern, after \"with\"", "the byte 0x%1"), {hex});
}

std::string DescribeCustomText(std::string_view text) {
    return Args(TrC("pattern, after \"with\"", "the text \"%1\" (repeated)"), {text});
}

}  // namespace velloran
