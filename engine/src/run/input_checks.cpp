/*
 * Reads what a user types as a pass count, in the given decimal notation, or as a byte in hex. A
 * count goes through ReadCount, which takes off spaces and sign, and then RoundDecimal, which
 * makes a whole number of the rest. GetPassCount and PassCountTooLarge judge that same result, so
 * they agree on what a text means.
 */
#include "velloran/run/input_checks.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace velloran {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char ToUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The magnitude of an unsigned decimal with optional fraction, rounded half to even. Returns
// false when the text is not such a number. Saturates above the signed 32-bit range, which is all
// the caller needs to know about larger values.
bool RoundDecimal(std::string_view digits, std::string_view separator, std::uint64_t& rounded) {
    // Without a separator the whole text must be digits. With one, either side may be empty but
    // not both: "5." and ".6" are numbers, "." is not.
    const std::size_t point = separator.empty() ? std::string_view::npos : digits.find(separator);
    const std::string_view whole = digits.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos
                                          ? std::string_view()
                                          : digits.substr(point + separator.size());
    if (whole.empty() && fraction.empty()) {
        return false;
    }
    constexpr std::uint64_t kSaturated = 1ULL << 40;
    std::uint64_t value = 0;
    for (char c : whole) {
        if (!IsDigit(c)) {
            return false;
        }
        // Capping at each digit keeps the product far below the 64-bit limit, however long the
        // text is.
        value = std::min(value * 10 + static_cast<std::uint64_t>(c - '0'), kSaturated);
    }
    for (char c : fraction) {
        if (!IsDigit(c)) {
            return false;
        }
    }
    if (!fraction.empty()) {
        const bool aboveHalf =
            fraction[0] > '5' || (fraction[0] == '5' && fraction.substr(1).find_first_not_of('0') !=
                                                            std::string_view::npos);
        // A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 0.5 gives 0, while 2.501
        // is above half and gives 3.
        const bool exactlyHalf = fraction[0] == '5' && !aboveHalf;
        if (aboveHalf || (exactlyHalf && value % 2 == 1)) {
            ++value;
        }
    }
    rounded = value;
    return true;
}

}  // namespace

// Takes off spaces alone, not tabs or line breaks. The result is a view into text and must not
// outlive its characters.
std::string_view TrimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

namespace {

// The count's sign and rounded magnitude; false when the text is no number.
bool ReadCount(std::string_view text, const NumberFormat& format, bool& negative,
               std::uint64_t& magnitude) {
    std::string_view number = TrimSpaces(text);
    negative = false;
    // One sign at most is taken off; a second one, or a space after it, is then refused as no
    // digit.
    if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
        negative = number[0] == '-';
        number.remove_prefix(1);
    }
    return RoundDecimal(number, format.DecimalSeparator, magnitude);
}

constexpr auto kMostPasses = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

}  // namespace

// Gives 0 for each text it refuses and for one that rounds to 0, so 0 is never a usable count. The
// limit applies after rounding: 2147483647.5 becomes 2147483648 and is refused.
std::int32_t GetPassCount(std::string_view text, const NumberFormat& format) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!ReadCount(text, format, negative, magnitude) || negative || magnitude > kMostPasses) {
        return 0;
    }
    return static_cast<std::int32_t>(magnitude);
}

bool PassCountTooLarge(std::string_view text, const NumberFormat& format) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    return ReadCount(text, format, negative, magnitude) && !negative && magnitude > kMostPasses;
}

// On failure value keeps what it held.
bool ParseHexByte(std::string_view text, std::uint8_t& value) {
    std::string digits(TrimSpaces(text));
    for (char& c : digits) {
        c = ToUpperAscii(c);
    }
    // The digits are in upper case by now, so &h and 0x match too: &h7f leaves 7F, which is 127. A
    // bare 0x leaves nothing and is refused below.
    if (digits.starts_with("&H") || digits.starts_with("0X")) {
        digits.erase(0, 2);
    }
    // from_chars would also take a sign or lower-case digits; neither may come through here.
    if (digits.empty() || digits.size() > 2 ||
        digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
        return false;
    }
    // Two hex digits make at most 255, so the narrowing loses nothing.
    unsigned result = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), result, 16);
    value = static_cast<std::uint8_t>(result);
    return true;
}

}  // namespace velloran
