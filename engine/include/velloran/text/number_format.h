#pragma once

// How numbers are written and read for the user.

#include <cstdint>
#include <string>

namespace velloran {

// Byte counts over a whole run (length times passes) can pass 2^64; 128 bits never overflow.
__extension__ typedef unsigned __int128 RunByteCount;

struct NumberFormat {
    std::string ThousandsSeparator = ",";
    std::string DecimalSeparator = ".";

    // The separators of the process's current locale (setlocale(LC_ALL, "") makes that the
    // user's). A locale without a thousands separator, such as "C", keeps the comma.
    static NumberFormat User();
};

// The "#,##0" form: digits grouped in threes, 1234567 gives "1,234,567".
std::string FormatGrouped(std::int64_t value, const NumberFormat& format);

// The "0%" form of done / total without the sign: rounded to a whole percent, halves upward.
// Exact for any sizes. Precondition: 0 <= done <= total, total > 0.
int WholePercent(RunByteCount done, RunByteCount total);

}  // namespace velloran
