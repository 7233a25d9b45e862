/*
 * Formats numbers for display with the separators of the current C locale, and rounds progress to
 * whole percents.
 */
#include "velloran/text/number_format.h"

#include <clocale>
#include <cstdlib>

namespace velloran {

NumberFormat NumberFormat::User() {
    NumberFormat format;
    if (const std::lconv* conventions = std::localeconv()) {
        // The "C" locale has an empty separator here; the format's default then stays.
        if (conventions->thousands_sep != nullptr && conventions->thousands_sep[0] != '\0') {
            format.ThousandsSeparator = conventions->thousands_sep;
        }
        if (conventions->decimal_point != nullptr && conventions->decimal_point[0] != '\0') {
            format.DecimalSeparator = conventions->decimal_point;
        }
    }
    return format;
}

std::string FormatGrouped(std::int64_t value, const NumberFormat& format) {
    // Negating after the conversion to unsigned keeps the lowest 64-bit value correct, which has
    // no positive counterpart in its own type.
    const std::string digits = std::to_string(value < 0 ? -static_cast<unsigned long long>(value)
                                                        : static_cast<unsigned long long>(value));
    std::string text = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // For 1234567 separators go in before i = 1 and i = 4, where 6 and 3 digits remain.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += format.ThousandsSeparator;
        }
        text += digits[i];
    }
    return text;
}

// total must not be 0. 2 of 3 gives (400 + 3) / 6 = 67, and 1 of 3 gives 203 / 6 = 33.
int WholePercent(RunByteCount done, RunByteCount total) {
    // floor(100 * done / total + 1/2), in integers so that 65536 of 65537 gives 100, not 99.
    return static_cast<int>((200 * done + total) / (2 * total));
}

}  // namespace velloran
